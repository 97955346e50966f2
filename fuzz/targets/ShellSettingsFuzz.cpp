// Tonarium.settings as the standalone application reads it at start: the file through its guarded
// reader, then the processor state, the device setup and the window corner read from it. What one
// read keeps is written back and must read back whole, and a second write must change nothing.
#include "../FuzzTarget.h"
#include "app/ShellSettings.h"
#include "app/ShellState.h"
#include "base/SavedFile.h"

#include <cstdlib>

namespace
{
bool sameValues (juce::PropertySet& a, juce::PropertySet&& b)
{
    return a.getAllProperties().getAllKeys() == b.getAllProperties().getAllKeys()
           && a.getAllProperties().getAllValues() == b.getAllProperties().getAllValues();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A folder of its own, empty after each input, removed at exit.
    static const juce::TemporaryFile folder ("shell-settings-fuzz");
    static const bool made = folder.getFile().createDirectory().wasOk();
    juce::ignoreUnused (made);

    const auto file = folder.getFile().getChildFile ("Tonarium.settings");

    if (! file.replaceWithData (data, size))
        std::abort();

    ShellSettings settings (file);
    SavedFile::badCopyOf (file).deleteRecursively(); // where an unreadable input went
    juce::ignoreUnused (ShellState::savedProcessorState (settings), ShellState::savedDevices (settings), ShellState::savedWindowPosition (settings));

    settings.setValue ("fuzzRound", 1);
    if (! settings.saveIfNeeded())
        std::abort();

    ShellSettings first (file);
    if (SavedFile::badCopyOf (file).exists())
        std::abort(); // what the application wrote, it could not read

    first.setValue ("fuzzRound", 2);
    if (! first.saveIfNeeded())
        std::abort();

    if (! sameValues (first, ShellSettings (file)))
        std::abort();

    file.deleteFile();
    return 0;
}
