// The main window's chrome and layout pass: focus mode, edit mode, short windows, the content
// size tracking and the window geometry inside a document window.

#include "EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "support/CapturedLog.h"
#include "support/ScopedWrapperType.h"
#include "window/PluginEditor.h"

namespace
{
class PluginEditorChromeTest : public EditorTest
{
};

// The pointers lead into the editor's own top bar, so the list is valid only while that editor
// lives. The focus mode test walks it to see that a single control stays visible; a control left
// out of it goes unchecked there.
std::vector<juce::Component*> topBarOf (AudioPluginAudioProcessorEditor& e)
{
    return { &e.chrome().topBar().sourceSelector(), &e.chrome().topBar().pluginModeSelector(), &e.chrome().topBar().synthVolumeSlider(), &e.chrome().topBar().instrumentButton(), &e.chrome().topBar().pluginButton(), &e.chrome().topBar().pluginEditorButton(), &e.chrome().topBar().scanButton(), &e.chrome().topBar().midiSourceButton(), &e.chrome().topBar().audioOutputButton(), &e.chrome().topBar().fileButton(), &e.chrome().topBar().ejectButton(), &e.chrome().topBar().overflowButton(), &e.chrome().topBar().layoutButton(), &e.chrome().topBar().saveButton(), &e.chrome().topBar().editButton(), &e.chrome().topBar().settingsButton(), &e.chrome().topBar().fullScreenButton(), &e.chrome().topBar().focusButton() };
}

} // namespace

TEST_F (PluginEditorChromeTest, TheFrameRunsNoLayoutPassWhileTheChromeIsUnchanged)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    // The count is read after construction because opening the editor may run passes of its own;
    // the checks compare against it instead of naming a number.
    const int before = editor.chromeLayout().passes;
    for (int i = 0; i < 5; ++i)
        editor.refreshChrome();
    EXPECT_EQ (editor.chromeLayout().passes, before);

    // A change of mode followed by one refresh must add at least one pass, and the two refreshes
    // after it none. The count taken on entering can then serve as the base for the way back.
    editor.chrome().setFocusMode (true);
    editor.refreshChrome();
    EXPECT_TRUE (editor.chrome().chromeFocus());
    const int afterEntering = editor.chromeLayout().passes;
    EXPECT_GT (afterEntering, before);
    editor.refreshChrome();
    editor.refreshChrome();
    EXPECT_EQ (editor.chromeLayout().passes, afterEntering);

    editor.chrome().setFocusMode (false);
    editor.refreshChrome();
    EXPECT_FALSE (editor.chrome().chromeFocus());
    EXPECT_GT (editor.chromeLayout().passes, afterEntering);
}

TEST_F (PluginEditorChromeTest, FocusModeLeavesTheCanvasAndOneWayOut)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    editor.layouts().setActive ("Mine");
    editor.layouts().setDirty (true);
    editor.setSize (1000, 700);

    // The handler is called directly, so it has run to its end by the next line and no message
    // loop is needed. The same button leads in and out.
    editor.chrome().topBar().focusButton().onClick();

    EXPECT_TRUE (editor.chrome().focusMode());
    EXPECT_EQ (editor.widgetCanvas().getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_FALSE (editor.chrome().statusBar().isVisible());
    EXPECT_TRUE (editor.chromeLayout().topBar.isEmpty());
    // Comparing visibility with an identity test checks both directions in one loop: the focus
    // button has to be visible and every other control in the list hidden.
    for (auto* c : topBarOf (editor))
        EXPECT_EQ (c->isVisible(), c == &editor.chrome().topBar().focusButton()) << c->getName();
    // The button is 28 wide from x = 960, so it ends at 988, 12 short of the right edge, and it
    // lies over the canvas, which now fills the window.
    EXPECT_EQ (editor.chrome().topBar().focusButton().getBounds(), juce::Rectangle<int> (1000 - 40, 8, 28, 28));

    editor.chrome().topBar().focusButton().onClick();

    EXPECT_FALSE (editor.chrome().focusMode());
    EXPECT_EQ (editor.chromeLayout().topBar, juce::Rectangle<int> (0, 0, 1000, 46));
    // Of the 700 pixels of height the top bar takes 46 and the status bar 48, which leaves the
    // canvas 606, from y = 46 to y = 652.
    EXPECT_EQ (editor.widgetCanvas().getBounds(), juce::Rectangle<int> (0, 46, 1000, 700 - 46 - 48));
    EXPECT_TRUE (editor.chrome().statusBar().isVisible());
    for (auto* shown : std::initializer_list<juce::Component*> { &editor.chrome().topBar().sourceSelector(), &editor.chrome().topBar().layoutButton(), &editor.chrome().topBar().saveButton(), &editor.chrome().topBar().editButton(), &editor.chrome().topBar().settingsButton() })
        EXPECT_TRUE (shown->isVisible());
}

