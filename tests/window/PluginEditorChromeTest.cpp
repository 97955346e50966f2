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

std::vector<juce::Component*> topBarOf (AudioPluginAudioProcessorEditor& e)
{
    return { &e.sourceSelector, &e.pluginModeSelector, &e.synthVolumeSlider, &e.instrumentButton, &e.pluginButton, &e.pluginEditorButton, &e.scanButton, &e.midiSourceButton, &e.audioOutputButton, &e.fileButton, &e.ejectButton, &e.overflowButton, &e.layoutButton, &e.saveButton, &e.editButton, &e.settingsButton, &e.fullScreenButton, &e.focusButton };
}

/** A document window drawing its own title bar, as the shell's would where it has no native one. */
struct ShellWindow : juce::DocumentWindow
{
    ShellWindow()
        : juce::DocumentWindow ("Tonarium", juce::Colours::black, juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (false);
        setResizable (true, false);
    }
    void closeButtonPressed() override {}
};
} // namespace

TEST_F (PluginEditorChromeTest, TheFrameRunsNoLayoutPassWhileTheChromeIsUnchanged)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    const int before = editor.chromeLayoutPasses;
    for (int i = 0; i < 5; ++i)
        editor.refreshChrome();
    EXPECT_EQ (editor.chromeLayoutPasses, before);

    editor.focusMode = true;
    editor.refreshChrome();
    EXPECT_TRUE (editor.chromeFocus);
    const int afterEntering = editor.chromeLayoutPasses;
    EXPECT_GT (afterEntering, before);
    editor.refreshChrome();
    editor.refreshChrome();
    EXPECT_EQ (editor.chromeLayoutPasses, afterEntering);

    editor.focusMode = false;
    editor.refreshChrome();
    EXPECT_FALSE (editor.chromeFocus);
    EXPECT_GT (editor.chromeLayoutPasses, afterEntering);
}

TEST_F (PluginEditorChromeTest, FocusModeLeavesTheCanvasAndOneWayOut)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.layouts().setActive ("Mine");
    editor.layouts().setDirty (true);
    editor.setSize (1000, 700);

    editor.focusButton.onClick();

    EXPECT_TRUE (editor.focusMode);
    EXPECT_EQ (editor.canvas->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_FALSE (editor.statusBar.isVisible());
    EXPECT_TRUE (editor.topBarArea.isEmpty());
    for (auto* c : topBarOf (editor))
        EXPECT_EQ (c->isVisible(), c == &editor.focusButton) << c->getName();
    EXPECT_EQ (editor.focusButton.getBounds(), juce::Rectangle<int> (1000 - 40, 8, 28, 28));

    editor.focusButton.onClick();

    EXPECT_FALSE (editor.focusMode);
    EXPECT_EQ (editor.topBarArea, juce::Rectangle<int> (0, 0, 1000, 46));
    EXPECT_EQ (editor.canvas->getBounds(), juce::Rectangle<int> (0, 46, 1000, 700 - 46 - 48));
    EXPECT_TRUE (editor.statusBar.isVisible());
    for (auto* shown : std::initializer_list<juce::Component*> { &editor.sourceSelector, &editor.layoutButton, &editor.saveButton, &editor.editButton, &editor.settingsButton })
        EXPECT_TRUE (shown->isVisible());
}

TEST_F (PluginEditorChromeTest, InTheShellFocusModeFloatsItsExitButton)
{
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.setSize (900, 600);

    editor.setFocusMode (true);

    ASSERT_NE (editor.floatingControls, nullptr);
    EXPECT_FALSE (editor.focusButton.isVisible());
    EXPECT_FALSE (editor.fullScreenButton.isVisible());
    EXPECT_EQ (editor.floatingControls->anchor.get(), &editor);
    EXPECT_EQ (editor.floatingControls->anchorArea, juce::Rectangle<int> (0, 0, 900, 600));

    editor.setFocusMode (false);
    EXPECT_FALSE (editor.floatingControls->isVisible());
    EXPECT_TRUE (editor.focusButton.isVisible());
    EXPECT_TRUE (editor.fullScreenButton.isVisible());
}

TEST_F (PluginEditorChromeTest, EnteringFocusModeWhileEditingWritesTheLayoutAtOnce)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.canvas->setEditMode (true);
    editor.frame().pump().requestLayoutSave();
    WidgetCanvas::layoutFile().deleteFile();

    editor.focusButton.onClick();

    EXPECT_FALSE (editor.canvas->editMode);
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 0u);
    EXPECT_TRUE (WidgetCanvas::layoutFile().existsAsFile());
    EXPECT_FALSE (editor.editBar.isVisible());
    EXPECT_EQ (editor.editButton.getButtonText(), "EDIT");
}

