/*
 * Exercises the overlay that carries the toast and the record badge, and the floating button that
 * leaves focus mode. The overlay runs in two modes: RecordOverlay (false) is an ordinary child
 * component, RecordOverlay (true) a window of its own on the desktop. In both, setAnchor gives it
 * the area to cover, showToast or wake starts its timer, and its tick decides whether it stays
 * visible. Most tests call timerCallback by hand and read members directly, so they need no real
 * waiting. The last two tests put a recording drop target beneath the overlay to see which file
 * drags get through.
 */
#include "WindowTestSupport.h"

#include "look/LookContext.h"
#include "support/TestPaths.h"
#include "window/chrome/FloatingControls.h"
#include "window/takes/RecordOverlay.h"

namespace
{
class RecordOverlayTest : public WindowTest
{
protected:
    // Measures the text on the machine that runs the test, so the expected widths follow the fonts
    // installed there and not pixel counts from one computer. An empty text measures 0 and gives
    // the bare 58 pixels that one of the cases below expects.
    int toastWidthFor (const juce::String& text) const
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (HarmoFonts::sans ({}, 13.0f, 500), text, 0.0f, 0.0f);
        // A count of -1 takes in the whole line of glyphs, and true counts white space as part of
        // the width. Rounding comes before the 58 is added, so the sum is a whole number of pixels
        // as the toast's bounds are.
        return juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth()) + 58;
    }
};

// Alpha stays full down to 30 ticks and then shrinks in proportion to ticksLeft / 30. At 15 ticks
// the dot's 217 and the text's 204 are halved to 108 and 102; at 1 tick the text has 204 / 30 =
// 6.8, which rounds to 7. A negative count gives 0, the same as a spent one.
TEST_F (RecordOverlayTest, TheBadgeFadesOverItsLastThirtyTicks)
{
    struct Case
    {
        int ticks;
        int dot, text;
    };
    const Case cases[] = {
        { 120, 217, 204 },
        { 31, 217, 204 },
        { 30, 217, 204 },
        { 15, 108, 102 },
        { 1, 7, 7 },
        { 0, 0, 0 },
        { -5, 0, 0 },
    };
    RecBadge badge;
    // Whether the badge says recording or stopped must not change the fade, so the same table runs
    // for both states.
    for (bool recording : { true, false })
        for (const auto& c : cases)
        {
            badge.recording = recording;
            badge.ticksLeft = c.ticks;
            EXPECT_EQ (badge.dotColour().getAlpha(), c.dot) << c.ticks;
            EXPECT_EQ (badge.textColour().getAlpha(), c.text) << c.ticks;
            // Both sides are made opaque first, so this compares the hue alone: accent while
            // recording, textDim otherwise. It holds at 0 ticks too, because a juce::Colour keeps
            // its red, green and blue when its alpha is 0.
            EXPECT_EQ (badge.dotColour().withAlpha ((juce::uint8) 0xFF), juce::Colour (recording ? LookContext::of (badge).theme().accent : LookContext::of (badge).theme().textDim).withAlpha ((juce::uint8) 0xFF));
        }

    // Drawn that way: the middle of the dot carries the alpha.
    badge.setBounds (0, 0, 96, 18);
    badge.recording = true;
    badge.ticksLeft = 15;
    // Row 9 is halfway down the 18 pixel high badge. The tolerance of one leaves room for rounding
    // while drawing.
    EXPECT_NEAR (LookTestSupport::render (badge).getPixelAt (4, 9).getAlpha(), 108, 1);
}