TEST_F (PluginEditorChromeTest, InTheShellFocusModeFloatsItsExitButton)
{
    // A JUCE processor takes its wrapper type at construction, so this scope has to open before
    // the processor is made.
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    editor.setSize (900, 600);

    editor.setFocusMode (true);

    // An assertion and not an expectation, since the lines below dereference the pointer and a
    // null one would crash the run.
    ASSERT_NE (editor.chrome().floatingControls(), nullptr);
    EXPECT_FALSE (editor.chrome().topBar().focusButton().isVisible());
    EXPECT_FALSE (editor.chrome().topBar().fullScreenButton().isVisible());
    // Both buttons of the top bar are gone here, so the floating controls are the way out. They
    // hang on the editor itself and their area is its full 900 by 600.
    EXPECT_EQ (editor.chrome().floatingControls()->anchor.get(), &editor);
    EXPECT_EQ (editor.chrome().floatingControls()->anchorArea, juce::Rectangle<int> (0, 0, 900, 600));

    editor.setFocusMode (false);
    // Leaving hides the floating controls but keeps the object, which is read again here through
    // the same accessor.
    EXPECT_FALSE (editor.chrome().floatingControls()->isVisible());
    EXPECT_TRUE (editor.chrome().topBar().focusButton().isVisible());
    EXPECT_TRUE (editor.chrome().topBar().fullScreenButton().isVisible());
}

TEST_F (PluginEditorChromeTest, EnteringFocusModeWhileEditingWritesTheLayoutAtOnce)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // Edit mode is on and a save is already waiting when the file is deleted. No frame runs before
    // the checks, so a file found afterwards was written by the click itself and not by the
    // deadline coming due.
    editor.widgetCanvas().setEditMode (true);
    editor.frame().pump().requestLayoutSave();
    WidgetCanvas::layoutFile().deleteFile();

    editor.chrome().topBar().focusButton().onClick();

    EXPECT_FALSE (editor.widgetCanvas().editMode);
    // Zero stands for no pending save, so the immediate write also clears the request made above.
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 0u);
    EXPECT_TRUE (WidgetCanvas::layoutFile().existsAsFile());
    EXPECT_FALSE (editor.editing().editBar().isVisible());
    EXPECT_EQ (editor.chrome().topBar().editButton().getButtonText(), "EDIT");
}

TEST_F (PluginEditorChromeTest, EditModeShowsTheEditBarBelowTheTopBar)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    editor.setSize (1000, 700);

    editor.chrome().topBar().editButton().onClick();

    EXPECT_TRUE (editor.widgetCanvas().editMode);
    EXPECT_EQ (editor.chrome().topBar().editButton().getButtonText(), "DONE");
    EXPECT_EQ (editor.chrome().topBar().editButton().style, (int) IconTextButton::filled);
    EXPECT_TRUE (editor.editing().editBar().isVisible());
    // The edit bar begins where the top bar ends, at 46, and is 44 high, so the canvas below it
    // starts at 46 + 44 = 90.
    EXPECT_EQ (editor.editing().editBar().getBounds(), juce::Rectangle<int> (0, 46, 1000, 44));
    EXPECT_EQ (editor.widgetCanvas().getY(), 90);
    // The bar shows the size of the whole editor, not that of the canvas, which is smaller by the
    // bars around it.
    EXPECT_EQ (editor.editing().editBar().resolutionW, 1000);
    EXPECT_EQ (editor.editing().editBar().resolutionH, 700);
    EXPECT_TRUE (editor.editing().editBar().gridSlider.isVisible()); // 920 and wider

    // The palette and its button are put into their open state by hand, so that leaving edit mode
    // has something to undo and the two checks on them below mean something.
    editor.editing().palette().setVisible (true);
    editor.editing().editBar().addButton.style = IconTextButton::accentOutline;
    editor.chrome().topBar().editButton().onClick();

    EXPECT_FALSE (editor.widgetCanvas().editMode);
    EXPECT_EQ (editor.chrome().topBar().editButton().getButtonText(), "EDIT");
    EXPECT_EQ (editor.chrome().topBar().editButton().style, (int) IconTextButton::faceplate);
    EXPECT_FALSE (editor.editing().editBar().isVisible());
    EXPECT_FALSE (editor.editing().palette().isVisible());
    EXPECT_EQ (editor.editing().editBar().addButton.style, (int) IconTextButton::faceplate);
    EXPECT_EQ (editor.widgetCanvas().getY(), 46);
}

TEST_F (PluginEditorChromeTest, ANarrowEditBarDropsItsGridAndCaptions)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    editor.widgetCanvas().setEditMode (true);

    // One pixel under the limit of 920 hides the grid slider and the caption, while the tidy
    // button still has its text. That goes at a narrower width, as 619 shows.
    editor.setSize (919, 700);
    EXPECT_FALSE (editor.editing().editBar().gridSlider.isVisible());
    EXPECT_FALSE (editor.editing().editBar().arrangeCaption.isVisible());
    EXPECT_FALSE (editor.editing().editBar().tidyButton.iconOnly);

    editor.setSize (619, 700);
    EXPECT_TRUE (editor.editing().editBar().tidyButton.iconOnly);

    // Widening again checks that the layout brings back what it dropped, exactly at the limit.
    editor.setSize (920, 700);
    EXPECT_TRUE (editor.editing().editBar().gridSlider.isVisible());
    EXPECT_FALSE (editor.editing().editBar().tidyButton.iconOnly);
}

TEST_F (PluginEditorChromeTest, AShortWindowIsAllTopBar)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    // A height of 30 is less than the 46 the top bar normally takes. The bar is cut to 30 and
    // nothing remains, so the canvas and the status bar must come out at height 0 and not at a
    // negative one.
    editor.setSize (800, 30);

    EXPECT_EQ (editor.chromeLayout().topBar, juce::Rectangle<int> (0, 0, 800, 30));
    EXPECT_EQ (editor.widgetCanvas().getHeight(), 0);
    EXPECT_EQ (editor.chrome().topBar().sourceSelector().getY(), 1);
    EXPECT_EQ (editor.chrome().statusBar().getHeight(), 0);
}