TEST_F (PluginEditorChromeTest, EditModeShowsTheEditBarBelowTheTopBar)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.setSize (1000, 700);

    editor.editButton.onClick();

    EXPECT_TRUE (editor.canvas->editMode);
    EXPECT_EQ (editor.editButton.getButtonText(), "DONE");
    EXPECT_EQ (editor.editButton.style, (int) IconTextButton::filled);
    EXPECT_TRUE (editor.editBar.isVisible());
    EXPECT_EQ (editor.editBar.getBounds(), juce::Rectangle<int> (0, 46, 1000, 44));
    EXPECT_EQ (editor.canvas->getY(), 90);
    EXPECT_EQ (editor.editBar.resolutionW, 1000);
    EXPECT_EQ (editor.editBar.resolutionH, 700);
    EXPECT_TRUE (editor.editBar.gridSlider.isVisible()); // 920 and wider

    editor.palette.setVisible (true);
    editor.editBar.addButton.style = IconTextButton::accentOutline;
    editor.editButton.onClick();

    EXPECT_FALSE (editor.canvas->editMode);
    EXPECT_EQ (editor.editButton.getButtonText(), "EDIT");
    EXPECT_EQ (editor.editButton.style, (int) IconTextButton::faceplate);
    EXPECT_FALSE (editor.editBar.isVisible());
    EXPECT_FALSE (editor.palette.isVisible());
    EXPECT_EQ (editor.editBar.addButton.style, (int) IconTextButton::faceplate);
    EXPECT_EQ (editor.canvas->getY(), 46);
}

TEST_F (PluginEditorChromeTest, ANarrowEditBarDropsItsGridAndCaptions)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.canvas->setEditMode (true);

    editor.setSize (919, 700);
    EXPECT_FALSE (editor.editBar.gridSlider.isVisible());
    EXPECT_FALSE (editor.editBar.arrangeCaption.isVisible());
    EXPECT_FALSE (editor.editBar.tidyButton.iconOnly);

    editor.setSize (619, 700);
    EXPECT_TRUE (editor.editBar.tidyButton.iconOnly);

    editor.setSize (920, 700);
    EXPECT_TRUE (editor.editBar.gridSlider.isVisible());
    EXPECT_FALSE (editor.editBar.tidyButton.iconOnly);
}

TEST_F (PluginEditorChromeTest, AShortWindowIsAllTopBar)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    editor.setSize (800, 30);

    EXPECT_EQ (editor.topBarArea, juce::Rectangle<int> (0, 0, 800, 30));
    EXPECT_EQ (editor.canvas->getHeight(), 0);
    EXPECT_EQ (editor.sourceSelector.getY(), 1);
    EXPECT_EQ (editor.statusBar.getHeight(), 0);
}

TEST_F (PluginEditorChromeTest, OnlyAUsersResizeAfterTheFirstIsSaved)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.frame().pump().millisecondCounter = []
    { return (juce::uint32) 10000; };
    editor.layouts().setActive ("Mine");
    CapturedLog log;

    // The first size after configuration is where the window starts.
    editor.lastContentSize = {};
    editor.setSize (1000, 700);
    EXPECT_EQ (editor.lastContentSize, juce::Point<int> (1000, 700));
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 0u);
    EXPECT_FALSE (editor.layouts().isDirty());

    editor.setSize (1001, 700);
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 10500u);
    EXPECT_TRUE (editor.layouts().isDirty());
    EXPECT_EQ (editor.layoutLevel().contentSize(), juce::Point<int> (1001, 700));

    editor.frame().pump().layoutSaveDeadline = 0;
    editor.resizeSuppressed = true;
    editor.setSize (1002, 700);
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 0u);
    EXPECT_TRUE (log.contains ("Resize NOT persisted (1002x700): settled=1 suppressed=1."));

    editor.resizeSuppressed = false;
    editor.resizeTrackerArmed = false;
    editor.setSize (1003, 700);
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 0u);
    EXPECT_TRUE (log.contains ("Resize NOT persisted (1003x700): settled=0 suppressed=0."));

    // Before the window is configured nothing is tracked at all.
    editor.windowConfigured = false;
    editor.setSize (1004, 700);
    EXPECT_EQ (editor.lastContentSize, juce::Point<int> (1003, 700));
}

