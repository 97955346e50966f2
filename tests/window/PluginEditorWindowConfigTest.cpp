/*
 * Drives an editor and its host window through configuration, resize tracking, full screen,
 * transparency and background painting, then checks window state, layout state and log text. A
 * case opens the editor, puts it in a window, then runs frames; openArmed bundles that start for
 * tests that need resizes to count. Frames make the editor notice changed settings and elapsed
 * time, while pumping delivers changes posted to the message loop, so a posted change needs both,
 * in that order. Settings are written straight into the processor's preferences and take effect
 * when a later frame or paint reads them.
 */
#include "EditorWindowFixture.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"
#include "platform/TonariumNative.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedSeeThroughDesktop.h"
#include "support/TestWait.h"
#include "support/WindowStacking.h"
#include "uisettings/UiSettings.h"

namespace
{
class PluginEditorWindowConfigTest : public EditorWindowFixture
{
protected:
    /** A standalone editor in its window, configured and with the resize tracker armed, as
        after the window's first half second. */
    void openArmed()
    {
        // A failed ASSERT here ends this helper but not the calling test, which carries on with a
        // fatal failure recorded.
        open (juce::AudioProcessor::wrapperType_Standalone);
        putInWindow();
        ASSERT_TRUE (editor->chrome().window().configureRequested());
        // The tracker arms on the 30th frame after the editor gets its window; 29 would leave it
        // unarmed and later resizes would be logged instead of marking the layout.
        frames (30);
        ASSERT_TRUE (editor->chrome().window().resizeTrackerArmed());
    }

    // Matches by substring, so a caller can count a log line by its fixed part and leave out sizes
    // that vary.
    int logged (const juce::String& part) const { return log.countContaining (part); }

    // As a member it is in place before SetUp and lasts through the test body and TearDown, so a
    // second editor opened in the same test is covered too.
    ScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
};

// These must match the logged wording. The ON and OFF texts are counted as substrings and neither
// contains the other; the refusal is also compared as the whole last log entry, so even its full
// stop counts.
const juce::String kOn = "Transparent background ON";
const juce::String kOff = "Transparent background OFF";
const juce::String kRefused = "Transparent background change refused: a video take is running and is bound to the current window handle.";
} // namespace

TEST_F (PluginEditorWindowConfigTest, ConfigurationWaitsForAWindowThenRunsOnce)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    // Asking too early must not use up the single configuration: with no window the call leaves
    // the editor unconfigured, and the later hook-up can still do it.
    editor->chrome().window().configureDeferred();
    EXPECT_FALSE (editor->chrome().window().configured()) << "no window yet";

    // The hook-up sizes the window to the layout inside its borders and configures it at once.
    window = std::make_unique<EditorTestWindow>();
    // Deliberately not the layout's 900x600, so the sizes checked below can't be left over from
    // the window's own start.
    window->setBounds (40, 30, 700, 500);
    // Has to come before the content is attached, because attaching configures the window at once
    // from this size.
    editor->chrome().window().setLayoutContentSize ({ 900, 600 }, false);
    // Non-owned content stays the fixture's to delete. The false stops the window from resizing
    // itself whenever the editor changes size.
    window->setContentNonOwned (editor.get(), false);
    EXPECT_TRUE (editor->chrome().window().configured());
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_EQ (editor->chrome().window().lastContentSize(), juce::Point<int> (900, 600));

    ASSERT_EQ (logged ("Window configure: window "), 1);
    // The borders are worked out from the outer size, as they depend on how the window is drawn. A
    // window of 908x632 would give 632 - 600 = 32 for the title bar and 908 - 900 = 8 for both
    // sides together.
    const auto titleBar = window->getHeight() - 600;
    const auto side = window->getWidth() - 900;
    EXPECT_GT (titleBar, 0) << "the title bar drawn by the window";
    juce::String expected;
    // The same value stands on both sides of each arrow: attaching has already sized the window,
    // so configuring it moves neither its bounds nor its title bar. A ratio of zero means no
    // aspect lock.
    expected << "Window configure: window " << window->getBounds().toString() << " -> " << window->getBounds().toString()
             << ", editor 900x600, titleBar " << titleBar << " -> " << titleBar << ", sideBorder " << side
             << ", ratio 0.0000, desired 900x600.";
    EXPECT_TRUE (log.contains (expected)) << expected;

    // A different size makes a second run visible: the width would become 1000 instead of staying
    // 900.
    editor->chrome().window().setLayoutContentSize ({ 1000, 700 }, false);
    editor->chrome().window().configureDeferred();
    EXPECT_EQ (editor->getWidth(), 900) << "it never runs twice";
    EXPECT_EQ (logged ("Window configure: window "), 1);
}

