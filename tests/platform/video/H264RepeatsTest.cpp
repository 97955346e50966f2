/*
 * Builds tiny H.264 streams bit by bit and feeds them to H264Repeats, to check which streams it
 * accepts and how it numbers repeats and the encoder's own frames. Syntax collects header bits and
 * turns them into NAL units; sps, slice and join assemble parameter sets and frames from it. The
 * result is read back by frameNumbersOf, which shares no code with the class under test, so an
 * error in one is not hidden by the other. A successful start comes before the calls to repeat and
 * renumber, and both draw on one running count.
 */
#include "platform/video/H264Repeats.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <optional>

namespace
{
/** Writes the syntax of H.264 headers, so a test can make the streams it needs. */
class Syntax
{
public:
    // Appends the low n bits of value, highest first; higher bits are dropped, and n of 0 appends
    // nothing.
    Syntax& u (int n, uint32_t value)
    {
        for (int k = n - 1; k >= 0; --k)
            bits.push_back ((value >> k) & 1u);
        return *this;
    }
    // Exp-Golomb code: value + 1 in binary, preceded by one zero for each bit after its first. For
    // 5, coded is 6 (110), length is 2 and the bits are 00110; 0 gives a single 1.
    Syntax& ue (uint32_t value)
    {
        // 64 bits wide, so that adding 1 to the largest uint32_t does not wrap to 0.
        const auto coded = (uint64_t) value + 1;
        int length = 0;
        while ((coded >> (length + 1)) != 0)
            ++length;
        u (length, 0);
        for (int k = length; k >= 0; --k)
            bits.push_back ((coded >> k) & 1u);
        return *this;
    }

