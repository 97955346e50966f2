/*
 * Walks a sound file's chunks or metadata blocks and returns the first fault found as a failed
 * Result, without decoding any audio. check() wraps the stream in a Reader, reads the first four
 * bytes, rewinds and hands over to the walker for that container. Each walker proves that a chunk
 * lies inside the real size before a content check reads it, the one exception being a WAV data
 * chunk, which ends the walk. The content checks share the Reader's position, and several expect
 * it to stand on the first byte of the chunk body. The stream is not put back where it was, so a
 * caller that reads on must seek first.
 */
#include "sfz/AudioFileVetting.h"

#include "base/SafeXml.h"

namespace sfz::AudioFileVetting
{
namespace
{
    // Shared by the WAV and FLAC checks. It also keeps an accepted rate far below the point where
    // a signed int would turn negative.
    constexpr juce::int64 kMaxSampleRate = 768000;
    constexpr int kRiffHeaderBytes = 12; // "RIFF", size, "WAVE"
    constexpr int kChunkHeaderBytes = 8; // type, length

    // Speaker bits WAVE_FORMAT_EXTENSIBLE defines (front left .. top back right); JUCE turns
    // each set bit into a channel type, and higher bits are none.
    constexpr juce::uint32 kKnownSpeakerBits = 0x3ffff;

    // Puts the first character in the lowest byte, so a tag compares directly with what u32le
    // reads: "RIFF" gives 0x46464952. The step through uint8 stops a negative char from spreading
    // its sign over the upper bytes.
    constexpr juce::uint32 tag (const char (&name)[5])
    {
        return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
               | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
    }

    juce::Result fail (const juce::String& why) { return juce::Result::fail (why); }

    /** A little reader over the stream that reports short reads. */
    struct Reader
    {
        juce::InputStream& in;
        // Where the container starts in the stream. Offsets in the walkers count from here, so a
        // stream that was not at position 0 when handed over works too.
        juce::int64 origin;
        juce::int64 size;

        // An offset equal to size is allowed, so an empty chunk at the very end can be reached; a
        // read from there then reports the shortage.
        bool seek (juce::int64 offset) { return offset <= size && in.setPosition (origin + offset); }

        bool bytes (void* into, int count) { return in.read (into, count) == count; }

        bool u32le (juce::uint32& value)
        {
            juce::uint8 b[4];
            if (! bytes (b, 4))
                return false;
            value = juce::ByteOrder::littleEndianInt (b);
            return true;
        }

        bool u32be (juce::uint32& value)
        {
            juce::uint8 b[4];
            if (! bytes (b, 4))
                return false;
            value = juce::ByteOrder::bigEndianInt (b);
            return true;
        }

        // Widens to 32 bits so that the callers can keep all header fields in one type.
        bool u16le (juce::uint32& value)
        {
            juce::uint8 b[2];
            if (! bytes (b, 2))
                return false;
            value = juce::ByteOrder::littleEndianShort (b);
            return true;
        }

        bool u16be (juce::uint32& value)
        {
            juce::uint8 b[2];
            if (! bytes (b, 2))
                return false;
            value = juce::ByteOrder::bigEndianShort (b);
            return true;
        }
    };

    constexpr auto kTruncated = "a chunk runs past the end of the file";

    // Expects the reader on the first byte of the chunk body, where checkWav leaves it after
    // reading the chunk header. The fields are read in file order, so bytesPerSecond and align are
    // fetched only to get to the ones behind them.
    juce::Result checkWavFormat (Reader& r, juce::int64 length)
    {
        juce::uint32 format = 0, channels = 0, rate = 0, bytesPerSecond = 0, align = 0, bits = 0;

        if (length < 16 || ! r.u16le (format) || ! r.u16le (channels) || ! r.u32le (rate) || ! r.u32le (bytesPerSecond)
            || ! r.u16le (align) || ! r.u16le (bits))
            return fail ("its format chunk is too short");

        if (channels < 1 || channels > (juce::uint32) kMaxChannels)
            return fail ("its channel count is out of range");

        // JUCE divides by the rate read as a signed int.
        if (rate < 1 || rate > kMaxSampleRate)
            return fail ("its sample rate is out of range");

        if (bits < 1 || bits > 64)
            return fail ("its sample size is out of range");

        // The extension starts right after the 16 bytes read above, so the reads simply carry on:
        // 2 bytes of size, 2 of valid bits, then the 4-byte mask. A mask of 0x3 passes, while
        // 0x40000 is one bit beyond the known speakers and fails.
        if (format == 0xfffe && length >= 40)
        {
            juce::uint32 extensionSize = 0, validBits = 0, mask = 0;

            if (! r.u16le (extensionSize) || ! r.u16le (validBits) || ! r.u32le (mask))
                return fail (kTruncated);

            if ((mask & ~kKnownSpeakerBits) != 0)
                return fail ("its channel mask names unknown speakers");
        }

        return juce::Result::ok();
    }