TEST_F (PluginEditorWindowConfigTest, TheFrameArmsTheResizeTrackerAfterHalfASecondOnlyInTheStandaloneWindow)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (editor->chrome().window().tracksContentSize()) << "set at the end of construction";
    EXPECT_FALSE (editor->chrome().window().resizeTrackerArmed());
    // More than the 30 frames arming takes, which shows that frames without a window don't count
    // towards it.
    frames (40);
    EXPECT_FALSE (editor->chrome().window().resizeTrackerArmed()) << "no window yet";

    putInWindow();
    // One short of the limit, so the next single frame pins the exact point of arming.
    frames (29);
    EXPECT_FALSE (editor->chrome().window().resizeTrackerArmed());
    frame();
    EXPECT_TRUE (editor->chrome().window().resizeTrackerArmed());
    // Arming takes the present size as its baseline, so the first comparison afterwards finds no
    // change.
    EXPECT_EQ (editor->chrome().window().lastContentSize(), juce::Point<int> (editor->getWidth(), editor->getHeight()));

    // No window and no frames follow this open, so the tracker can only have been armed during
    // opening.
    open (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_TRUE (editor->chrome().window().resizeTrackerArmed()) << "a plug-in window is armed from the start";
}

TEST_F (PluginEditorWindowConfigTest, OnlyAUserResizeAfterConfigurationDirtiesTheLayout)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    putInWindow();
    editor->layouts().setActive ("Stage"); // a named layout, which can be marked changed
    const auto size = editor->getBounds().getBottomRight();

    // Before the tracker is armed a resize is only logged.
    editor->setSize (size.x + 10, size.y);
    // Here settled=0 reports the unarmed tracker, and suppressed=0 that no window rebuild is under
    // way.
    EXPECT_EQ (log.last(), "Resize NOT persisted (" + juce::String (size.x + 10) + "x" + juce::String (size.y) + "): settled=0 suppressed=0.");
    EXPECT_FALSE (editor->layouts().isDirty());

    frames (30);
    ASSERT_TRUE (editor->chrome().window().resizeTrackerArmed());
    EXPECT_EQ (editor->frame().pump().layoutSaveDeadline, 0u) << "arming is no resize";

    editor->setSize (size.x + 40, size.y + 20);
    EXPECT_TRUE (editor->layouts().isDirty());
    // The write is put off by 500 ms from the resize. No frame runs in between, so counterMs still
    // holds the time of the resize: at 2000 the deadline is 2500.
    EXPECT_EQ (editor->frame().pump().layoutSaveDeadline, counterMs + 500);
}

