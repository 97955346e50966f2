// The top bar's layout over window widths and modes, on the main window's own controls so the
// widths come from the fonts and texts the window really uses.

#include "EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "look/LookContext.h"
#include "support/ScopedWrapperType.h"
#include "window/PluginEditor.h"

#include <map>

namespace
{
// Adds nothing to EditorTest but a suite name. Each test makes its own processor and editor.
class TopBarLayoutTest : public EditorTest
{
};

// Names for the controls in the table of cases and in failure messages. Both the visibility check
// and the overlap check go through this map, so a control added to the bar has to be added here to
// be covered. The pointers are good for as long as the editor lives.
std::map<juce::String, juce::Component*> namedControls (AudioPluginAudioProcessorEditor& e)
{
    return { { "source", &e.chrome().topBar().sourceSelector() }, { "pluginMode", &e.chrome().topBar().pluginModeSelector() }, { "volume", &e.chrome().topBar().synthVolumeSlider() }, { "instrument", &e.chrome().topBar().instrumentButton() }, { "plugin", &e.chrome().topBar().pluginButton() }, { "open", &e.chrome().topBar().pluginEditorButton() }, { "scan", &e.chrome().topBar().scanButton() }, { "midi", &e.chrome().topBar().midiSourceButton() }, { "audio", &e.chrome().topBar().audioOutputButton() }, { "file", &e.chrome().topBar().fileButton() }, { "eject", &e.chrome().topBar().ejectButton() }, { "overflow", &e.chrome().topBar().overflowButton() }, { "layout", &e.chrome().topBar().layoutButton() }, { "save", &e.chrome().topBar().saveButton() }, { "edit", &e.chrome().topBar().editButton() }, { "settings", &e.chrome().topBar().settingsButton() }, { "fullScreen", &e.chrome().topBar().fullScreenButton() }, { "focus", &e.chrome().topBar().focusButton() } };
}

// Reads each control's own visible flag, which does not depend on its parents, so the editor need
// not be on screen.
juce::StringArray visibleNames (AudioPluginAudioProcessorEditor& e)
{
    juce::StringArray names;
    for (const auto& [name, control] : namedControls (e))
        if (control->isVisible())
            names.add (name);
    names.sort (false);
    return names;
}

// Sorts a copy by the same rule as visibleNames, so the two lists can be compared as joined
// strings.
juce::StringArray sorted (juce::StringArray names)
{
    names.sort (false);
    return names;
}

// One row of the table: the state handed to the layout, and what must be visible afterwards. The
// widths 619 and 620, and 1039 and 1040, stand on either side of the two limits at which the bar
// changes form.
struct LayoutCase
{
    const char* what;
    int width, height;
    // Also picks the editor the row runs on, since the test makes one standalone and one other.
    bool standalone;
    // Source modes as the rows use them: 0 MIDI, 1 audio, 2 plug-in or instrument, 3 file.
    // pluginMode chooses within mode 2, where 1 is the plug-in and 0 the instrument.
    int sourceMode, pluginMode;
    bool layoutDirty, fileLoaded;
    const char* pluginName; // the plug-in button's text
    std::vector<const char*> visible;
    // True where not even the source's main control fits, so its choices move to the overflow
    // menu. The overflow button alone does not mean this: at 619 it shows while the MIDI button is
    // still in the bar.
    bool inOverflow;
};

// Every case also keeps "layout" and "edit", which the chrome, not the layout, shows.
const LayoutCase layoutCases[] = {
    { "narrow 619: overflow, no settings or full screen", 619, 740, true, 0, 1, false, false, "Vital", { "source", "midi", "overflow", "focus" }, false },
    { "620: settings and full screen, no overflow", 620, 740, true, 0, 1, false, false, "Vital", { "source", "midi", "settings", "fullScreen", "focus" }, false },
    { "620 outside the shell: no full-screen button", 620, 740, false, 0, 1, false, false, "Vital", { "source", "midi", "settings", "focus" }, false },
    { "MIDI without room", 400, 740, false, 0, 1, false, false, "Vital", { "source", "overflow", "focus" }, true },
    { "audio with room", 1040, 740, true, 1, 1, false, false, "Vital", { "source", "audio", "settings", "fullScreen", "focus" }, false },
    { "audio without room", 400, 740, false, 1, 1, false, false, "Vital", { "source", "overflow", "focus" }, true },
    { "plug-in, room for all", 1400, 740, true, 2, 1, false, false, "Vital", { "source", "pluginMode", "plugin", "open", "scan", "settings", "fullScreen", "focus" }, false },
    { "plug-in compact: no open or scan", 1039, 740, true, 2, 1, false, false, "Vital", { "source", "pluginMode", "plugin", "settings", "fullScreen", "focus" }, false },
    { "plug-in with a long name: open and scan do not fit", 1040, 740, true, 2, 1, false, false, "An Exceedingly Long Plug-in Name for a Synthesiser Rack", { "source", "pluginMode", "plugin", "settings", "fullScreen", "focus" }, false },
    { "plug-in button alone", 500, 740, false, 2, 1, true, false, "An Exceedingly Long Plug-in Name for a Synthesiser Rack", { "source", "plugin", "save", "overflow", "focus" }, false },
    { "plug-in without room", 400, 740, false, 2, 1, false, false, "Vital", { "source", "overflow", "focus" }, true },
    { "instrument and volume", 1040, 740, true, 2, 0, false, false, "Vital", { "source", "pluginMode", "instrument", "volume", "settings", "fullScreen", "focus" }, false },
    { "instrument alone", 619, 740, true, 2, 0, false, false, "Vital", { "source", "instrument", "overflow", "focus" }, false },
    { "instrument without room", 400, 740, false, 2, 0, false, false, "Vital", { "source", "overflow", "focus" }, true },
    { "file with eject", 1040, 740, true, 3, 1, false, true, "Vital", { "source", "file", "eject", "settings", "fullScreen", "focus" }, false },
    { "file without a loaded file: no eject", 1040, 740, true, 3, 1, false, false, "Vital", { "source", "file", "settings", "fullScreen", "focus" }, false },
    { "file, no room for eject", 450, 740, false, 3, 1, false, true, "Vital", { "source", "file", "overflow", "focus" }, false },
    { "file without room", 400, 740, false, 3, 1, false, true, "Vital", { "source", "overflow", "focus" }, true },
    { "dirty layout shows Save", 1040, 740, true, 1, 1, true, false, "Vital", { "source", "audio", "save", "settings", "fullScreen", "focus" }, false },
    { "short window", 1040, 30, true, 1, 1, false, false, "Vital", { "source", "audio", "settings", "fullScreen", "focus" }, false },
};
} // namespace

