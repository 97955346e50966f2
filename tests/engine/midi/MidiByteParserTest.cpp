/*
 * Feeds raw MIDI bytes to MidiByteParser and checks which messages come out of its callback. The
 * two parse helpers turn each message into a hex string, so a table row can state input and output
 * side by side. One of them takes a parser from the caller, so that running status and half-read
 * messages carry over between calls; the other builds a new parser, so that no state does. The
 * last test replaces fixed expectations with rules that every message must meet, whatever bytes
 * went in.
 */
#include "engine/midi/MidiByteParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// toHexString puts a space between bytes and writes lower case, so note 60 at velocity 100 reads
// "90 3c 64". The expected strings must use that form.
juce::String hex (const juce::MidiMessage& m)
{
    return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
}

juce::StringArray parse (MidiByteParser& parser, const std::vector<uint8_t>& bytes)
{
    juce::StringArray out;
    // The callback writes to a local by reference and the list is returned straight after feed, so
    // a message counts only if feed hands it over before it returns.
    parser.feed (bytes.data(), bytes.size(), [&out] (const juce::MidiMessage& m)
                 { out.add (hex (m)); });
    return out;
}

juce::StringArray parse (const std::vector<uint8_t>& bytes)
{
    MidiByteParser parser;
    return parse (parser, bytes);
}
} // namespace