// Runs the badge's whole life by hand, one timerCallback per tick, and counts the ticks that cause
// a repaint. An opaque badge has nothing new to draw, so repaints before the fade would be wasted
// work.
TEST_F (RecordOverlayTest, TheBadgeStaysOpaqueThenRepaintsOnlyWhileFadingAndHides)
{
    RecBadge badge;
    badge.setBounds (0, 0, 96, 18);
    badge.setVisible (true);
    // The component takes ownership of its cached image, so the recorder is created with new and
    // not deleted here.
    auto* recorder = new RepaintRecorder();
    badge.setCachedComponentImage (recorder);
    badge.ticksLeft = 120;
    badge.startTimer (16);

    int repaints = 0, firstRepaint = -1;
    for (int tick = 1; tick <= 120; ++tick)
    {
        // Cleared before the tick, so the counter below counts ticks that repaint and not the
        // areas they repaint.
        recorder->clear();
        // Checked before the tick runs, so the badge has to stay visible up to the moment of the
        // 120th tick.
        EXPECT_TRUE (badge.isVisible()) << tick;
        badge.timerCallback();
        if (recorder->everything || ! recorder->areas.isEmpty())
        {
            ++repaints;
            if (firstRepaint < 0)
                firstRepaint = tick;
        }
    }
    // After tick 90 there are 120 - 90 = 30 ticks left, which is where the fade begins. Ticks 90
    // to 120 are 31 ticks and 30 repaints are expected, so one of them ends without a repaint of
    // the badge.
    EXPECT_EQ (firstRepaint, 90);
    EXPECT_EQ (repaints, 30);
    EXPECT_FALSE (badge.isVisible());
    EXPECT_FALSE (badge.isTimerRunning());
    EXPECT_EQ (badge.ticksLeft, 0);

    // A badge started on its last tick, or with none left, must hide and stop at the first
    // callback instead of counting on below zero.
    for (int start : { 0, 1 })
    {
        badge.setVisible (true);
        badge.ticksLeft = start;
        badge.startTimer (16);
        badge.timerCallback();
        EXPECT_FALSE (badge.isVisible()) << start;
        EXPECT_FALSE (badge.isTimerRunning());
    }
}

TEST_F (RecordOverlayTest, TheToastFitsItsTextUpToTheWidthLimit)
{
    const juce::String longText ("Could not start the video: the capture device is busy with another application right now");
    struct Case
    {
        int w;
        juce::String text;
        int width, lines; // a text wider than the toast may be wraps, up to three lines
    };
    // The width is the text plus 58, limited to the overlay's width less 24 (a margin of 12 on
    // both sides) but not below 120. So 300 allows 276, 145 allows 121, and 100 would allow 76 but
    // is raised to 120. The third case gives the long text exactly the room it needs, which must
    // still be one line.
    const Case cases[] = {
        { 800, "Loaded song.mid", toastWidthFor ("Loaded song.mid"), 1 },
        { 800, "", 58, 1 },
        { toastWidthFor (longText) + 24, longText, toastWidthFor (longText), 1 },
        { 300, longText, 276, 2 },
        { 145, longText, 121, 3 },
        { 144, longText, 120, 3 },
        { 100, longText, 120, 3 }, // wider than the overlay: its left edge is outside
    };
    for (const auto& c : cases)
    {
        // A new overlay for each case, so no size or text from the case before can affect the
        // layout.
        RecordOverlay overlay (false);
        overlay.setAnchor (nullptr, { 0, 0, c.w, 400 }, 0);
        overlay.showToast (c.text, 3000);
        SCOPED_TRACE (c.w);
        // The toast hangs 12 pixels from the top and right edges: in the 300 wide overlay its left
        // edge is at 300 - 276 - 12 = 12, in the 100 wide one at 100 - 120 - 12 = -32. Height
        // grows by kLineHeight for each line after the first.
        EXPECT_EQ (overlay.toast.getBounds(), juce::Rectangle<int> (c.w - c.width - 12, 12, c.width, 44 + (c.lines - 1) * Toast::kLineHeight));
        // The badge keeps its place at the top left whatever the toast's width is.
        EXPECT_EQ (overlay.badge.getBounds(), juce::Rectangle<int> (16, 12, 96, 18));
    }
}

