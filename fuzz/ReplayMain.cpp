// Replays fuzz inputs through a target without libFuzzer: every file in each folder given (or
// each file given), in name order, so a run is the same everywhere. Exits non-zero when a
// folder is missing or empty; a fault in the target crashes the run as it would the fuzzer.

#include "FuzzTarget.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    int replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File given (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i])));
        auto files = given.isDirectory() ? given.findChildFiles (juce::File::findFiles, false) : juce::Array<juce::File> { given };
        files.sort();

        if (files.isEmpty() || ! files[0].existsAsFile())
        {
            std::fprintf (stderr, "replay: no inputs in %s\n", argv[i]);
            return 2;
        }

        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes))
            {
                std::fprintf (stderr, "replay: cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 2;
            }

            LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }

    std::printf ("replay: %d inputs, no fault\n", replayed);

    // JUCE's shutdown clean-up, as an application's would run it: objects a target left to it
    // (the log file's owner among them) are listed in a static array that dies before the leak
    // check, so without this they would be reported as leaked.
    juce::DeletedAtShutdown::deleteAll();
    return replayed > 0 ? 0 : 2;
}
