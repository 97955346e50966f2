// Reads a MIDI file with the engine's reader and prints what it found, one fact a line:
//   tempo <bpm> meter <numerator>/<denominator>
//   note <number> channel <1-16> start <s> end <s> velocity <1-127>
// in the order of the note-ons. Exits 1 with the reader's error text when it refuses the file.
//   tonarium_midi_notes <file.mid>

#include "engine/midifile/MidiFileReader.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tonarium_midi_notes <file.mid>\n";
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto result = MidiFileReader::read (file);
    if (result.schedule == nullptr)
    {
        std::cerr << "tonarium_midi_notes: " << result.error << "\n";
        return 1;
    }

    const auto& schedule = *result.schedule;
    std::cout << "tempo " << juce::String (schedule.startBpm, 2) << " meter " << schedule.meterNumerator << "/" << schedule.meterDenominator << "\n";
    for (const auto& span : schedule.noteSpans)
        std::cout << "note " << (int) span.note << " channel " << (int) span.channel + 1 << " start " << juce::String (span.start, 3)
                  << " end " << juce::String (span.end, 3) << " velocity " << (int) span.velocity << "\n";
    return 0;
}