// What failed or was cut short (a take ended by its device, a refused take) shows an amber mark;
// only a note of success shows the green tick, and the next note after a warning shows it again.
TEST_F (RecordOverlayTest, AWarningShowsTheAmberMarkAndNeverTheTick)
{
    // Counts pixels whose red, green and blue each lie within 24 of the wanted colour, so slightly
    // blended pixels of the mark count too. Alpha is not compared.
    const auto pixelsNear = [] (const juce::Image& image, juce::uint32 colour)
    {
        const auto want = juce::Colour (colour);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < 34; ++x) // the mark's column, left of the text
            {
                const auto p = image.getPixelAt (x, y);
                count += std::abs (p.getRed() - want.getRed()) < 24 && std::abs (p.getGreen() - want.getGreen()) < 24
                         && std::abs (p.getBlue() - want.getBlue()) < 24;
            }
        return count;
    };
    RecordOverlay overlay (false);
    overlay.setAnchor (nullptr, { 0, 0, 800, 400 }, 0);
    // Renders anew at each call, so the picture shows the toast as it is at that moment.
    const auto shown = [&]
    { return LookTestSupport::render (overlay.toast); };

    overlay.showWarning ("Recording stopped mid-take: the audio device came back at 44100 Hz.");
    EXPECT_TRUE (overlay.toast.isVisible());
    EXPECT_TRUE (overlay.toast.isTimerRunning());
    const auto warning = shown();
    // One colour must be clearly there and the other absent altogether. Checking for the right
    // mark alone would miss a toast that draws both.
    EXPECT_GE (pixelsNear (warning, Toast::kWarningColour), 20);
    EXPECT_EQ (pixelsNear (warning, Toast::kTickColour), 0);

    // Shown over the warning without hiding it first, so a warning state left behind would still
    // draw the amber mark here.
    overlay.showToast ("Video (.mp4) copied to clipboard");
    const auto done = shown();
    EXPECT_GE (pixelsNear (done, Toast::kTickColour), 10);
    EXPECT_EQ (pixelsNear (done, Toast::kWarningColour), 0);

    // Kept to be looked at.
    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/record-overlay");
    folder.createDirectory();
    juce::PNGImageFormat png;
    for (const auto& [name, image] : { std::pair { "toast-warning.png", warning }, std::pair { "toast-done.png", done } })
    {
        // juce::FileOutputStream appends to a file that exists, so a picture from an earlier run
        // has to go first.
        folder.getChildFile (name).deleteFile();
        juce::FileOutputStream out (folder.getChildFile (name));
        ASSERT_TRUE (out.openedOk());
        png.writeImageToStream (image, out);
    }
}

// The overlay's owner may call setAnchor again with unchanged values, and that must leave the
// layout alone. The toast is moved by hand to a place layout would not choose, which makes a
// needless layout visible.
TEST_F (RecordOverlayTest, ATopInsetMovesTheToastOnlyWhenItChanges)
{
    RecordOverlay overlay (false);
    overlay.setAnchor (nullptr, { 0, 0, 600, 400 }, 0);
    overlay.showToast ("Saved", 3000);
    EXPECT_EQ (overlay.toast.getY(), 12);

    overlay.toast.setTopLeftPosition (5, 5); // marks whether layout runs again
    // Same area and same inset, so the toast must still be at the marker position.
    overlay.setAnchor (nullptr, { 0, 0, 600, 400 }, 0);
    EXPECT_EQ (overlay.toast.getPosition(), juce::Point<int> (5, 5));
    overlay.setAnchor (nullptr, { 0, 0, 600, 400 }, 36);
    EXPECT_EQ (overlay.toast.getY(), 48) << "focus mode: 36 + 12";
}

// Follows one toast through running out, fading, and being replaced in the middle of the fade. The
// toast's own timer ends its time on show, while the overlay's timer hides the overlay once
// nothing in it is visible.
TEST_F (RecordOverlayTest, AToastShownAgainDuringItsFadeComesBackWithTheNewTextAndTime)
{
    auto window = makeWindow ({ 100, 100, 600, 400 });
    RecordOverlay overlay (false);
    // Added without being made visible: showing the overlay is the job of showToast, which is
    // checked below.
    window->addChildComponent (overlay);
    overlay.setAnchor (window.get(), { 0, 30, 600, 300 }, 0);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 30, 600, 300)) << "plug-in mode takes the area as it is";

    overlay.showToast ("First", 3000);
    EXPECT_TRUE (overlay.isVisible()) << "plug-in mode never waits for the application to be active";
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.toast.getTimerInterval(), 3000);

    // The animator belongs to the desktop and is shared by all components, so the checks ask about
    // this toast in particular.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    overlay.toast.timerCallback(); // time is up
    EXPECT_FALSE (overlay.toast.isVisible());
    EXPECT_FALSE (overlay.toast.isTimerRunning());
    EXPECT_TRUE (animator.isAnimating (&overlay.toast)) << "fades on a proxy while hidden";

    // Showing a toast again has to cancel the running fade and bring back full alpha, or the old
    // fade would go on over the new text.
    overlay.showToast ("Second", 0);
    EXPECT_FALSE (animator.isAnimating (&overlay.toast));
    EXPECT_TRUE (overlay.toast.isVisible());
    EXPECT_FLOAT_EQ (overlay.toast.getAlpha(), 1.0f);
    EXPECT_EQ (overlay.toast.message, "Second");
    EXPECT_EQ (overlay.toast.getTimerInterval(), 1) << "below 1 ms counts as 1 ms";

    // Time runs out with the badge hidden: the overlay hides on its next tick and stops.
    overlay.toast.timerCallback();
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.isTimerRunning());
    window->removeChildComponent (&overlay);
}