    /** The NAL unit with this header byte, trailing bits and emulation prevention added. */
    std::vector<uint8_t> nal (uint8_t header) const
    {
        auto all = bits;
        // The stop bit goes in even when the bits already fill whole bytes, so the last payload
        // byte is never zero.
        all.push_back (1);
        while (all.size() % 8 != 0)
            all.push_back (0);
        std::vector<uint8_t> payload;
        for (size_t i = 0; i < all.size(); i += 8)
        {
            uint8_t byte = 0;
            for (size_t k = 0; k < 8; ++k)
                byte = (uint8_t) ((byte << 1) | all[i + k]);
            payload.push_back (byte);
        }
        std::vector<uint8_t> out { 0, 0, 0, 1, header };
        int zeros = 0;
        for (const auto b : payload)
        {
            // After two zero bytes a byte of 0 to 3 could pass for a start code or an escape. The
            // count restarts after the inserted 3, so five zeros come out as 00 00 03 00 00 03 00.
            if (zeros >= 2 && b <= 3)
            {
                out.push_back (3);
                zeros = 0;
            }
            out.push_back (b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<uint8_t> bits;
};

// The defaults describe a stream that start accepts, and each refused case changes what it needs
// to. The cases fill the fields by position, so their order matters.
struct Sequence
{
    int profile = 66;
    bool scalingLists = false;
    // The frame number is this plus 4 bits wide; slices meant to match must be written with the
    // same width.
    uint32_t log2MaxFrameNumMinus4 = 0;
    uint32_t pictureOrder = 2;
    uint32_t references = 1;
    uint32_t framesOnly = 1;
};

std::vector<uint8_t> sps (const Sequence& q)
{
    Syntax s;
    s.u (8, (uint32_t) q.profile).u (16, 0).ue (0);
    if (q.profile == 100)
        s.ue (1).ue (0).ue (0).u (1, 0).u (1, q.scalingLists ? 1 : 0);
    s.ue (q.log2MaxFrameNumMinus4).ue (q.pictureOrder);
    if (q.pictureOrder == 0)
        s.ue (0);
    // The picture is 4 by 3 macroblocks, as both sizes are coded less one; that makes 12, and
    // kSkip's second slice starts at number 6, halfway.
    s.ue (q.references).u (1, 0).ue (3).ue (2).u (1, q.framesOnly);
    return s.nal (0x67);
}

/** A slice of a frame: its frame number in bits wide, then a payload of the caller's. */
std::vector<uint8_t> slice (bool idr, int referenceIdc, uint32_t frameNum, int bits, uint32_t firstMacroblock = 0, std::vector<uint8_t> payloadBytes = { 0x9a, 0x40 })
{
    Syntax s;
    s.ue (firstMacroblock).ue (idr ? 7 : 5).ue (0).u (bits, frameNum);
    for (const auto b : payloadBytes)
        s.u (8, b);
    // Reference idc 2 without IDR gives 0x41, and 3 with IDR gives 0x65.
    return s.nal ((uint8_t) ((referenceIdc << 5) | (idr ? 5 : 1)));
}

std::vector<uint8_t> join (std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

/** The frame number of every slice of an Annex B frame, read with the test's own reading. */
std::vector<uint32_t> frameNumbersOf (const std::vector<uint8_t>& frame, int bits)
{
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i + 3 < frame.size(); ++i)
    {
        if (! (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1))
            continue;
        const auto type = frame[i + 3] & 0x1f;
        if (type != 1 && type != 5)
            continue;
        std::vector<int> payload;
        int zeros = 0;
        // The unit ends at the next start code or the end of the frame. A zero left over from a
        // four-byte start code is harmless, since only the leading header bits are read.
        for (size_t k = i + 4; k < frame.size() && ! (k + 2 < frame.size() && frame[k] == 0 && frame[k + 1] == 0 && frame[k + 2] == 1); ++k)
        {
            if (zeros >= 2 && frame[k] == 3)
            {
                zeros = 0;
                continue;
            }
            for (int b = 7; b >= 0; --b)
                payload.push_back ((frame[k] >> b) & 1);
            zeros = frame[k] == 0 ? zeros + 1 : 0;
        }
        size_t at = 0;
        const auto skipUe = [&]
        {
            // Counts the zeros up to and including the 1, then skips as many bits again: 00110
            // moves on by 3 and then 2.
            int z = 0;
            while (payload.at (at++) == 0)
                ++z;
            at += (size_t) z;
        };
        // First macroblock, slice type and parameter set id come before the frame number.
        skipUe();
        skipUe();
        skipUe();
        uint32_t value = 0;
        // The at() call throws when the unit is too short, so a truncated slice fails the test
        // instead of yielding a number.
        for (int b = 0; b < bits; ++b)
            value = (value << 1) | (uint32_t) payload.at (at++);
        numbers.push_back (value);
    }
    return numbers;
}

const auto kSkip = join ({ slice (false, 2, 1, 4, 0), slice (false, 2, 1, 4, 6) }); // two slices

} // namespace

TEST (H264Repeats, StartsOnlyOnStreamsItCanRenumber)
{
    struct Case
    {
        const char* name;
        Sequence sequence;
        bool starts;
    };
    // With sixteen-bit numbers kSkip, written with four, still has enough bits: its payload's 16
    // supply the other twelve.
    const Case cases[] {
        { "baseline, order from frame numbers, one reference", {}, true },
        { "high profile without scaling lists", { 100 }, true },
        { "sixteen-bit frame numbers", { 66, false, 12 }, true },
        { "scaling lists to skip over", { 100, true }, false },
        { "picture order counted apart", { 66, false, 0, 0 }, false },
        { "two reference frames", { 66, false, 0, 2, 2 }, false },
        { "fields", { 66, false, 0, 2, 1, 0 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sets = sps (c.sequence);
        H264Repeats repeats;
        EXPECT_EQ (repeats.start (sets.data(), sets.size(), kSkip.data(), kSkip.size()), c.starts);
        EXPECT_EQ (repeats.started(), c.starts);
    }

    const auto sets = sps ({});
    const auto twoSequences = join ({ sets, sets });
    const auto idrAsRepeat = slice (true, 3, 0, 4);
    const auto nonReference = slice (false, 0, 1, 4);
    const std::vector<uint8_t> noStartCode { 0x41, 0x9a, 0x40 };
    H264Repeats repeats;
    EXPECT_FALSE (repeats.start (twoSequences.data(), twoSequences.size(), kSkip.data(), kSkip.size()));
    EXPECT_FALSE (repeats.start (sets.data(), sets.size(), idrAsRepeat.data(), idrAsRepeat.size()));
    EXPECT_FALSE (repeats.start (sets.data(), sets.size(), nonReference.data(), nonReference.size()));
    EXPECT_FALSE (repeats.start (sets.data(), sets.size(), noStartCode.data(), noStartCode.size()));
    EXPECT_FALSE (repeats.start (nullptr, 0, kSkip.data(), kSkip.size()));
}

TEST (H264Repeats, NumbersTheEncodersFramesAfterTheRepeatsAndWrapsAndRestartsAtEachIdr)
{
    const auto sets = sps ({});
    H264Repeats repeats;
    ASSERT_TRUE (repeats.start (sets.data(), sets.size(), kSkip.data(), kSkip.size()));

    // The encoder numbers its own frames 0, 1, 2...; between them come the repeats.
    struct Step
    {
        char kind; // I: the encoder's IDR, P: its predicted frame, N: its non-reference frame, R: a repeat
        uint32_t expected;
    };
    const Step steps[] {
        { 'I', 0 },
        { 'R', 1 },
        { 'R', 2 },
        { 'P', 3 },
        { 'N', 4 },
        { 'P', 4 },
        { 'R', 5 },
        { 'R', 6 },
        { 'R', 7 },
        { 'R', 8 },
        { 'R', 9 },
        { 'R', 10 },
        { 'R', 11 },
        { 'R', 12 },
        { 'R', 13 },
        { 'R', 14 },
        { 'R', 15 },
        { 'P', 0 },
        { 'R', 1 },
        { 'I', 0 },
        { 'P', 1 },
        { 'R', 2 },
    };
    uint32_t encoders = 0;
    std::vector<uint8_t> out;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String::charToString (step.kind) + " " + juce::String ((int) step.expected));
        if (step.kind == 'R')
        {
            out = repeats.repeat();
            // Both slices of kSkip must carry the new number, hence the pair.
            EXPECT_EQ (frameNumbersOf (out, 4), (std::vector<uint32_t> { step.expected, step.expected }));
            continue;
        }
        encoders = step.kind == 'I' ? 0 : (encoders + 1) % 16;
        const auto frame = join ({ std::vector<uint8_t> { 0, 0, 0, 1, 0x06, 0x05, 0x01, 0x80 }, // an SEI, kept
                                   slice (step.kind == 'I', step.kind == 'N' ? 0 : 2, encoders, 4) });
        ASSERT_TRUE (repeats.renumber (frame.data(), frame.size(), out));
        EXPECT_EQ (frameNumbersOf (out, 4), std::vector<uint32_t> { step.expected });
        EXPECT_TRUE (std::equal (frame.begin(), frame.begin() + 8, out.begin())) << "the SEI changed";
    }
}

TEST (H264Repeats, AFrameNumberThatWouldReadAsAStartCodeIsEscapedAndTheRestKeptAsItWas)
{
    // Eight-bit frame numbers and a payload of zeros: frame number 0 after the header's leading
    // zero bits makes 00 00 00, which needs an emulation prevention byte; 1 does not.
    const auto sets = sps ({ 66, false, 4 });
    const auto zeros = std::vector<uint8_t> { 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x55 };
    // The header takes 7 bits, so the number straddles two bytes. Number 0 gives 9a 00 00 00,
    // escaped to 9a 00 00 03 00; number 1 gives 9a 02 00 00 04, which needs no escape there.
    const auto skip = slice (false, 2, 7, 8, 0, zeros);
    H264Repeats repeats;
    ASSERT_TRUE (repeats.start (sets.data(), sets.size(), skip.data(), skip.size()));

    const auto idr = slice (true, 3, 0, 8, 0, zeros);
    std::vector<uint8_t> out;
    ASSERT_TRUE (repeats.renumber (idr.data(), idr.size(), out));
    EXPECT_EQ (out, idr) << "a frame numbered as it was must come out as it came";
    // Running past 255 covers the wrap: 256 must read as 0, and the last, 299, as 43.
    for (uint32_t expected = 1; expected < 300; ++expected)
    {
        const auto& repeat = repeats.repeat();
        ASSERT_EQ (frameNumbersOf (repeat, 8), std::vector<uint32_t> { expected % 256 });
        // Starts behind the unit's own start code. 00 00 03 is allowed, being the escape itself.
        for (size_t i = 4; i + 2 < repeat.size(); ++i)
            ASSERT_FALSE (repeat[i] == 0 && repeat[i + 1] == 0 && repeat[i + 2] <= 2) << "start code inside the unit at " << i;
        // A slice written afresh with that number must match byte for byte, which also shows that
        // escapes needed only by the old number are gone and the payload is unchanged.
        const auto back = slice (false, 2, expected % 256, 8, 0, zeros);
        EXPECT_EQ (repeat, back) << expected;
    }
}

TEST (H264Repeats, MangledFramesAreRefusedOrNumberedNeverReadPastTheirEnd)
{
    // The encoder's frames are read, not trusted: a frame cut short or changed must give false or
    // a frame, never a read past its end (the address sanitizer run watches for that).
    const auto sets = sps ({});
    H264Repeats repeats;
    ASSERT_TRUE (repeats.start (sets.data(), sets.size(), kSkip.data(), kSkip.size()));
    const auto frame = join ({ slice (false, 2, 3, 4, 0, { 0x00, 0x00, 0x03, 0x00, 0x9a }), slice (false, 2, 3, 4, 5) });
    // A fixed seed gives the same frames on each run, so a failure can be repeated.
    juce::Random random (1729);
    std::vector<uint8_t> out;
    int refused = 0, numbered = 0;
    for (int round = 0; round < 3000; ++round)
    {
        auto mangled = frame;
        // Any length from empty to the whole frame, as nextInt stays below its argument.
        mangled.resize ((size_t) random.nextInt ((int) frame.size() + 1));
        for (int k = random.nextInt (4); k > 0 && ! mangled.empty(); --k)
            mangled[(size_t) random.nextInt ((int) mangled.size())] = (uint8_t) random.nextInt (256);
        // Shrinking a vector keeps its capacity, where a read past the end could land unnoticed;
        // the copy's allocation ends with its data.
        const auto copy = std::vector<uint8_t> (mangled.begin(), mangled.end()); // exact size
        if (repeats.renumber (copy.data(), copy.size(), out))
            ++numbered;
        else
            ++refused;
        // A refused frame must not spoil the state: repeats still come after it.
        const auto& repeat = repeats.repeat();
        ASSERT_FALSE (repeat.empty());
    }
    // Both outcomes have to occur, or the rounds would have exercised only one path.
    EXPECT_GT (refused, 0);
    EXPECT_GT (numbered, 0);
}