    /** A chunk holding a 32-bit count at countOffset and that many records of recordSize from
        recordsOffset: JUCE stops at the chunk's end, but the count must still be true. */
    juce::Result checkCountedRecords (Reader& r, juce::int64 body, juce::int64 length, int countOffset, int recordsOffset, int recordSize, const char* what)
    {
        juce::uint32 count = 0;

        // The length is compared first, so the count is read only from a chunk that has room for
        // its fixed part. This seeks for itself, as the count may lie some way into the body.
        if (length < recordsOffset || ! r.seek (body + countOffset) || ! r.u32le (count))
            return fail (juce::String ("its ") + what + " chunk is too short");

        // The product is taken in 64 bits, because a large count times the record size would wrap
        // in 32 and look small. For a sampler chunk of 60 bytes, one record gives 36 + 24 = 60 and
        // passes; two give 84 and fail.
        if ((juce::int64) recordsOffset + (juce::int64) count * recordSize > length)
            return fail (juce::String ("its ") + what + " chunk counts more entries than it holds");

        return juce::Result::ok();
    }

    // Expects the reader on the list type. Only an "adtl" list has its sub-chunks walked; its
    // bounds are those of the list, not of the file.
    juce::Result checkList (Reader& r, juce::int64 body, juce::int64 length)
    {
        juce::uint32 listType = 0;

        if (length < 4)
            return juce::Result::ok(); // JUCE reads the type and finds no match

        if (! r.u32le (listType))
            return fail (kTruncated);

        if (listType != tag ("adtl"))
            return juce::Result::ok(); // INFO is bounded by the list's end, which lies in the file

        const auto end = body + length;

        // Runs while any byte is left, so a tail of 1 to 7 bytes, too short for a sub-chunk
        // header, counts as damage. Each turn moves at least 8 bytes on, so a size of 0 cannot
        // stall the loop.
        for (auto at = body + 4; at < end;)
        {
            juce::uint32 type = 0, size = 0;

            if (at + kChunkHeaderBytes > end || ! r.seek (at) || ! r.u32le (type) || ! r.u32le (size))
                return fail ("its label list is damaged");

            const auto subEnd = at + kChunkHeaderBytes + size + (size & 1);

            // Compared without the pad byte, so an odd-sized last sub-chunk may lack it. The next
            // position then lies one past the end, which stops the loop.
            if (at + kChunkHeaderBytes + size > end)
                return fail ("its label list is damaged");

            // Labels and notes begin with a 4-byte cue identifier and "ltxt" with 20 bytes of
            // fixed fields. A smaller size would go below zero once that fixed part is subtracted
            // to get the text length.
            if (((type == tag ("labl") || type == tag ("note")) && size < 4) || (type == tag ("ltxt") && size < 20))
                return fail ("its label list is damaged");

            at = subEnd;
        }

        return juce::Result::ok();
    }

    juce::Result checkXml (Reader& r, juce::int64 length)
    {
        // Must come before the block is allocated, as its size is taken from the declared length.
        // The limit also keeps the cast to int below in range.
        if (length > kMaxXmlChunkBytes)
            return fail ("it carries an oversized XML chunk");

        juce::MemoryBlock text ((size_t) length);

        if (length > 0 && ! r.bytes (text.getData(), (int) length))
            return fail (kTruncated);

        // JUCE reads the chunk as text up to its first zero byte and parses it as XML.
        const auto* data = static_cast<const char*> (text.getData());
        // Stops at the block's end as well, because the text need not contain a zero byte.
        size_t used = 0;
        while (used < text.getSize() && data[used] != 0)
            ++used;

        const auto depth = SafeXml::nestingDepth (data, used);

        // No depth at all is refused just like too great a depth.
        if (! depth.has_value() || *depth > SafeXml::kMaxDepth)
            return fail ("it carries an XML chunk this application does not read");

        return juce::Result::ok();
    }