// This overlay has neither a parent nor a desktop window, so there is nothing on screen to fade.
// The toast then hides at once and leaves the animator idle.
TEST_F (RecordOverlayTest, AToastNotOnScreenHidesWithoutAnimation)
{
    RecordOverlay overlay (false);
    overlay.setAnchor (nullptr, { 0, 0, 400, 300 }, 0);
    overlay.showToast ("Hidden", 100);
    overlay.toast.timerCallback();
    EXPECT_FALSE (overlay.toast.isVisible());
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (&overlay.toast));
}

// In desktop mode the overlay places itself in screen coordinates from its anchor's position and
// stays hidden while the application is inactive. Its timer has to keep running meanwhile, or
// nothing would show the toast once the application becomes active.
TEST_F (RecordOverlayTest, TheDesktopOverlayFollowsTheAreaAndWaitsForTheApplicationToBeActive)
{
    // Under Xvfb without a window manager no window of ours has had a focus event: the
    // application counts as inactive, which is the path tested here.
    if (juce::Process::isForegroundProcess())
        GTEST_SKIP() << "an earlier test in this process focused a window; ctest runs each test alone";
    auto window = makeWindow ({ 100, 80, 600, 400 });
    juce::Component canvas;
    canvas.setBounds (20, 40, 500, 300);
    window->addAndMakeVisible (canvas);

    RecordOverlay overlay (true);
    ASSERT_TRUE (overlay.isOnDesktop());
    // The mask picks out three style bits and the overlay's window must have them all. The
    // floating button is checked against the same mask in a later test and must lack the 0x4 bit.
    EXPECT_EQ (overlay.getPeer()->getStyleFlags() & 0x406, 0x406);
    EXPECT_TRUE (overlay.isAlwaysOnTop());

    overlay.setAnchor (&canvas, { 10, 10, 200, 100 }, 0);
    // The sum is window position, canvas position inside it, then the area's offset: 100 + 20 + 10
    // = 130 across and 80 + 40 + 10 = 130 down.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (100 + 20 + 10, 80 + 40 + 10, 200, 100));
    overlay.setAnchor (&canvas, { 10, 10, 0, 100 }, 0);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (130, 130, 200, 100)) << "an empty area leaves it where it was";

    overlay.setAnchor (&canvas, { 0, 0, 500, 300 }, 0);
    overlay.showToast ("In the background", 3000);
    EXPECT_TRUE (overlay.toast.isVisible());
    EXPECT_FALSE (overlay.isVisible()) << "nothing on screen while inactive";
    EXPECT_TRUE (overlay.isTimerRunning());

    // One tick by hand while inactive: it must neither show the overlay nor give up waiting.
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (overlay.isTimerRunning()) << "keeps waiting while the toast is within its time";

    window->setTopLeftPosition (300, 200);
    // wake places the overlay again from where the anchor is now: 300 + 20 = 320 and 200 + 40 =
    // 240.
    overlay.wake();
    EXPECT_EQ (overlay.getBounds().getPosition(), juce::Point<int> (320, 240));
}

// The overlay and the controls must notice on their next tick that the anchor component is gone,
// hide, and stop ticking.
TEST_F (RecordOverlayTest, ADeletedAnchorStopsBothTimers)
{
    auto window = makeWindow ({ 100, 80, 600, 400 });
    RecordOverlay overlay (true);
    FloatingControls controls;
    overlay.setAnchor (window.get(), { 0, 0, 600, 400 }, 0);
    controls.setAnchor (window.get(), { 0, 0, 600, 400 });
    // With the badge visible the overlay still has something to show, so a stopped timer below
    // can't be explained by an empty overlay.
    overlay.badge.setVisible (true);
    overlay.wake();
    controls.wake();
    ASSERT_TRUE (overlay.isTimerRunning());
    ASSERT_TRUE (controls.isTimerRunning());
    // Made visible by force, since the application may be inactive here; otherwise the later
    // checks that both are hidden would prove nothing.
    overlay.setVisible (true);
    controls.setVisible (true);

    window.reset();
    overlay.timerCallback();
    controls.timerCallback();
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_FALSE (controls.isTimerRunning());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (controls.isVisible());
    overlay.wake(); // placing without an anchor is skipped
    controls.wake();
}