TEST_F (PluginEditorWindowConfigTest, FullScreenAndBackLeavesASavedLayoutUnchangedAcrossARestart)
{
    openArmed();
    editor->layouts().setActive ("Stage");
    // Saving gives the layout a stored size to be compared with; the dirty checks below depend on
    // that baseline.
    editor->layouts().saveActive();
    ASSERT_FALSE (editor->layouts().isDirty());
    const auto windowed = editor->getBounds();

    TonariumNative::toggleFullScreen (window.get());
    ASSERT_TRUE (TonariumNative::isFullScreen (window.get()));
    frames (10);
    ASSERT_NE (editor->getBounds(), windowed) << "full screen did not resize the window, so it proves nothing";
    EXPECT_FALSE (editor->layouts().isDirty()) << "full screen is no resize of the layout";
    EXPECT_EQ (editor->frame().pump().layoutSaveDeadline, 0u) << "nor a change to write";
    // Escape is handed to the editor directly, and a true result means it used the key. The second
    // round further down leaves by the toggle instead, so both ways out are covered.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    frames (10);
    ASSERT_FALSE (TonariumNative::isFullScreen (window.get()));
    ASSERT_EQ (editor->getBounds(), windowed);

    EXPECT_FALSE (editor->layouts().isDirty()) << "the working layout is the saved one";
    // The mark also exists as a file, which could bring it back in the next run even when the flag
    // in memory is clear.
    EXPECT_FALSE (WidgetCanvas::activePresetDirtyFile().exists());

    // A real change still marks it, and undoing it by hand clears the mark again.
    editor->setSize (windowed.getWidth() + 40, windowed.getHeight());
    // The mark comes from comparing with the saved layout rather than from counting resizes, which
    // is why returning to the old size clears it.
    EXPECT_TRUE (editor->layouts().isDirty());
    editor->setSize (windowed.getWidth(), windowed.getHeight());
    EXPECT_FALSE (editor->layouts().isDirty());

    // Writes at once instead of waiting for the delayed save, so the reopened editor has the final
    // state to read.
    editor->frame().saveLayoutNow();
    close();
    openArmed();
    EXPECT_EQ (editor->layouts().activeName(), "Stage");
    EXPECT_FALSE (editor->layouts().isDirty()) << "the mark came back after a restart";

    // The layout as opened is the saved one: full screen and back leaves it so in this run too.
    TonariumNative::toggleFullScreen (window.get());
    frames (10);
    TonariumNative::toggleFullScreen (window.get());
    frames (10);
    ASSERT_FALSE (TonariumNative::isFullScreen (window.get()));
    EXPECT_FALSE (editor->layouts().isDirty()) << "after a restart";
}

TEST_F (PluginEditorWindowConfigTest, TheEditBarsSizeAndRatioResizeTheWindowAndMarkTheLayout)
{
    openArmed();
    editor->layouts().setActive ("Stage");

    // A typed size below the window's floor is raised to it.
    editor->editing().editBar().onResolutionCommitted (100, 100);
    // The local bounds start at 0,0, so their bottom right corner is the editor's width and
    // height. Both typed values are under the floor, and each is raised on its own axis: 100 to
    // 460 and 100 to 300.
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (460, 300));
    editor->editing().editBar().onResolutionCommitted (900, 600);
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (900, 600));

    // A chosen ratio locks the window and resizes it at once, keeping its width.
    editor->editing().editBar().onRatioChanged (2.0);
    EXPECT_EQ (editor->chrome().window().aspectRatio(), 2.0);
    EXPECT_TRUE (editor->chrome().window().aspectLockInstalled());
    EXPECT_EQ (editor->getWidth(), 900);
    // The height follows from the kept width: 900 / 2.0 = 450, down from 600.
    EXPECT_EQ (editor->getHeight(), 450);
    EXPECT_TRUE (editor->layouts().isDirty());
}

