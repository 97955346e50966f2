#pragma once

#include <atomic>
#include <cstdint>

/** The file player's controls the session keeps: the interface writes them through an edit
    (which counts as a stored change), the audio thread reads them each block. */
struct MidiFileSavedControls
{
    std::atomic<double> tempoScale { 1.0 }; // file seconds per real second, 0.25..2
    std::atomic<bool> loop { false };
    std::atomic<std::uint32_t> trackMute { 0 }; // bit t mutes track t (31 and up share bit 31)
    std::atomic<std::uint32_t> trackSolo { 0 }; // when not 0, only these tracks sound
    std::atomic<bool> muteCh10 { true };        // drops everything on channel 10 (index 9)
    std::atomic<bool> programChanges { false }; // passes the file's program changes on
};
