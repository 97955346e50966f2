// The test moves a window through Xlib directly, behind JUCE's back. Xlib's macros clash with the
// test framework's names, so the framework comes first.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ShellSettings.h"
#include "app/ShellState.h"
#include "platform/X11EventWake.h"
#include "support/BareProcessor.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

namespace
{
/** A processor that only keeps the state it is given and hands it back. */
class StateProcessor final : public BareProcessor
{
public:
    StateProcessor()
        : BareProcessor ("State")
    {
    }

    juce::MemoryBlock state;
    int restores = 0;

    void getStateInformation (juce::MemoryBlock& destination) override { destination = state; }
    void setStateInformation (const void* data, int size) override
    {
        state.replaceAll (data, (size_t) size);
        ++restores;
    }
};

/** The settings file an earlier release of the application wrote (its window moved, the
    metronome at 97 bpm, JACK chosen), copied where a test may change it. */
juce::File earlierReleasesFile()
{
    const auto copy = TestPaths::freshFolder ("earlier").getChildFile ("Tonarium.settings");
    TestPaths::sourceFolder().getChildFile ("tests/app/fixtures/Tonarium.settings").copyFileTo (copy);
    return copy;
}
} // namespace

TEST (ShellState, TheSettingsFileStaysWhereEarlierReleasesKeptIt)
{
    const auto file = ShellState::settingsFile();
    EXPECT_EQ (file, juce::File ("~/.config").getChildFile ("Tonarium.settings"));
}