TEST_F (PluginEditorWindowConfigTest, TransparencyAskedForInDisplayRefreshFramesIsPostedOnce)
{
    openArmed();
    UiSettings::of (processor->prefs().edit()).canvas.canvasTransparent = true;
    UiSettings::of (processor->prefs().edit()).canvas.canvasBgColour = 0xFF203040;
    // Makes the frames below behave as if called from the display refresh, where the change must
    // be posted because it rebuilds the native window.
    editor->frame().pump().inDisplayRefresh = true;

    // Each of these frames finds the setting and the window in disagreement; the pending flag has
    // to keep them from posting six changes.
    frames (6);
    EXPECT_TRUE (editor->chrome().window().transparencyChangePending());
    EXPECT_EQ (editor->chrome().window().transparencyChangesPosted(), 1);
    EXPECT_FALSE (editor->chrome().window().transparentBackground()) << "never inside the display refresh";
    EXPECT_EQ (logged (kOn), 0);

    // Runs the message loop, where the posted change is finally carried out.
    pump (50);
    EXPECT_FALSE (editor->chrome().window().transparencyChangePending());
    EXPECT_TRUE (editor->chrome().window().transparentBackground());
    EXPECT_EQ (logged (kOn), 1) << "one change for the whole burst";
    EXPECT_FALSE (editor->isOpaque());
    EXPECT_FALSE (window->isOpaque());
    EXPECT_EQ (window->findColour (juce::ResizableWindow::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (editor->options().controls().transparent.on);
    EXPECT_TRUE (editor->options().canRenderTransparency());

    // The backdrop sits behind the window, over its screen rectangle, in the canvas colour.
    ASSERT_NE (editor->chrome().window().backdrop(), nullptr);
    EXPECT_TRUE (editor->chrome().window().backdrop()->isVisible());
    EXPECT_TRUE (editor->chrome().window().backdrop()->isOnDesktop());
    // The backdrop is a desktop window of its own, so its bounds are in screen coordinates and
    // compare directly with the window's screen bounds.
    EXPECT_EQ (editor->chrome().window().backdrop()->getBounds(), window->getScreenBounds());
    EXPECT_EQ (editor->chrome().window().backdrop()->colour, juce::Colour (0xFF203040));
    EXPECT_TRUE (editor->chrome().window().backdrop()->isTimerRunning());
    EXPECT_EQ (editor->chrome().window().backdrop()->target.get(), window.get()) << "it follows the window";

    // Outside the display refresh the change is made at once; off destroys the backdrop.
    editor->frame().pump().inDisplayRefresh = false;
    UiSettings::of (processor->prefs().edit()).canvas.canvasTransparent = false;
    frame();
    EXPECT_FALSE (editor->chrome().window().transparentBackground());
    EXPECT_EQ (logged (kOff), 1);
    EXPECT_EQ (editor->chrome().window().backdrop(), nullptr);
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_TRUE (window->isOpaque());
    EXPECT_EQ (window->findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (LookContext::of (*editor).theme().appWindow));
    EXPECT_FALSE (editor->options().controls().transparent.on);

    // Asking for the state already in force counts as success, so true does not mean that anything
    // was changed.
    EXPECT_TRUE (editor->chrome().window().setTransparentBackground (false));
    EXPECT_EQ (logged (kOff), 1) << "the same value again changes and logs nothing";
}

TEST_F (PluginEditorWindowConfigTest, AVideoTakeBlocksEveryChange)
{
    openArmed();
    ProcessorProbe::videoTake (*processor).videoRecording = true;
    UiSettings::of (processor->prefs().edit()).canvas.canvasTransparent = true;

    // Covers both routes, the posted change and the immediate one; the pump gives a wrongly posted
    // change time to run and be noticed.
    for (const bool inRefresh : { true, false })
    {
        editor->frame().pump().inDisplayRefresh = inRefresh;
        frames (3);
        pump (20);
    }
    EXPECT_FALSE (editor->chrome().window().transparentBackground());
    EXPECT_FALSE (editor->chrome().window().transparencyChangePending());
    EXPECT_EQ (logged (kRefused), 0) << "the frame never asks";

    // A direct call, unlike the frame, does ask, so it returns false and logs the refusal.
    EXPECT_FALSE (editor->chrome().window().setTransparentBackground (true));
    EXPECT_EQ (log.last(), kRefused);
    EXPECT_EQ (editor->chrome().window().backdrop(), nullptr);

    // A change posted before the take started is dropped when it runs.
    ProcessorProbe::videoTake (*processor).videoRecording = false;
    // The transparent setting is still on, so with the take stopped a single frame is enough to
    // post the change.
    editor->frame().pump().inDisplayRefresh = true;
    frame();
    ASSERT_TRUE (editor->chrome().window().transparencyChangePending());
    // The take starts between posting and delivery, so the check has to be made again when the
    // change runs. The pending flag must clear even then, or later requests would stay blocked
    // behind it.
    ProcessorProbe::videoTake (*processor).videoRecording = true;
    pump (30);
    EXPECT_FALSE (editor->chrome().window().transparentBackground());
    EXPECT_FALSE (editor->chrome().window().transparencyChangePending());
}

TEST_F (PluginEditorWindowConfigTest, TheWindowKeepsItsBoundsWhenItsPeerIsRebuilt)
{
    openArmed();
    const auto bounds = window->getBounds();
    const auto content = juce::Point<int> (editor->getWidth(), editor->getHeight());
    // Opening the window has already built a peer, so only growth beyond this count shows a
    // rebuild.
    const auto builtBefore = window->peersBuilt;
    // The window manager moves the rebuilt window and grows it.
    window->shiftOnRebuild = { 25, 15, 30, 0 };

    ASSERT_TRUE (editor->chrome().window().setTransparentBackground (true));
    EXPECT_GT (window->peersBuilt, builtBefore) << "the change rebuilds the native window";
    EXPECT_EQ (window->getBounds(), bounds);
    // The two halves belong to one message with the changing bounds between them, so each fixed
    // part is counted by itself.
    EXPECT_EQ (logged ("Window bounds changed across the transparency peer recreate ("), 1);
    EXPECT_EQ (logged (") -- restoring."), 1);

    // Sizes seen during the rebuild are logged, never saved.
    EXPECT_GE (logged ("suppressed=1."), 1);
    EXPECT_EQ (editor->frame().pump().layoutSaveDeadline, 0u);
    // Suppression must end with the rebuild; left on, later resizes by the user would not be
    // saved.
    EXPECT_FALSE (editor->chrome().window().resizeSuppressed()) << "restored afterwards";
    EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), content);
}