TEST (MidiByteParser, ParsesOrSkipsEachKindOfInput)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        juce::StringArray expected;
    };

    // One data byte more than the limit, so the message is too long whether or not the limit
    // counts the 0xf0 and 0xf7 around it. The note-on behind it shows that parsing picks up again
    // after the drop.
    const std::vector<uint8_t> longSysEx = []
    {
        std::vector<uint8_t> b { 0xf0 };
        b.insert (b.end(), MidiByteParser::kMaxSysExBytes + 1, 0x11);
        b.push_back (0xf7);
        b.insert (b.end(), { 0x90, 0x3c, 0x40 });
        return b;
    }();

    // Running status lets data bytes reuse the last channel status: 0x90, 60, 100, 64, 100 is two
    // note-ons. A velocity of 0 comes out as sent, "90 43 00", not turned into a 0x80 message. In
    // the 0xf3 row the 4 completes that message, and 5 and 6 are dropped because no running status
    // is left for them.
    const Case cases[] {
        { "a chord", { 0x90, 60, 100, 0x90, 64, 100, 0x90, 67, 100 }, { "90 3c 64", "90 40 64", "90 43 64" } },
        { "running status", { 0x90, 60, 100, 64, 100, 67, 0 }, { "90 3c 64", "90 40 64", "90 43 00" } },
        { "one data byte messages", { 0xc2, 5, 6, 0xd0, 0x40 }, { "c2 05", "c2 06", "d0 40" } },
        { "data before any status", { 60, 100, 0x80, 60, 0 }, { "80 3c 00" } },
        { "partial message cut by a status", { 0x90, 60, 0xb0, 64, 127 }, { "b0 40 7f" } },
        { "real-time inside a message", { 0x90, 60, 0xf8, 100 }, { "f8", "90 3c 64" } },
        { "undefined real-time skipped", { 0xf9, 0xfd, 0xfe }, { "fe" } },
        { "sysex", { 0xf0, 0x7e, 0x01, 0xf7, 0x90, 1, 2 }, { "f0 7e 01 f7", "90 01 02" } },
        { "sysex cut by a status is dropped", { 0xf0, 0x7e, 0x01, 0x90, 1, 2 }, { "90 01 02" } },
        { "stray end of sysex", { 0xf7, 0x90, 1, 2 }, { "90 01 02" } },
        { "system common clears running status", { 0x90, 1, 2, 0xf3, 4, 5, 6 }, { "90 01 02", "f3 04" } },
        { "undefined system common", { 0xf4, 1, 2, 0xf6 }, { "f6" } },
        { "song position", { 0xf2, 0x10, 0x20 }, { "f2 10 20" } },
        { "real-time keeps running status", { 0x90, 1, 2, 0xf8, 3, 4 }, { "90 01 02", "f8", "90 03 04" } },
        { "over-long sysex dropped whole", longSysEx, { "90 3c 40" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (parse (c.bytes), c.expected);
    }
}

TEST (MidiByteParser, AMessageSplitOverReadsIsJoined)
{
    MidiByteParser parser;
    EXPECT_TRUE (parse (parser, { 0x90 }).isEmpty());
    EXPECT_TRUE (parse (parser, { 60 }).isEmpty());
    // The 100 completes the note begun by the two calls before. The 64 then opens a second note
    // under the same running status, and the next call's 100 completes it.
    EXPECT_EQ (parse (parser, { 100, 64 }), juce::StringArray ("90 3c 64"));
    EXPECT_EQ (parse (parser, { 100 }), juce::StringArray ("90 40 64"));

    parser.reset();
    // Without the reset these two bytes would give "90 43 64" under the 0x90 fed earlier.
    EXPECT_TRUE (parse (parser, { 67, 100 }).isEmpty()) << "reset forgets the running status";
}

TEST (MidiByteParser, MutatedStreamsGiveOnlyWellFormedMessages)
{
    // Valid stream to start from: notes with running status, a sysex, a controller, a real-time
    // byte, a pitch bend and a program change, so edits strike each of these forms.
    const std::vector<uint8_t> seed { 0x90, 60, 100, 64, 100, 0xf0, 1, 2, 3, 0xf7, 0xb0, 64, 127, 0xf8, 0xe0, 0, 64, 0xc0, 3 };
    juce::Random random (4242);

    for (int round = 0; round < 3000; ++round)
    {
        auto bytes = seed;
        const int edits = 1 + random.nextInt (10);
        for (int e = 0; e < edits; ++e)
        {
            // The range includes the end position, so an insert can append. The + 1 also keeps the
            // argument of nextInt above zero once the edits have emptied the vector.
            const auto at = (size_t) random.nextInt ((int) bytes.size() + 1);
            switch (random.nextInt (4))
            {
                case 0:
                    if (at < bytes.size())
                        bytes[at] = (uint8_t) random.nextInt (256);
                    break;
                case 1:
                    if (at < bytes.size())
                        bytes.erase (bytes.begin() + (std::ptrdiff_t) at);
                    break;
                case 2:
                    bytes.insert (bytes.begin() + (std::ptrdiff_t) at, (uint8_t) random.nextInt (256));
                    break;
                default:
                    // Cuts the stream at a random place, often in the middle of a message. The
                    // position is at most the size, so this does not grow the vector.
                    bytes.resize (at);
                    break;
            }
        }

        MidiByteParser parser;
        // Fed in random slices, as reads of a pipe arrive.
        size_t pos = 0;
        while (pos < bytes.size())
        {
            const auto n = juce::jmin (bytes.size() - pos, (size_t) (1 + random.nextInt (5)));
            parser.feed (bytes.data() + pos, n, [&] (const juce::MidiMessage& m)
                         {
                             const auto* raw = m.getRawData();
                             const auto size = m.getRawDataSize();
                             // ASSERT macros return from the enclosing function, here the lambda,
                             // so a failure ends the checks of this message while the feeding goes
                             // on.
                             ASSERT_GE (size, 1);
                             ASSERT_TRUE ((raw[0] & 0x80) != 0) << "every message starts with a status";
                             if (m.isSysEx())
                             {
                                 ASSERT_EQ (raw[size - 1], 0xf7);
                                 for (int i = 1; i < size - 1; ++i)
                                     ASSERT_LT (raw[i], 0x80);
                             }
                             else
                             {
                                 // The status byte alone fixes the length: 3 for 0x90, 2 for 0xc0,
                                 // 1 for 0xf8. A message cut short by an edit must therefore not
                                 // come out.
                                 ASSERT_EQ (size, juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]));
                                 for (int i = 1; i < size; ++i)
                                     ASSERT_LT (raw[i], 0x80) << "data bytes stay below 0x80";
                             } });
            pos += n;
        }
    }
}
