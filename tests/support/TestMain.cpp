// The main of every test executable.
//
// - HOME and the XDG_* folders point at a fresh temporary folder, so no test touches the real
//   home; it is removed at exit.
// - JUCE's message manager lives for the whole run.
// - JUCE installs its forgiving X error handler only inside an application; without it the first
//   window on an Xvfb with no window manager aborts in Xlib. Setting createInstance (never
//   called) makes JUCE treat the test process as one.
// - TestProgramSetup::beforeTests runs before any test: the program's own registrations.
// - libX11 stays mapped to the end (X11Library::keepLoaded), so the sanitizers can read the
//   frames of what it still holds when JUCE closes it.

#include "platform/X11Library.h"
#include "support/TemporaryFolder.h"
#include "support/TestProgramSetup.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

std::string makeTemporaryHome()
{
    const auto pattern = makeTemporaryFolder ("tonarium-test-");
    if (pattern.empty())
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }

    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv ("XDG_STATE_HOME", (pattern + "/.local/state").c_str(), 1);
    setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    // No test reaches a PipeWire daemon of the machine's; a test that wants one starts its own.
    setenv ("PIPEWIRE_RUNTIME_DIR", pattern.c_str(), 1);
    unsetenv ("PIPEWIRE_REMOTE");
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };

    X11Library::keepLoaded();
    const auto home = makeTemporaryHome();
    TestProgramSetup::beforeTests();

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment()); // gtest owns it
    const int result = RUN_ALL_TESTS();

    juce::File (home).deleteRecursively();
    return result;
}