// Checks the button's window: no peer while hidden, one as soon as it is visible, and a place in
// the top right corner of the area.
TEST_F (RecordOverlayTest, TheFloatingButtonSitsInTheTopRightCornerAndLeaves)
{
    auto window = makeWindow ({ 100, 80, 800, 600 });
    FloatingControls controls;
    EXPECT_EQ (controls.getPeer(), nullptr) << "hidden, it is no desktop window";
    controls.setVisible (true);
    ASSERT_NE (controls.getPeer(), nullptr);
    EXPECT_EQ (controls.getPeer()->getStyleFlags() & 0x406, 0x402);
    int leaves = 0;
    controls.onLeave = [&]
    { ++leaves; };
    controls.setAnchor (window.get(), { 0, 0, 800, 600 });
    // 760 is 800 - 28 - 12, so the 28 pixel button keeps 12 from the right edge and 8 from the
    // top. The window's own position, 100 and 80, is added because the button is placed on the
    // screen.
    EXPECT_EQ (controls.getBounds(), juce::Rectangle<int> (100 + 760, 80 + 8, 28, 28));
    EXPECT_EQ (controls.button.getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    EXPECT_EQ (controls.button.getTooltip(), "Leave focus mode");
    EXPECT_EQ (controls.button.icon, IconTextButton::focus);
    controls.button.onClick();
    EXPECT_EQ (leaves, 1);

    controls.setAnchor (window.get(), { 0, 0, 800, 0 });
    EXPECT_EQ (controls.getX(), 860) << "an empty area leaves it in place";
    controls.onLeave = nullptr;
    // With no onLeave set, a click must do nothing and not call an empty std::function, which
    // would throw.
    controls.button.onClick();
}

TEST_F (RecordOverlayTest, FocusedTheDesktopWindowsShowAndFollowTheApplication)
{
    // The keyboard focus is the display's: another test's window raised beside it takes it away.
    if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs the display to itself: ctest runs it alone as window.record_overlay_focus";

    auto window = makeWindow ({ 100, 80, 600, 400 });
    window->setWantsKeyboardFocus (true);
    // Focus needs a mapped window, which a slow (instrumented) run maps later: asked until it is.
    const auto id = juce::String ((juce::pointer_sized_uint) window->getWindowHandle());
    juce::String refusal;
    // Up to 50 attempts, each after 100 ms of message handling so that the window gets a chance to
    // be mapped in between.
    for (int i = 0; i < 50; ++i)
    {
        pump (100);
        juce::ChildProcess focus;
        ASSERT_TRUE (focus.start (juce::StringArray { "xdotool", "windowfocus", "--sync", id }));
        EXPECT_TRUE (focus.waitForProcessToFinish (5000));
        // The added space keeps refusal non-empty when xdotool fails without printing anything;
        // otherwise such a failure would look like success and end the loop.
        refusal = focus.getExitCode() == 0 ? juce::String() : focus.readAllProcessOutput() + " ";
        if (refusal.isEmpty())
            break;
    }
    EXPECT_EQ (refusal, "");
    // The focus event arrives through the message loop, so up to five more seconds are pumped
    // until the application counts itself as active.
    for (int i = 0; i < 500 && ! juce::Process::isForegroundProcess(); ++i)
        pump (10);
    ASSERT_TRUE (juce::Process::isForegroundProcess());

    RecordOverlay overlay (true);
    FloatingControls controls;
    overlay.setAnchor (window.get(), { 0, 0, 600, 400 }, 0);
    controls.setAnchor (window.get(), { 0, 0, 600, 400 });
    overlay.showToast ("Saved", 3000);
    controls.wake();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (controls.isVisible());

    overlay.toast.setVisible (false); // neither child left: the next tick hides the overlay
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.isTimerRunning());
    controls.timerCallback();
    // The controls have no time limit: they stay up and keep ticking while the application is
    // active, unlike the overlay, which stops once it is empty.
    EXPECT_TRUE (controls.isVisible());
    EXPECT_TRUE (controls.isTimerRunning());
}
} // namespace