TEST_F (TopBarLayoutTest, ControlsShowAndSitByWidthAndMode)
{
    for (const bool standalone : { false, true })
    {
        // Comes before the processor, because a JUCE processor takes its wrapper type when it is
        // constructed.
        ScopedWrapperType wrapper (standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_Undefined);
        AudioPluginAudioProcessor processor;
        AudioPluginAudioProcessorEditor editor (processor, processor);

        // All rows of one kind run on the same editor, one after the other. A control that the
        // layout forgot to hide would therefore still be visible from an earlier row and fail
        // there.
        for (const auto& c : layoutCases)
        {
            if (c.standalone != standalone)
                continue;
            SCOPED_TRACE (c.what);

            // Set before the layout, because the room these buttons need comes from their text.
            editor.chrome().topBar().pluginButton().setButtonText (c.pluginName);
            editor.chrome().topBar().instrumentButton().setButtonText ("CP80 El. Grand");
            TopBarLayout::State state;
            state.width = c.width;
            state.height = c.height;
            state.standalone = c.standalone;
            state.sourceMode = c.sourceMode;
            state.pluginMode = c.pluginMode;
            state.layoutDirty = c.layoutDirty;
            state.fileLoaded = c.fileLoaded;
            // The logo's width depends on the window's width and is handed in; the layout places
            // the source selector after it.
            state.logoWidth = TopBarLayout::logoWidth (LookContext::defaults(), c.width);
            auto controls = editor.chrome().topBar().controls();
            const auto result = TopBarLayout::layOut (controls, state);

            // Starts with the two names that the rows leave out.
            juce::StringArray expected ("layout", "edit");
            for (const auto* name : c.visible)
                expected.add (name);
            EXPECT_EQ (visibleNames (editor).joinIntoString (" "), sorted (expected).joinIntoString (" "));
            EXPECT_EQ (result.sourceMenuInOverflow, c.inOverflow);

            // The bar is 46 px tall, or the window's height if that is less. Buttons of 28 px are
            // centred in it: y is 9 as a rule and 1 in the window of 30 px.
            const int T = juce::jmin (c.height, 46);
            EXPECT_EQ (result.area, juce::Rectangle<int> (0, 0, c.width, T));
            const int y0 = (T - 28) / 2;

            // Every shown control sits in the bar's row, inside the window, apart from the others.
            std::vector<juce::Rectangle<int>> placed;
            int rightmost = 0;
            for (const auto& [name, control] : namedControls (editor))
            {
                if (! control->isVisible())
                    continue;
                SCOPED_TRACE (name);
                const auto b = control->getBounds();
                EXPECT_EQ (b.getY(), y0);
                EXPECT_EQ (b.getHeight(), 28);
                EXPECT_GE (b.getX(), 0);
                EXPECT_LE (b.getRight(), c.width);
                EXPECT_GT (b.getWidth(), 0);
                // Each control is compared with those placed before it, which covers every pair
                // once.
                for (const auto& other : placed)
                    EXPECT_FALSE (b.intersects (other)) << b.toString() << " meets " << other.toString();
                placed.push_back (b);
                rightmost = juce::jmax (rightmost, b.getRight());
            }
            // Whichever control comes last on the right, it ends at the 12 px margin.
            EXPECT_EQ (rightmost, c.width - 12);

            const int logo = TopBarLayout::logoWidth (LookContext::defaults(), c.width);
            // The selector starts 25 px after the logo and is 140 wide. With the 8 px logo of a
            // narrow window it covers 33 to 173.
            EXPECT_EQ (editor.chrome().topBar().sourceSelector().getBounds(), juce::Rectangle<int> (logo + 25, y0, 140, 28));

            // The first source control starts where the selector's room ends.
            for (auto* first : { (juce::Component*) &editor.chrome().topBar().midiSourceButton(), (juce::Component*) &editor.chrome().topBar().audioOutputButton(), (juce::Component*) &editor.chrome().topBar().fileButton(), (juce::Component*) &editor.chrome().topBar().pluginModeSelector() })
            {
                // 173 is 25 + 140 and a gap of 8. Where the plug-in or instrument button stands
                // alone none of these four shows, so its place is not checked here.
                if (first->isVisible())
                {
                    EXPECT_EQ (first->getX(), logo + 173);
                }
            }
            if (editor.chrome().topBar().pluginModeSelector().isVisible())
            {
                // The mode selector's 72 px and another gap of 8 take the next control from logo +
                // 173 to logo + 253.
                EXPECT_EQ (editor.chrome().topBar().pluginModeSelector().getWidth(), 72);
                auto& second = c.pluginMode == 1 ? (juce::Component&) editor.chrome().topBar().pluginButton() : (juce::Component&) editor.chrome().topBar().instrumentButton();
                EXPECT_EQ (second.getX(), logo + 253);
            }
            if (editor.chrome().topBar().pluginEditorButton().isVisible())
            {
                EXPECT_EQ (editor.chrome().topBar().pluginEditorButton().getX(), editor.chrome().topBar().pluginButton().getRight() + 8);
                // The scan button is checked under the open button's condition because the two are
                // shown or dropped together.
                EXPECT_EQ (editor.chrome().topBar().scanButton().getX(), editor.chrome().topBar().pluginEditorButton().getRight() + 8);
                EXPECT_FALSE (editor.chrome().topBar().pluginEditorButton().isEnabled()); // no plug-in loaded
            }
            if (editor.chrome().topBar().ejectButton().isVisible())
            {
                // Only 4 px from the file button, half the usual gap, which keeps the two together
                // as a pair.
                EXPECT_EQ (editor.chrome().topBar().ejectButton().getBounds(), juce::Rectangle<int> (editor.chrome().topBar().fileButton().getRight() + 4, y0, 26, 28));
            }
            if (editor.chrome().topBar().overflowButton().isVisible())
            {
                // 40 is the button's 28 px and the margin of 12, so it is the last control on the
                // right.
                EXPECT_EQ (editor.chrome().topBar().overflowButton().getBounds(), juce::Rectangle<int> (c.width - 40, y0, 28, 28));
            }

            // Two limits: below 1040 the layout and source buttons shrink to icons, while Save
            // keeps its text until the window is under 620.
            const bool narrow = c.width < 620, compact = c.width < 1040;
            EXPECT_EQ (editor.chrome().topBar().layoutButton().iconOnly, compact);
            // With its text showing the button has no icon, which is the value 0.
            EXPECT_EQ (editor.chrome().topBar().layoutButton().icon, compact ? (int) IconTextButton::layout : 0);
            if (compact)
                EXPECT_EQ (editor.chrome().topBar().layoutButton().getTooltip(), editor.chrome().topBar().layoutButton().getButtonText()) << "the icon names the layout when the mouse rests on it";
            EXPECT_EQ (editor.chrome().topBar().saveButton().iconOnly, narrow);
            EXPECT_EQ (editor.chrome().topBar().saveButton().icon, narrow ? (int) IconTextButton::save : 0);
            // Checked in each row, whether the button is visible or not: the layout sets the form
            // of all four, not just that of the current source.
            for (auto* b : { &editor.chrome().topBar().pluginButton(), &editor.chrome().topBar().midiSourceButton(), &editor.chrome().topBar().audioOutputButton(), &editor.chrome().topBar().fileButton() })
                EXPECT_EQ (b->iconOnly, compact);
            EXPECT_EQ (editor.chrome().topBar().pluginButton().dotColour, compact ? 0xFF3DDC8Au : 0u);
            // Follows fileLoaded alone, at any width and in any source mode.
            EXPECT_EQ (editor.chrome().topBar().fileButton().dotColour, c.fileLoaded ? 0xFF5FD0BDu : editor.look().context().theme().textTertiary);
        }
    }
}