    // Reads the 12-byte header and then visits the chunks in file order, stopping at the first
    // failure. Chunk types without a check of their own still have to fit in the file.
    juce::Result checkWav (Reader& r)
    {
        juce::uint32 riff = 0, riffSize = 0, wave = 0;

        if (! r.u32le (riff) || ! r.u32le (riffSize) || ! r.u32le (wave) || wave != tag ("WAVE"))
            return juce::Result::ok(); // JUCE's reader refuses it itself

        // The declared size leaves out the first 8 bytes: a size of 36 puts the end at 44. The
        // smaller value wins, so an overstated size cannot lead the walk past the real end, and
        // bytes behind an understated one are not visited.
        const auto end = juce::jmin (r.size, (juce::int64) kChunkHeaderBytes + riffSize);

        // A tail too short for a chunk header is ignored here, unlike in a label list.
        for (juce::int64 at = kRiffHeaderBytes; at + kChunkHeaderBytes <= end;)
        {
            juce::uint32 type = 0, length = 0;

            if (! r.seek (at) || ! r.u32le (type) || ! r.u32le (length))
                return fail (kTruncated);

            const auto body = at + kChunkHeaderBytes;

            // JUCE sizes nothing by the data chunk: one that runs past the end is the loader's
            // to call truncated or too long, and JUCE's reader stops at the file's end after it.
            if (type == tag ("data") && body + length > r.size)
                return juce::Result::ok();

            // The pad byte after an odd-sized last chunk is often left out.
            if (body + length > r.size)
                return fail (kTruncated);

            auto result = juce::Result::ok();

            // The format, list and XML checks read on from the current position, so nothing may
            // move the reader between the chunk header and these calls.
            if (type == tag ("fmt "))
                result = checkWavFormat (r, length);
            else if (type == tag ("smpl"))
                result = checkCountedRecords (r, body, length, 28, 36, 24, "sampler");
            else if (type == tag ("cue "))
                result = checkCountedRecords (r, body, length, 0, 4, 24, "cue");
            else if (type == tag ("LIST"))
                result = checkList (r, body, length);
            else if (type == tag ("axml") || type == tag ("iXML"))
                result = checkXml (r, length);

            if (result.failed())
                return result;

            // Chunks start at even distances, so a body of 5 bytes is followed by one pad byte and
            // the next header comes 6 bytes after the body's start.
            at = body + length + (length & 1);
        }

        return juce::Result::ok();
    }

    // Follows the same walk as checkWav, but AIFF stores its numbers big-endian. Tags are still
    // read with u32le, because that is the byte order tag() builds.
    juce::Result checkAiff (Reader& r)
    {
        juce::uint32 form = 0, formSize = 0, kind = 0;

        if (! r.u32le (form) || ! r.u32be (formSize) || ! r.u32le (kind) || (kind != tag ("AIFF") && kind != tag ("AIFC")))
            return juce::Result::ok();

        const auto end = juce::jmin (r.size, (juce::int64) kChunkHeaderBytes + formSize);

        for (juce::int64 at = kRiffHeaderBytes; at + kChunkHeaderBytes <= end;)
        {
            juce::uint32 type = 0, length = 0;

            if (! r.seek (at) || ! r.u32le (type) || ! r.u32be (length))
                return fail (kTruncated);

            const auto body = at + kChunkHeaderBytes;

            // Holds for the sound data too: there is no early way out as for a WAV data chunk.
            if (body + length > r.size)
                return fail (kTruncated);

            if (type == tag ("COMM"))
            {
                juce::uint32 channels = 0, frames = 0, bits = 0;

                // The frame count is read only to reach the sample size behind it.
                if (length < 18 || ! r.u16be (channels) || ! r.u32be (frames) || ! r.u16be (bits))
                    return fail ("its format chunk is too short");

                if (channels < 1 || channels > (juce::uint32) kMaxChannels)
                    return fail ("its channel count is out of range");

                if (bits < 1 || bits > 32)
                    return fail ("its sample size is out of range");
            }
            else if (type == tag ("MARK") || type == tag ("COMT"))
            {
                // JUCE walks the count of markers or comments it is given: each must fit.
                juce::uint32 count = 0;

                if (length < 2 || ! r.u16be (count))
                    return fail ("its marker chunk is too short");

                // Entries vary in length, so the count cannot be checked by one multiplication as
                // in checkCountedRecords; each entry has to be stepped over to find the next.
                auto entry = body + 2;
                const auto chunkEnd = body + length;

                for (juce::uint32 i = 0; i < count; ++i)
                {
                    juce::uint32 textLength = 0;

                    if (type == tag ("MARK"))
                    {
                        juce::uint8 pascalLength = 0;

                        // The fixed part is 7 bytes: a 2-byte identifier, a 4-byte position and
                        // the name's length byte at offset 6. It must fit before that byte is
                        // read.
                        if (entry + 7 > chunkEnd || ! r.seek (entry + 6) || ! r.bytes (&pascalLength, 1))
                            return fail ("its markers run past their chunk");

                        // The length byte and the name together take an even number of bytes. A
                        // name of 4 gets one pad byte and a name of 5 none, so both entries are 12
                        // bytes long.
                        textLength = pascalLength + ((pascalLength & 1) == 0 ? 1u : 0u);
                        entry += 7 + textLength;
                    }
                    else
                    {
                        // A comment has 8 fixed bytes, with its 16-bit text length at offset 6; an
                        // odd text is padded after its end.
                        if (entry + 8 > chunkEnd || ! r.seek (entry + 6) || ! r.u16be (textLength))
                            return fail ("its comments run past their chunk");

                        entry += 8 + textLength + (textLength & 1);
                    }

                    // Checked after every entry, so a lying count fails at the first entry that
                    // does not fit.
                    if (entry > chunkEnd)
                        return fail ("its markers run past their chunk");
                }
            }

            at = body + length + (length & 1);
        }

        return juce::Result::ok();
    }

