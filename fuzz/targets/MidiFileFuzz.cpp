// A dropped or saved MIDI file.
#include "../FuzzTarget.h"
#include "engine/midifile/MidiFileReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The block copies exactly the input's bytes, so the reader is handed an empty block for empty
    // input.
    const juce::MemoryBlock bytes (data, size);
    const auto result = MidiFileReader::read (bytes, "fuzz.mid");
    juce::ignoreUnused (result);
    return 0;
}
