// The theme a user saved comes back at start-up, before the window is first painted: the working
// layout carries it, the session supplies it when the layout names none.

#include "EditorWindowFixture.h"
#include "canvas/WidgetCanvas.h"
#include "look/LookContext.h"
#include "support/ProcessorProbe.h"
#include "uisettings/UiSettings.h"

namespace
{
struct ThemeCase
{
    const char* what;
    int session;             // the session's theme setting
    const char* layoutTheme; // the working layout's attribute text; null: no attribute
    bool light;
};

const ThemeCase themeCases[] = {
    { "the layout's light theme", 0, "1", true },
    { "the layout's dark theme over a light session", 1, "0", false },
    { "no theme in the layout: the session's light one", 1, nullptr, true },
    { "no theme anywhere: dark", 0, nullptr, false },
    { "only 1 selects light", 0, "5", false },
};

class StartupThemeTest : public EditorWindowFixture
{
protected:
    static void writeWorkingLayout (const char* theme)
    {
        juce::String root = R"(<?xml version="1.0"?><TonariumLayout cols="12" rows="8" width="900" height="600")";
        if (theme != nullptr)
            root << " themeMode=\"" << theme << "\"";
        root << R"(><Widget type="notePills" gx="1" gy="1" gw="4" gh="1"/></TonariumLayout>)";
        ASSERT_TRUE (WidgetCanvas::layoutFile().replaceWithText (root));
    }

    /** A processor restored from a session with the given theme, then its editor. */
    void openWithSessionTheme (int theme)
    {
        close();
        ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        UiSettings::of (processor->prefs().edit()).look.themeMode = (ThemeMode) theme;
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
        editor->stopTimer();
    }
};
} // namespace

TEST_F (StartupThemeTest, TheSavedThemeIsAppliedBeforeTheFirstPaint)
{
    for (const auto& c : themeCases)
    {
        SCOPED_TRACE (c.what);
        writeWorkingLayout (c.layoutTheme);
        openWithSessionTheme (c.session);

        EXPECT_EQ (LookContext::of (*editor).theme().mode, c.light ? Theme::Mode::light : Theme::Mode::dark);

        // The first picture of the window: its top bar and its canvas in the theme's brightness.
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        for (const auto point : { juce::Point<int> (editor->getWidth() / 2, 4), juce::Point<int> (editor->getWidth() - 60, editor->getHeight() / 2) })
        {
            const auto brightness = picture.getPixelAt (point.x, point.y).getPerceivedBrightness();
            if (c.light)
                EXPECT_GT (brightness, 0.8f) << point.toString();
            else
                EXPECT_LT (brightness, 0.2f) << point.toString();
        }
        close();
    }
}
