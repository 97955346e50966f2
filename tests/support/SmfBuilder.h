/*
 * Builds a file in layers: Track calls append a delta time and an event to a byte vector and
 * return the track, so they chain; file() puts the tracks in chunks behind a header, and riff()
 * can wrap the result again. save() writes the bytes to disk for code that reads from a path.
 * Nothing is checked or completed on the way, so a track has an end event only if end() was
 * called.
 */
#pragma once

#include "support/TestPaths.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

/** Builds standard MIDI file bytes by hand, so tests control every byte (running status, odd
    chunks, truncation) instead of trusting a writer. */
namespace Smf
{
// Writes seven bits a byte, highest group first, with the high bit set on all but the last: 480
// splits into 0x60 and 0x03 and comes out as 83 60.
inline void appendVarLen (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Five groups of seven bits hold any 32-bit value.
    std::uint8_t groups[5];
    int n = 0;

    // The test comes last so that zero still yields one byte.
    do
    {
        groups[n++] = (std::uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);

    while (n > 1)
        out.push_back ((std::uint8_t) (groups[--n] | 0x80));

    out.push_back (groups[0]);
}

/** One track's events, each written after its delta time in ticks. */
struct Track
{
    std::vector<std::uint8_t> bytes;

    // The message goes in as given, so leaving out its status byte makes running status.
    Track& raw (std::uint32_t delta, std::initializer_list<std::uint8_t> message)
    {
        appendVarLen (bytes, delta);
        bytes.insert (bytes.end(), message);
        return *this;
    }

    // The channel is 0 to 15, as it is or-ed into the status byte's low four bits.
    Track& on (std::uint32_t delta, int channel, int note, int velocity)
    {
        return raw (delta, { (std::uint8_t) (0x90 | channel), (std::uint8_t) note, (std::uint8_t) velocity });
    }

    Track& off (std::uint32_t delta, int channel, int note)
    {
        return raw (delta, { (std::uint8_t) (0x80 | channel), (std::uint8_t) note, 0 });
    }

    Track& cc (std::uint32_t delta, int channel, int controller, int value)
    {
        return raw (delta, { (std::uint8_t) (0xb0 | channel), (std::uint8_t) controller, (std::uint8_t) value });
    }

    Track& program (std::uint32_t delta, int channel, int number)
    {
        return raw (delta, { (std::uint8_t) (0xc0 | channel), (std::uint8_t) number });
    }

    Track& tempoMicros (std::uint32_t delta, std::uint32_t microsecondsPerQuarter)
    {
        return raw (delta, { 0xff, 0x51, 0x03, (std::uint8_t) (microsecondsPerQuarter >> 16), (std::uint8_t) (microsecondsPerQuarter >> 8), (std::uint8_t) microsecondsPerQuarter });
    }

    // Rounds to the nearest microsecond: 120 bpm gives 500000, stored as 07 a1 20. The event holds
    // three bytes, so tempos below about 3.6 bpm do not fit.
    Track& tempo (std::uint32_t delta, double bpm) { return tempoMicros (delta, (std::uint32_t) (60000000.0 / bpm + 0.5)); }

    // The denominator is a power of two: 6/8 is passed as 6 and 3.
    Track& timeSignature (std::uint32_t delta, int numerator, int denominatorExponent)
    {
        return raw (delta, { 0xff, 0x58, 0x04, (std::uint8_t) numerator, (std::uint8_t) denominatorExponent, 24, 8 });
    }

    // Writes its bytes without raw(), whose initializer list cannot take a text of run-time
    // length.
    Track& name (std::uint32_t delta, const char* text)
    {
        appendVarLen (bytes, delta);
        const auto length = (std::uint32_t) std::strlen (text);
        bytes.push_back (0xff);
        bytes.push_back (0x03);
        appendVarLen (bytes, length);
        bytes.insert (bytes.end(), text, text + length);
        return *this;
    }

    Track& end (std::uint32_t delta = 0) { return raw (delta, { 0xff, 0x2f, 0x00 }); }
};

// Reads exactly four characters of id.
inline void appendChunk (juce::MemoryOutputStream& out, const char* id, const std::vector<std::uint8_t>& data)
{
    out.write (id, 4);
    out.writeIntBigEndian ((int) data.size());
    out.write (data.data(), data.size());
}

/** A whole file: header and one track chunk per track. */
inline juce::MemoryBlock file (int format, int division, const std::vector<Track>& tracks)
{
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian ((short) format);
    out.writeShortBigEndian ((short) tracks.size());
    out.writeShortBigEndian ((short) division);

    for (const auto& t : tracks)
        appendChunk (out, "MTrk", t.bytes);

    return out.getMemoryBlock();
}

/** The same file inside a RIFF "RMID" container. */
inline juce::MemoryBlock riff (const juce::MemoryBlock& smf)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // RIFF sizes are little-endian, unlike those in the MIDI chunks; the 12 covers "RMID", "data"
    // and the inner size.
    out.writeInt ((int) smf.getSize() + 12);
    out.write ("RMID", 4);
    out.write ("data", 4);
    out.writeInt ((int) smf.getSize());
    out.write (smf.getData(), smf.getSize());
    return out.getMemoryBlock();
}

inline juce::File save (const juce::MemoryBlock& bytes, const juce::String& fileName)
{
    // A new folder for each call keeps equal file names apart.
    auto f = TestPaths::freshFolder ("midi").getChildFile (fileName);
    f.replaceWithData (bytes.getData(), bytes.getSize());
    return f;
}
} // namespace Smf