TEST (ShellState, AFileAnEarlierReleaseWroteLoadsWhole)
{
    ShellSettings settings (earlierReleasesFile());

    StateProcessor processor;
    ASSERT_TRUE (ShellState::restoreProcessor (settings, processor));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (processor.state.getData(), (int) processor.state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("metroBpm"), "97.0");
    EXPECT_EQ (xml->getStringAttribute ("internalInstrument"), "cp80");

    const auto devices = ShellState::savedDevices (settings);
    ASSERT_NE (devices, nullptr);
    EXPECT_TRUE (devices->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (devices->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (devices->getStringAttribute ("audioOutputDeviceName"), "system");

    EXPECT_EQ (ShellState::savedWindowPosition (settings), std::make_optional (juce::Point<int> { 240, 130 }));
}

TEST (ShellState, SavingWhatWasLoadedWritesTheSameKeysAndValues)
{
    const auto file = earlierReleasesFile();
    ShellSettings before (file);
    const auto keysBefore = before.getAllProperties().getAllKeys();
    const auto valuesBefore = before.getAllProperties().getAllValues();

    {
        ShellSettings settings (file);
        StateProcessor processor;
        ASSERT_TRUE (ShellState::restoreProcessor (settings, processor));
        ShellState::saveProcessor (settings, processor);
        ShellState::saveWindowPosition (settings, *ShellState::savedWindowPosition (settings));
        settings.setValue ("changed", true);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    ShellSettings after (file);
    after.removeValue ("changed");
    EXPECT_EQ (after.getAllProperties().getAllKeys(), keysBefore);
    EXPECT_EQ (after.getAllProperties().getAllValues(), valuesBefore);
}

TEST (ShellState, AbsentOrDamagedProcessorStateLeavesTheProcessorAlone)
{
    // Counts the text cannot hold would have the decoder allocate them (or fail to) first.
    for (const juce::String value : { "", "not base64 at all", "0.", "-5.AAAAAAAA", "+5.AAAAAAAA", "7.AAAAAAAA", "2147483647.AAAA", "99999999999999999999.AAAA" })
    {
        juce::PropertySet settings;
        if (value.isNotEmpty())
            settings.setValue (ShellState::Keys::processorState, value);

        StateProcessor processor;
        EXPECT_FALSE (ShellState::restoreProcessor (settings, processor)) << value;
        EXPECT_EQ (processor.restores, 0) << value;
    }
}

TEST (ShellState, DeviceStateCarriesTheInputMuteFlagThrough)
{
    juce::AudioDeviceManager devices;

    for (const bool stored : { false, true })
    {
        juce::PropertySet settings;
        settings.setValue (ShellState::Keys::muteInput, stored);
        ShellState::saveDevices (settings, devices);
        EXPECT_EQ (settings.getBoolValue (ShellState::Keys::muteInput, ! stored), stored);
    }

    juce::PropertySet fresh;
    ShellState::saveDevices (fresh, devices);
    EXPECT_TRUE (fresh.getBoolValue (ShellState::Keys::muteInput, false));
}

TEST (ShellState, AWindowOpensAtItsSavedCornerMovedOntoItsDisplay)
{
    const juce::Rectangle<int> display { 0, 0, 1600, 1000 };
    const juce::Rectangle<int> second { 1600, 0, 1280, 1024 };
    const juce::Point<int> size { 1200, 800 };

    struct Case
    {
        std::optional<juce::Point<int>> saved;
        juce::Rectangle<int> holding;
        juce::Point<int> expected;
    };
    const Case cases[] = {
        { std::nullopt, display, { 200, 100 } }, // first start: centred on the main display
        { juce::Point<int> { 240, 130 }, display, { 240, 130 } },
        { juce::Point<int> { 900, 700 }, display, { 400, 200 } }, // past the right and bottom edges
        { juce::Point<int> { -300, -50 }, display, { 0, 0 } },    // past the left and top edges
        { juce::Point<int> { 1650, 20 }, second, { 1650, 20 } },  // on the second display
        { juce::Point<int> { 2900, 20 }, second, { 1680, 20 } },
    };

    for (const auto& c : cases)
    {
        const auto placed = ShellState::windowPlacement (size, c.saved, c.holding, display);
        EXPECT_EQ (placed.getPosition(), c.expected) << (c.saved ? c.saved->toString() : "none");
        EXPECT_EQ (placed.getWidth(), size.x);
        EXPECT_EQ (placed.getHeight(), size.y);
    }

    // A window larger than its display keeps its top-left corner on it.
    EXPECT_EQ (ShellState::windowPlacement ({ 2000, 1200 }, juce::Point<int> { 50, 60 }, display, display).getPosition(),
               (juce::Point<int> { 0, 0 }));
}

// A quit taken before JUCE has read the window's last move (a SIGINT acts before events that
// wait) still saves the corner the user left the window at.
TEST (ShellState, TheSavedCornerIsWhereTheWindowStandsNotWhereJuceLastSawIt)
{
    // JUCE puts a window back where it thinks the window is when it first paints it: the move
    // behind its back must come after that, as a user's would.
    struct Window : juce::Component
    {
        void paint (juce::Graphics&) override { painted = true; }
        bool painted = false;
    } window;
    window.setBounds (240, 130, 160, 120);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.painted && window.getPeer()->getBounds() == window.getBounds(); },
                                    30000));
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xMoveResizeWindow (display, (::Window) window.getPeer()->getNativeHandle(), 300, 200, 160, 120);
        x.xSync (display, False);
    }
    ASSERT_EQ (window.getPosition(), juce::Point<int> (240, 130)) << "JUCE read the move: the test shows nothing";

    juce::PropertySet settings;
    ShellState::saveWindowPosition (settings, window);
    EXPECT_EQ (ShellState::savedWindowPosition (settings), juce::Point<int> (300, 200));

    // JUCE reckons the same corner once it reads the move (the sync left it in Xlib's queue: the
    // loop is woken for it).
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        X11EventWake::wake();
                                        return window.getPosition() == juce::Point<int> (300, 200); },
                                    30000));

    // Off the desktop there is no X window to ask: the component's corner.
    window.removeFromDesktop();
    ShellState::saveWindowPosition (settings, window);
    EXPECT_EQ (ShellState::savedWindowPosition (settings), window.getPosition());
}
