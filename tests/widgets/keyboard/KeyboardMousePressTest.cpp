// A real pointer press on a keyboard in a desktop window, driven through the X server with
// xdotool, so the whole road (X event, JUCE's peer, the base's mouse play, the lit-key model and
// the repaint) is exercised. The screenshot stays in test-output/keyboard/ for a person to see.
// Another window mapped over this one would take the press, so it runs only where ctest runs it
// alone on the display.

#include "KeyboardTestSupport.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    const auto text = process.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs = 3000)
{
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 10)
        pump (10);
    return done();
}

TEST (KeyboardMousePress, ARealPressLightsTheKeyAndPlaysItsNote)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty() || ! juce::File ("/usr/bin/xdotool").existsAsFile()
        || ! juce::File ("/usr/bin/import").existsAsFile())
        GTEST_SKIP() << "needs a display, xdotool and ImageMagick's import";
    if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs the display to itself: ctest runs it alone as widgets.real_pointer_press";

    juce::MidiKeyboardState state;
    juce::Component window;
    RecordingKeyboard keyboard { state };
    keyboard.tick.startTimer (HarmoKeyboardComponent::kTickMs); // it refreshes itself, as in the application
    keyboard.layOut (20.0f, 120);
    window.setBounds (100, 100, keyboard.getWidth(), keyboard.getHeight());
    window.addAndMakeVisible (keyboard);
    window.setOpaque (true);
    window.addToDesktop (0);
    window.setVisible (true);
    pump (300);

    const auto key = keyboard.keyRectangle (64).toNearestInt();
    const auto pressAt = keyboard.localPointToGlobal (juce::Point<int> (key.getCentreX(), key.getBottom() - 15));
    ASSERT_TRUE (run ({ "xdotool", "mousemove", "--sync", juce::String (pressAt.x), juce::String (pressAt.y) }));
    ASSERT_TRUE (run ({ "xdotool", "mousedown", "1" }));

    EXPECT_TRUE (pumpUntil ([&]
                            { return state.isNoteOn (1, 64); }))
        << "the press plays E4 into the shared state";
    EXPECT_TRUE (pumpUntil ([&]
                            { return HarmoKeyboardComponent::findLit (keyboard.lastLit, 64) != nullptr; }))
        << "and lights it";
    EXPECT_EQ (keyboard.hoverNote, 64);

    // The repaint reaches the screen a frame or more later (several under a sanitizer): grab the
    // screen until the key shows lit, or the wait runs out and the last grab is judged.
    const auto screen = window.getScreenBounds();
    const auto shot = TestPaths::buildFolder().getChildFile ("test-output/keyboard/mouse-press.png");
    shot.getParentDirectory().createDirectory();
    const auto geometry = juce::String (screen.getWidth()) + "x" + juce::String (screen.getHeight()) + "+" + juce::String (screen.getX()) + "+" + juce::String (screen.getY());
    const auto pressedAt = juce::Point<int> (key.getCentreX(), key.getBottom() - 15);
    juce::String importOutput;
    juce::Image image;
    bool grabbed = false;
    for (int waited = 0; waited < 3000; waited += 100)
    {
        pump (100);
        shot.deleteFile();
        grabbed = run ({ "/usr/bin/import", "-window", "root", "-crop", geometry, "+repage", shot.getFullPathName() }, &importOutput);
        image = grabbed ? juce::ImageFileFormat::loadFrom (shot) : juce::Image();
        if (image.isValid() && image.getPixelAt (pressedAt.x, pressedAt.y).getGreen() < 160)
            break;
    }

    ASSERT_TRUE (run ({ "xdotool", "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! state.isNoteOn (1, 64); }))
        << "releasing ends the note";

    ASSERT_TRUE (grabbed) << importOutput;
    ASSERT_TRUE (image.isValid());
    const auto pressed = image.getPixelAt (pressedAt.x, pressedAt.y);
    const auto idleKey = keyboard.keyRectangle (76).toNearestInt(); // far beyond any halo of E4
    const auto idle = image.getPixelAt (idleKey.getCentreX(), idleKey.getBottom() - 15);
    // The pressed key carries the accent (FF5B5B at 0xBB over its face); its neighbour stays light.
    EXPECT_GT (pressed.getRed(), 200) << pressed.toDisplayString (true);
    EXPECT_LT (pressed.getGreen(), 160) << pressed.toDisplayString (true);
    EXPECT_GT (idle.getGreen(), 200) << idle.toDisplayString (true);
}
} // namespace
