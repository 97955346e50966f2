// One read of a MIDI file in a fresh process: the first read after a drop, with memory the
// process has never touched. Google Benchmark repeats a read in one process, where the allocator
// hands back warm pages, so this figure needs a process per read.
//   tonarium_cold_midi_read --write <events> <file.mid>   writes the dense bench file
//   tonarium_cold_midi_read <file.mid>                    reads it once, prints the figures
// tools/bench-cold-read.sh runs the second form in fresh processes and reports the medians. On a
// loaded machine the wall-clock rate counts time spent waiting for the core; the rate per CPU
// second (user and system, so page faults included) does not.

#include "DenseMidiFile.h"
#include "engine/midifile/MidiFileReader.h"

#include <sys/resource.h>

#include <chrono>
#include <iostream>

namespace
{
rusage usageNow()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage;
}

/** User and system time together: page faults are paid in the kernel. */
double cpuSeconds (const rusage& u)
{
    const auto seconds = [] (const timeval& t)
    { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds (u.ru_utime) + seconds (u.ru_stime);
}
} // namespace

int main (int argc, char* argv[])
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (argc == 4 && juce::String (argv[1]) == "--write")
    {
        const auto bytes = denseMidiFile (juce::String (argv[2]).getIntValue());
        return cwd.getChildFile (argv[3]).replaceWithData (bytes.getData(), bytes.getSize()) ? 0 : 1;
    }

    if (argc != 2)
    {
        std::cerr << "usage: tonarium_cold_midi_read [--write <events>] <file.mid>\n";
        return 2;
    }

    juce::MemoryBlock bytes;
    if (! cwd.getChildFile (argv[1]).loadFileAsData (bytes))
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    const auto before = usageNow();
    const auto start = std::chrono::steady_clock::now();
    const auto result = MidiFileReader::read (bytes, "cold.mid");
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto after = usageNow();

    if (result.schedule == nullptr)
    {
        std::cerr << result.error << "\n";
        return 1;
    }

    const auto events = (double) result.schedule->events.size();
    const auto cpu = cpuSeconds (after) - cpuSeconds (before);
    std::cout << "events " << (long) events << " ms " << seconds * 1000.0 << " Mevents/s " << events / seconds / 1.0e6
              << " faults " << after.ru_minflt - before.ru_minflt << " cpu-ms " << cpu * 1000.0
              << " Mevents/cpu-s " << events / cpu / 1.0e6 << "\n";
    return 0;
}