namespace
{
/** A drop target standing in for the main window: records what reaches it. */
struct DropRecorder : juce::Component, juce::FileDragAndDropTarget
{
    // The first file decides and must end in .mid, so the tests can offer both files that are
    // taken and files that are not.
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return files.size() > 0 && files[0].endsWith (".mid"); }
    void fileDragEnter (const juce::StringArray&, int x, int y) override { events.add ("enter " + juce::String (x) + "," + juce::String (y)); }
    void fileDragMove (const juce::StringArray&, int x, int y) override { events.add ("move " + juce::String (x) + "," + juce::String (y)); }
    void fileDragExit (const juce::StringArray&) override { events.add ("exit"); }
    void filesDropped (const juce::StringArray& files, int x, int y) override { events.add ("drop " + files.joinIntoString (";") + " " + juce::String (x) + "," + juce::String (y)); }
    // Calls in the order they came, with their coordinates. The tests join them into one string,
    // so a missing, extra or misplaced call shows up in the comparison.
    juce::StringArray events;
};

juce::ComponentPeer::DragInfo dragOf (const char* file, juce::Point<int> position)
{
    juce::ComponentPeer::DragInfo info;
    info.files.add (file);
    info.position = position;
    return info;
}
} // namespace

// A desktop overlay lies above the window as a window of its own, so the system delivers drags to
// it. It has to pass them on to the anchor with coordinates shifted by the area's offset, here 46
// pixels down.
TEST_F (RecordOverlayTest, FilesDraggedOverTheDesktopOverlayReachTheWindowBelow)
{
    auto window = makeWindow ({ 100, 80, 600, 400 });
    DropRecorder editor;
    editor.setBounds (0, 0, 600, 400);
    window->addAndMakeVisible (editor);

    RecordOverlay overlay (true);
    overlay.setAnchor (&editor, { 0, 46, 600, 354 }, 0);
    overlay.showToast ("Loaded first.mid", 3000);
    overlay.setVisible (true); // shown as while the application is active
    auto* peer = overlay.getPeer();
    ASSERT_NE (peer, nullptr);

    // Over the toast and over the bare area alike; positions come out in the window's terms.
    const auto onToast = overlay.toast.getBounds().getCentre();
    const juce::String toastInWindow = juce::String (onToast.x) + "," + juce::String (onToast.y + 46);
    EXPECT_TRUE (peer->handleDragMove (dragOf ("/music/second.mid", onToast)));
    peer->handleDragDrop (dragOf ("/music/second.mid", onToast));
    pump (50); // the framework hands the files over from the message loop
    // The first drag move produces both an enter and a move. The drop produces another move before
    // the files arrive, which is why move appears twice.
    EXPECT_EQ (editor.events.joinIntoString (" | "), "enter " + toastInWindow + " | move " + toastInWindow + " | move " + toastInWindow + " | drop /music/second.mid " + toastInWindow);

    // The pump ran the overlay's tick, which hides it whenever another test's window on the shared
    // display holds the focus: following the application is tested on its own.
    overlay.setVisible (true);
    editor.events.clear();
    // 300 in the overlay is 300 + 46 = 346 in the window.
    EXPECT_TRUE (peer->handleDragMove (dragOf ("/music/third.mid", { 30, 300 })));
    peer->handleDragExit (dragOf ("/music/third.mid", { 30, 300 }));
    EXPECT_EQ (editor.events.joinIntoString (" | "), "enter 30,346 | move 30,346 | exit");

    // Files the window does not take are not taken by the overlay either.
    editor.events.clear();
    // The answer false tells the dragging side that nothing here takes the file, and the window
    // must not even see an enter.
    EXPECT_FALSE (peer->handleDragMove (dragOf ("/notes/readme.txt", { 30, 300 })));
    EXPECT_TRUE (editor.events.isEmpty());
}

// As a child the overlay relies on JUCE finding the component beneath it: it must not claim the
// point for clicks, and must refuse drags so that the search goes on to its parent.
TEST_F (RecordOverlayTest, AsAChildTheOverlayLetsClicksAndDragsThrough)
{
    DropRecorder editor;
    editor.setBounds (0, 0, 600, 400);
    editor.setVisible (true);
    RecordOverlay overlay (false);
    editor.addAndMakeVisible (overlay);
    overlay.setAnchor (&editor, { 0, 46, 600, 354 }, 0);
    overlay.showToast ("Loaded first.mid", 3000);
    EXPECT_EQ (editor.getComponentAt (30, 300), &editor);
    EXPECT_FALSE (overlay.isInterestedInFileDrag ({ "/music/second.mid" }));
}