TEST_F (PluginEditorChromeTest, ContentSizesAndAspectLocksKeepTheTitleBarOutOfTheContent)
{
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    ShellWindow window;
    window.setContentNonOwned (&editor, true);
    window.setTopLeftPosition (50, 60);
    window.setVisible (true);
    CapturedLog log;

    const int titleBar = window.getHeight() - editor.getHeight();
    ASSERT_GT (titleBar, 0);
    const auto* ownConstrainer = window.getConstrainer();

    editor.applyContentSize (800, 500, false);
    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 500);

    // 9:16 keeps the width and gives the content the height the ratio asks for.
    editor.applyAspectRatio (0.5625, true);
    EXPECT_EQ (window.getConstrainer(), &editor.aspectConstrainer);
    EXPECT_EQ (editor.aspectConstrainer.topBorder, titleBar);
    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), juce::roundToInt (800 / 0.5625));
    EXPECT_EQ (log.countContaining ("Aspect lock 0.5625 installed: window 50 60 "), 1);
    // Taller than the display: put at the top of its usable area.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window.getY(), area.getY());

    // The same ratio again installs nothing new.
    editor.applyAspectRatio (0.5625, false);
    EXPECT_EQ (log.countContaining ("Aspect lock 0.5625 installed"), 1);

    // A content size with the lock: the constrainer keeps the ratio on the content.
    editor.applyContentSize (600, 600, false);
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 0.5625, 0.01);

    editor.applyAspectRatio (0.0, true);
    EXPECT_EQ (window.getConstrainer(), ownConstrainer);
    EXPECT_FALSE (editor.aspectLockInstalled);
    editor.applyAspectRatio (0.0, true);
    EXPECT_EQ (window.getConstrainer(), ownConstrainer);

    window.clearContentComponent();
}

TEST_F (PluginEditorChromeTest, AWindowPastTheDisplaysEdgeComesBack)
{
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    ShellWindow window;
    window.setContentNonOwned (&editor, true);
    editor.applyContentSize (700, 500, false);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window.setTopLeftPosition (area.getRight() - 200, area.getY() + 40);
    window.setVisible (true);

    editor.ensureWindowOnScreen();

    EXPECT_EQ (window.getRight(), area.getRight());
    EXPECT_EQ (window.getY(), area.getY() + 40);
    window.clearContentComponent();
}

TEST_F (PluginEditorChromeTest, TheConstrainerAppliesTheRatioToTheContentOnly)
{
    AudioPluginAudioProcessorEditor::ContentAspectConstrainer c;
    c.setSizeLimits (460, 300, 100000, 100000);
    c.ratio = 2.0;
    c.topBorder = 30;
    c.sideBorder = 10;
    const juce::Rectangle<int> limits (0, 0, 100000, 100000);

    // Dragging the bottom edge: the content's width follows its height.
    auto bounds = juce::Rectangle<int> (100, 100, 1010, 530);
    c.checkBounds (bounds, { 100, 100, 1010, 430 }, limits, false, false, true, false);
    EXPECT_EQ (bounds.getHeight() - 30, 500);
    EXPECT_EQ (bounds.getWidth() - 10, 1000);
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (100, 100));

    // Dragging the top edge: the bottom stays where it was.
    bounds = { 100, 50, 1010, 480 };
    c.checkBounds (bounds, { 100, 100, 1010, 430 }, limits, true, false, false, false);
    EXPECT_EQ (bounds.getBottom(), 530);
    EXPECT_EQ ((bounds.getWidth() - 10) * 1.0 / (bounds.getHeight() - 30), 2.0);

    // Dragging the left edge: the right edge stays where it was.
    bounds = { 50, 100, 1060, 430 };
    c.checkBounds (bounds, { 100, 100, 1010, 430 }, limits, false, true, false, false);
    EXPECT_EQ (bounds.getRight(), 1110);
    EXPECT_EQ ((bounds.getWidth() - 10) * 1.0 / (bounds.getHeight() - 30), 2.0);

    // A border of a third of the size or more is not a title bar: the ratio takes the whole.
    c.topBorder = 200;
    bounds = { 0, 0, 1010, 600 };
    c.checkBounds (bounds, { 0, 0, 1010, 500 }, limits, false, false, true, false);
    EXPECT_EQ (bounds.getWidth() - 10, 2 * bounds.getHeight());
}
