#pragma once

#include <cstdint>

/** One stretch of a MIDI file with a single tempo and meter: what the metronome needs to follow
    the file. The file player's schedule holds them ascending by start, one per tempo or meter
    change.
*/
struct MeterSegment
{
    float seconds = 0.0f;           // start of the segment in file seconds
    double beat = 0.0;              // start in quarter notes from the start of the file
    float secondsPerQuarter = 0.5f; // tempo within the segment
    double barStartBeat = 0.0;      // quarter notes: the bar line at or before the start
    float quartersPerBar = 4.0f;    // numerator × 4 / denominator
    std::int32_t barIndex = 0;      // 0-based bar that contains the start
    std::uint8_t numerator = 4;     // 1..32
    std::uint8_t denominator = 4;   // 1..32
};