// The record overlay and focus mode's floating controls, windows of their own over the main one,
// stand above it again each time it is rebuilt for a new background, which maps it above them,
// where no window manager would raise them (the test display runs none).
TEST_F (PluginEditorWindowConfigTest, TheOverlaysStandAboveTheWindowRebuiltForANewBackground)
{
    using namespace WindowStacking;
    // Declared ahead of openArmed, so the setting is in force while the editor is built and until
    // the test ends.
    const ScopedSeeThroughDesktop seeThrough (ChromeController::seeThroughDesktop, true);
    openArmed();
    auto& overlay = editor->overlay();
    auto* floating = editor->chrome().floatingControls();
    ASSERT_TRUE (overlay.isOnDesktop());
    ASSERT_NE (floating, nullptr);
    ASSERT_FALSE (overlay.getBounds().isEmpty());
    overlay.setVisible (true);
    // Placed 20 pixels inside the window's corner, so the control overlaps the window and their
    // stacking order matters.
    floating->setBounds (window->getScreenX() + 20, window->getScreenY() + 20, 28, 28);
    floating->setVisible (true);
    // Windows are mapped asynchronously, so stacking can't be judged until both are on the screen.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mapped (overlay) && mapped (*floating); },
                                    10000));

    // Both directions rebuild the window, and each rebuild can put it above the other two.
    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "switched on" : "switched off");
        ASSERT_TRUE (editor->chrome().window().setTransparentBackground (on));
        // Polled because the new order arrives some time after the call returns. The xwininfo
        // listing is fetched only on failure, since gtest evaluates streamed operands only then.
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return standsAbove (overlay, *window) && standsAbove (*floating, *window); },
                                        5000))
            << "root children, top down: " << outputOf ({ "xwininfo", "-root", "-children" });
    }
    floating->setVisible (false);
}

TEST_F (PluginEditorWindowConfigTest, APluginWindowNeverChangesItsBackground)
{
    open (juce::AudioProcessor::wrapperType_VST3);
    putInWindow();
    UiSettings::of (processor->prefs().edit()).canvas.canvasTransparent = true;
    // Longer than the 30 frames that arm a standalone window, so a change that was merely late
    // would have shown up.
    frames (40);
    pump (20);
    EXPECT_FALSE (editor->chrome().window().configureRequested());
    EXPECT_FALSE (editor->chrome().window().transparentBackground());
    EXPECT_FALSE (editor->chrome().window().setTransparentBackground (true));
    EXPECT_EQ (editor->chrome().window().backdrop(), nullptr);
}