TEST_F (TopBarLayoutTest, TheLogoKeepsItsMeasuredWidthFrom620)
{
    // Measured here with the font and text of the logo, so the expected width moves with the font.
    const int text = juce::roundToInt (HarmoFonts::mono ({}, 13.0f, 600).getStringWidthFloat ("TONARIUM"));
    // A font that measured nothing would make the last check pass for a logo without any width for
    // its text.
    ASSERT_GT (text, 30);
    // Below 620 the logo gives up its text and only 8 px remain. From 620 on it is the text plus
    // 15.
    EXPECT_EQ (TopBarLayout::logoWidth (LookContext::defaults(), 619), 8);
    EXPECT_EQ (TopBarLayout::logoWidth (LookContext::defaults(), 620), text + 15);
}

TEST_F (TopBarLayoutTest, TheLayoutButtonNeverTakesTheSourceControlsRoom)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // Far wider than the room left at these widths, so the button has to give way to the source
    // controls.
    editor.chrome().topBar().layoutButton().setButtonText ("A layout with a name far too long for any top bar to show whole");

    // Both sides of the limit where the button changes from icon to text, the narrowest window
    // that is not narrow, and a roomy one.
    for (const int width : { 620, 1039, 1040, 1400 })
    {
        SCOPED_TRACE (width);
        TopBarLayout::State state;
        state.width = width;
        state.height = 740;
        // Audio, a source with a single control.
        state.sourceMode = 1;
        state.logoWidth = TopBarLayout::logoWidth (LookContext::defaults(), width);
        auto controls = editor.chrome().topBar().controls();
        TopBarLayout::layOut (controls, state);

        // What is left of the layout button keeps 109 px plus the logo, or the button is at its minimum.
        const int right = editor.chrome().topBar().layoutButton().getRight();
        // The right edge less the width is the button's left edge. It stays clear of the source
        // controls, or the button has shrunk to its least width, 40 px, and can give no more.
        EXPECT_TRUE (right - editor.chrome().topBar().layoutButton().getWidth() >= 109 + state.logoWidth || editor.chrome().topBar().layoutButton().getWidth() == 40)
            << editor.chrome().topBar().layoutButton().getBounds().toString();
        // The right edge stays 6 px before the edit button, so all shrinking happens on the left,
        // towards the source controls.
        EXPECT_EQ (right, editor.chrome().topBar().editButton().getX() - 6);
    }
}