    juce::Result checkFlac (Reader& r)
    {
        constexpr int kStreamInfoType = 0;
        constexpr juce::uint32 kStreamInfoBytes = 34;
        constexpr int kInvalidType = 127;

        juce::int64 at = 4; // after "fLaC"

        // Has no condition of its own: it ends at the block flagged as last or at a failure. Each
        // turn moves at least 4 bytes on, so a file without that flag runs into its end.
        for (bool first = true;; first = false)
        {
            juce::uint8 header[4];

            if (! r.seek (at) || ! r.bytes (header, 4))
                return fail ("its metadata runs past the end of the file");

            // The top bit of the first byte flags the last block and the other seven give the
            // type; the remaining three bytes are a big-endian length.
            const bool last = (header[0] & 0x80) != 0;
            const int type = header[0] & 0x7f;
            const auto length = ((juce::uint32) header[1] << 16) | ((juce::uint32) header[2] << 8) | header[3];

            // Stream information must come first and be exactly 34 bytes, which is also the size
            // of the buffer it is read into below.
            if (type == kInvalidType || (first && (type != kStreamInfoType || length != kStreamInfoBytes)))
                return fail ("its metadata is damaged");

            if (at + 4 + length > r.size)
                return fail ("its metadata runs past the end of the file");

            if (type == kStreamInfoType)
            {
                juce::uint8 info[kStreamInfoBytes];

                if (! r.bytes (info, (int) kStreamInfoBytes))
                    return fail ("its metadata runs past the end of the file");

                // The rate is 20 bits wide and ends in the upper half of byte 12. For 44100
                // (0x0AC44) the bytes are 0x0A, 0xC4 and 0x4 in that upper half: 40960 + 3136 + 4.
                const auto rate = ((juce::uint32) info[10] << 12) | ((juce::uint32) info[11] << 4) | (info[12] >> 4);

                if (rate < 1 || rate > kMaxSampleRate)
                    return fail ("its sample rate is out of range");
            }

            at += 4 + length;

            if (last)
                return juce::Result::ok();
        }
    }
} // namespace

juce::Result check (juce::InputStream& in)
{
    Reader r { in, in.getPosition(), in.getTotalLength() - in.getPosition() };

    // JUCE streams report a total length of -1 when it is unknown, which makes the size negative.
    if (r.size < 0)
        return fail ("its size cannot be read");

    juce::uint32 magic = 0;

    // Rewinds because the WAV and AIFF walkers read the header again from its first byte.
    if (! r.u32le (magic) || ! r.seek (0))
        return juce::Result::ok(); // too short for any reader to take

    if (magic == tag ("RF64"))
        return fail ("64-bit WAV files are not read");

    if (magic == tag ("RIFF"))
        return checkWav (r);

    if (magic == tag ("FORM"))
        return checkAiff (r);

    if (magic == tag ("fLaC"))
        return checkFlac (r);

    return juce::Result::ok();
}
} // namespace sfz::AudioFileVetting