TEST_F (PluginEditorWindowConfigTest, TheCanvasPictureIsPaintedUnderTheWidgetsOnlyWhileOpaque)
{
    openArmed();
    // Stripes, so the fit shows in the picture kept for looking at.
    juce::Image stripes (juce::Image::RGB, 320, 120, true);
    {
        juce::Graphics g (stripes);
        // Eight stripes of 40 pixels fill the 320 pixel width exactly, each an eighth of the hue
        // circle from the next.
        for (int i = 0; i < 8; ++i)
        {
            g.setColour (juce::Colour::fromHSV ((float) i / 8.0f, 0.7f, 0.9f, 1.0f));
            g.fillRect (i * 40, 0, 40, 120);
        }
    }
    const auto file = TestPaths::freshFolder ("picture").getChildFile ("stripes.png");
    {
        // The inner scope closes the stream, so the file is complete before the editor loads it by
        // path.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (stripes, stream));
    }

    auto& look = UiSettings::of (processor->prefs().edit()).canvas;
    look.canvasBgImage = file.getFullPathName();
    look.canvasBgFit = CanvasFit::fit;
    look.canvasBgDim = 0.35f;

    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (editor->chrome().window().canvasPicture().renders, 1);
    // The kept image is tied to the canvas bounds it was rendered for.
    EXPECT_EQ (editor->chrome().window().canvasPicture().renderedFor.canvas, editor->widgetCanvas().getBounds());
    editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (editor->chrome().window().canvasPicture().renders, 1) << "later paints draw the kept image";

    auto out = TestPaths::buildFolder().getChildFile ("test-output/window/canvas-picture-fit.png");
    out.getParentDirectory().createDirectory();
    // JUCE's file stream appends to an existing file, so an old picture has to go first. This
    // output is for viewing; if it can't be opened the test goes on without it.
    out.deleteFile();
    if (juce::FileOutputStream stream (out); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (shot, stream);

    // A transparent window shows no picture and keeps its cache for when it is opaque again.
    ASSERT_TRUE (editor->chrome().window().setTransparentBackground (true));
    // Gives the next paint a changed picture setting to react to; a count still at 1 shows that
    // nothing was rendered while transparent.
    look.canvasBgDim = 0.5f;
    editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (editor->chrome().window().canvasPicture().renders, 1);
}

TEST_F (PluginEditorWindowConfigTest, TheWidgetsInkFollowsTheCanvasColourTheWindowPaints)
{
    openArmed();
    auto& canvas = editor->widgetCanvas();
    ASSERT_FALSE (canvas.frames.isEmpty());
    const auto& widget = *canvas.frames.getFirst()->widget;

    // A dark blue and plain white, given as ARGB with full alpha, so the ink is tested against
    // both a dark and a light canvas.
    for (const auto colour : { 0xFF0B1F4Du, 0xFFFFFFFFu })
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) colour));
        UiSettings::of (processor->prefs().edit()).canvas.canvasBgColour = colour;
        // The snapshot paints synchronously, and no frame runs between setting the colour and
        // checking it.
        editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (LookContext::of (*editor).backdrop().colour, juce::Colour (colour));
        EXPECT_GE (ReadableText::contrastRatio (juce::Colour (widget.lookContext().theme().textPrimary), juce::Colour (colour)), ReadableText::kLargeTextContrast);
    }

    // Over a transparent window nothing is known behind the widgets: they keep the theme.
    ASSERT_TRUE (editor->chrome().window().setTransparentBackground (true));
    editor->createComponentSnapshot (editor->getLocalBounds());
    // A null canvas is how the look context says that no canvas lies behind the widgets, so there
    // is no colour to adapt the ink to.
    EXPECT_EQ (LookContext::of (*editor).backdrop().canvas, nullptr);
    EXPECT_EQ (widget.lookContext().theme().textPrimary, LookContext::of (*editor).theme().textPrimary);
}
