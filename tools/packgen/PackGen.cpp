// Writes the built-in instrument packs: synthesised multi-sampled WAVs and their .sfz files.
//
//     tonarium_packgen <instruments folder>

#include "PackWriter.h"

#include <iostream>

// Turns the one argument into a folder, has writeAllPacks fill it and prints a line for each pack
// written, then the total time. The exit code is 2 for a wrong argument count, 1 when a pack could
// not be written and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tonarium_packgen <instruments folder>\n";
        return 2;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const juce::File instruments (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    juce::String failed;
    const auto written = packgen::writeAllPacks (
        instruments, [] (const packgen::PackReport& pack)
        { std::cout << "packgen: " << pack.title << ", " << juce::File::descriptionOfSizeInBytes (pack.bytes) << "\n"; },
        failed);
    // Work stops at the first pack that fails; those reported before it stay on disk.
    if (! written)
    {
        std::cerr << "packgen: cannot write " << failed << " below " << instruments.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "packgen: done in " << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 2)
              << " s\n";
    return 0;
}
