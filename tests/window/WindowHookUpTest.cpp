// The one-time hook-up of a standalone editor to the document window that comes to enclose it:
// the window's size, its title and the process-wide look-and-feel.

#include "EditorWindowFixture.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "uisettings/UiSettings.h"

namespace
{
// Starts a test with a foreign look-and-feel as the process default. A window from makeWindow has
// none of its own and so resolves to otherLook, until a hook-up puts HarmoLookAndFeel in its
// place.
class WindowHookUpTest : public EditorWindowFixture
{
protected:
    void SetUp() override
    {
        EditorWindowFixture::SetUp();
        // Ours made (which makes it the default), then another default, so that the hook-up is
        // seen to install ours.
        HarmoLookAndFeel::instance();
        juce::LookAndFeel::setDefaultLookAndFeel (&otherLook);
    }

    // The default look-and-feel is process-wide, while otherLook is a member that dies with this
    // fixture. The shared instance is put back here so that the default doesn't go on naming a
    // destroyed object in later tests.
    void TearDown() override
    {
        EditorWindowFixture::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (&HarmoLookAndFeel::instance());
    }

    /** A window drawing its own title bar, not on the desktop, at the given bounds. */
    void makeWindow (juce::Rectangle<int> bounds)
    {
        window = std::make_unique<EditorTestWindow>();
        // A known starting name: the hook-up is seen to replace it, and the plug-in case to keep
        // it.
        window->setName ("Untitled");
        window->setBounds (bounds);
    }

    // Read from the window itself, title bar included at the top, so that the expected sizes hold
    // whatever the look-and-feel makes of the border.
    juce::BorderSize<int> border() const { return window->getContentComponentBorder(); }

    ScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
    juce::LookAndFeel_V4 otherLook;
};

// One starting size and the content size wanted instead. Both exclude the borders, so equal values
// mean that the window already fits and must not be resized at all.
struct SizeCase
{
    const char* what;
    juce::Point<int> content;    // the working layout's content size
    juce::Point<int> windowSize; // the window's size before, borders excluded
};

const SizeCase sizeCases[] = {
    { "a smaller window grows", { 1000, 700 }, { 600, 400 } },
    { "a larger window shrinks", { 800, 500 }, { 1300, 900 } },
    { "only the width differs", { 900, 600 }, { 700, 600 } },
    { "only the height differs", { 900, 600 }, { 900, 450 } },
    { "an equal size is left alone", { 900, 600 }, { 900, 600 } },
};
} // namespace

TEST_F (WindowHookUpTest, TheWindowTakesTheLayoutsContentSizeInsideItsBordersAndKeepsItsPlace)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (c.what);
        open (juce::AudioProcessor::wrapperType_Standalone);
        editor->chrome().window().setLayoutContentSize (c.content, false);
        // Empty bounds at first: the borders can only be asked of an existing window, and the
        // starting size below is built from them.
        makeWindow ({});
        const auto b = border();
        ASSERT_GT (b.getTop(), 0) << "the window draws its own title bar";
        window->setBounds (130, 90, b.getLeftAndRight() + c.windowSize.x, b.getTopAndBottom() + c.windowSize.y);
        const auto before = window->getBounds();

        int resizes = 0;
        // Counts size changes and ignores pure moves.
        struct Counter : juce::ComponentListener
        {
            explicit Counter (int& n)
                : count (n)
            {
            }
            void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { count += wasResized ? 1 : 0; }
            int& count;
        } counter (resizes);
        // Added after the starting bounds are set and removed right after the content goes in, so
        // that the count covers the hook-up alone.
        window->addComponentListener (&counter);

        // With false the window doesn't fit itself to its content, so a new size can only come
        // from the hook-up. The first row goes from 600 x 400 to 1000 x 700 inside the borders.
        window->setContentNonOwned (editor.get(), false);
        window->removeComponentListener (&counter);

        EXPECT_TRUE (editor->chrome().window().configureRequested());
        EXPECT_EQ (window->getPosition(), before.getPosition()) << "the window stays where it is";
        EXPECT_EQ (window->getWidth(), b.getLeft() + c.content.x + b.getRight());
        EXPECT_EQ (window->getHeight(), b.getTop() + c.content.y + b.getBottom());
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (b.getLeft(), b.getTop(), c.content.x, c.content.y));
        const auto sized = window->getBounds().toString();
        // The log line gives the size before and after the configuration. The same text on both
        // sides shows that the final size was already there when the configuration began.
        EXPECT_TRUE (log.last().startsWith ("Window configure: window " + sized + " -> " + sized + ","))
            << "sized by the hook-up, before the configuration that follows it";
        // One resize even where width and height both differ: the window takes its final size in a
        // single step, not by way of a half-changed one.
        if (c.content == c.windowSize)
            EXPECT_EQ (resizes, 0) << "nothing to change";
        else
            EXPECT_EQ (resizes, 1);
        close();
    }
}

TEST_F (WindowHookUpTest, WithoutADocumentWindowYetNothingIsMarkedAndTheWindowThatComesLaterIsHookedUp)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    editor->chrome().window().setLayoutContentSize ({ 840, 560 }, false);

    // A plain holder first (as a shell's content component, filled by the editor): a parent,
    // but no document window.
    struct Holder : juce::Component
    {
        void resized() override
        {
            if (auto* child = getChildComponent (0))
                child->setBounds (getLocalBounds());
        }
    } holder;
    holder.addAndMakeVisible (*editor);
    holder.setSize (500, 300);
    // The request must stay unset without a document window, or the window that comes later would
    // be passed over.
    EXPECT_FALSE (editor->chrome().window().configureRequested());
    EXPECT_FALSE (editor->chrome().window().configured());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &otherLook);

    // The holder goes into a window: the hierarchy change reaches the editor, which hooks up now.
    makeWindow ({ 70, 50, 300, 200 });
    window->setContentNonOwned (&holder, false);
    EXPECT_TRUE (editor->chrome().window().configureRequested());
    const auto b = border();
    // The position 70, 50 stays, while the inner 300 x 200 gives way to the 840 x 560 that was set
    // before there was a window.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (70, 50, b.getLeftAndRight() + 840, b.getTopAndBottom() + 560));
    EXPECT_EQ (window->getName(), "Tonarium");
    EXPECT_EQ (&window->getLookAndFeel(), &HarmoLookAndFeel::instance());

    // The holder is a local and dies before the fixture's window and editor. Both links are undone
    // while all three still exist.
    window->clearContentComponent();
    holder.removeChildComponent (editor.get());
}

TEST_F (WindowHookUpTest, TheSharedLookAndFeelGoesOnTheWindowAndBecomesTheDefaultOnce)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    makeWindow ({ 40, 30, 700, 500 });
    EXPECT_EQ (&window->getLookAndFeel(), &otherLook);

    window->setContentNonOwned (editor.get(), true);
    auto& shared = HarmoLookAndFeel::instance();
    EXPECT_EQ (&window->getLookAndFeel(), &shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &shared);
    EXPECT_EQ (window->getName(), "Tonarium");
    EXPECT_EQ (log.countContaining ("Window configure: window "), 1);

    // A later hierarchy change (the window going onto the desktop) hooks up nothing again.
    const auto bounds = window->getBounds();
    // The look, the default, the name and the layout size are all changed by hand, so that a
    // second hook-up would show in at least one of them.
    window->setLookAndFeel (&otherLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&otherLook);
    window->setName ("Renamed");
    editor->chrome().window().setLayoutContentSize ({ 1200, 800 }, false);
    window->addToDesktop();
    EXPECT_EQ (&window->getLookAndFeel(), &otherLook);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &otherLook);
    EXPECT_EQ (window->getName(), "Renamed");
    EXPECT_EQ (window->getBounds(), bounds);
    EXPECT_EQ (log.countContaining ("Window configure: window "), 1);
    // Members of this fixture are destroyed before those of its base, so the window lets go of
    // otherLook while it still exists.
    window->setLookAndFeel (nullptr);
}

// Takes the same steps as the standalone tests, with a layout size that differs from the window's,
// so that a hook-up would show in the bounds as well as in the name and the look.
TEST_F (WindowHookUpTest, APluginEditorLeavesItsHostsWindowAlone)
{
    open (juce::AudioProcessor::wrapperType_VST3);
    editor->chrome().window().setLayoutContentSize ({ 1000, 700 }, false);
    makeWindow ({ 40, 30, 700, 500 });
    window->setContentNonOwned (editor.get(), false);
    EXPECT_FALSE (editor->chrome().window().configureRequested());
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (40, 30, 700, 500));
    EXPECT_EQ (window->getName(), "Untitled");
    EXPECT_EQ (&window->getLookAndFeel(), &otherLook);
}

TEST_F (WindowHookUpTest, AThemeChangeReachesTheSharedLookAndFeel)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    makeWindow ({ 40, 30, 700, 500 });
    window->setContentNonOwned (editor.get(), true);
    auto& shared = HarmoLookAndFeel::instance();

    // Light comes first and dark second, so the second turn has to undo the colours of the first.
    for (const int mode : { 1, 0 })
    {
        SCOPED_TRACE (mode);
        UiSettings::of (processor->prefs().edit()).look.themeMode = (ThemeMode) mode;
        editor->reapplyLookAndBehaviour();
        // Built apart from the editor, so that the editor's context and the shared look-and-feel
        // are both compared with a theme neither of them supplied.
        const auto expected = Theme::make (mode == 1 ? Theme::Mode::light : Theme::Mode::dark, AccentPaint {});
        EXPECT_EQ (LookContext::of (*editor).theme().mode, expected.mode);
        EXPECT_EQ (shared.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (expected.bgSurface));
        EXPECT_EQ (shared.findColour (juce::TextEditor::textColourId), juce::Colour (expected.textPrimary));
    }
}
