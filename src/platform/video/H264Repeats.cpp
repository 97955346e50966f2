#include "platform/video/H264Repeats.h"

#include <optional>

namespace
{
constexpr int kNalSlice = 1, kNalIdrSlice = 5, kNalSps = 7;

/** A NAL unit's bytes in an Annex B stream, after its start code. */
struct Nal
{
    size_t startCode = 0; // where its start code begins
    size_t begin = 0, end = 0;
};

/** The NAL units of an Annex B stream; empty when it does not start with a start code. The
    zero byte of a four-byte start code is not part of the unit before it. */
std::vector<Nal> nalsOf (const uint8_t* data, size_t size)
{
    std::vector<Nal> nals;
    const auto startCodeAt = [&] (size_t i)
    { return i + 2 < size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1; };

    size_t i = 0;
    if (size >= 4 && data[0] == 0 && startCodeAt (1))
        i = 1;
    if (! startCodeAt (i))
        return nals;
    while (i < size)
    {
        Nal nal;
        nal.startCode = nals.empty() ? 0 : i;
        nal.begin = i + 3;
        size_t next = nal.begin;
        while (next < size && ! startCodeAt (next))
            ++next;
        nal.end = next;
        while (nal.end > nal.begin && data[nal.end - 1] == 0)
            --nal.end;
        if (nal.end > nal.begin)
            nals.push_back (nal);
        i = next;
    }
    return nals;
}

/** The payload without its emulation prevention bytes. */
std::vector<uint8_t> unescaped (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve (size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (zeros >= 2 && data[i] == 3)
        {
            zeros = 0;
            continue;
        }
        out.push_back (data[i]);
        zeros = data[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

/** Appends the payload with an emulation prevention byte wherever its bytes would read as a
    start code, the inverse of unescaped(). */
void appendEscaped (const std::vector<uint8_t>& payload, std::vector<uint8_t>& out)
{
    int zeros = 0;
    for (const auto b : payload)
    {
        if (zeros >= 2 && b <= 3)
        {
            out.push_back (3);
            zeros = 0;
        }
        out.push_back (b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (zeros >= 2)
        out.push_back (3);
}

class BitReader
{
public:
    explicit BitReader (const std::vector<uint8_t>& bytes, size_t fromByte)
        : data (bytes)
        , position (fromByte * 8)
    {
    }

    size_t bit() const noexcept { return position; }

    std::optional<uint32_t> bits (int n)
    {
        if (n < 0 || n > 32 || position + (size_t) n > data.size() * 8)
            return std::nullopt;
        uint32_t value = 0;
        for (int k = 0; k < n; ++k, ++position)
            value = (value << 1) | ((data[position / 8] >> (7 - position % 8)) & 1u);
        return value;
    }

    /** An Exp-Golomb code; none past 32 bits of value. */
    std::optional<uint32_t> ue()
    {
        int zeros = 0;
        for (;;)
        {
            const auto b = bits (1);
            if (! b)
                return std::nullopt;
            if (*b == 1)
                break;
            if (++zeros > 31)
                return std::nullopt;
        }
        const auto rest = bits (zeros);
        if (! rest)
            return std::nullopt;
        return (uint32_t) ((1ull << zeros) - 1 + *rest);
    }

private:
    const std::vector<uint8_t>& data;
    size_t position;
};

void writeBits (std::vector<uint8_t>& data, size_t at, int n, uint32_t value)
{
    for (int k = 0; k < n; ++k, ++at)
    {
        const auto mask = (uint8_t) (0x80u >> (at % 8));
        if ((value >> (n - 1 - k)) & 1u)
            data[at / 8] |= mask;
        else
            data[at / 8] &= (uint8_t) ~mask;
    }
}

/** The width of frame_num in a sequence parameter set, when the stream is one whose frames can
    be repeated and renumbered: picture order from frame numbers, one reference frame, whole
    frames, no scaling lists to skip over. */
std::optional<int> frameNumBitsOf (const std::vector<uint8_t>& sps)
{
    BitReader r (sps, 1);
    const auto profile = r.bits (8);
    if (! profile || ! r.bits (16) || ! r.ue())
        return std::nullopt;
    switch (*profile)
    {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
        {
            const auto chroma = r.ue();
            if (! chroma || *chroma == 3 || ! r.ue() || ! r.ue() || ! r.bits (1))
                return std::nullopt;
            const auto scalingLists = r.bits (1);
            if (! scalingLists || *scalingLists != 0)
                return std::nullopt;
            break;
        }
        default:
            break;
    }
    const auto log2MaxFrameNumMinus4 = r.ue();
    const auto pictureOrder = r.ue();
    if (! log2MaxFrameNumMinus4 || *log2MaxFrameNumMinus4 > 12 || ! pictureOrder || *pictureOrder != 2)
        return std::nullopt;
    const auto references = r.ue();
    if (! references || *references != 1 || ! r.bits (1) || ! r.ue() || ! r.ue())
        return std::nullopt;
    const auto framesOnly = r.bits (1);
    if (! framesOnly || *framesOnly != 1)
        return std::nullopt;
    return (int) *log2MaxFrameNumMinus4 + 4;
}
} // namespace

//==============================================================================
bool H264Repeats::start (const uint8_t* parameterSets, size_t parameterSetsSize, const uint8_t* skip, size_t skipSize)
{
    *this = {};
    std::optional<int> frameNumBits;
    for (const auto& nal : nalsOf (parameterSets, parameterSetsSize))
        if ((parameterSets[nal.begin] & 0x1f) == kNalSps)
        {
            if (frameNumBits)
                return false; // one sequence only
            frameNumBits = frameNumBitsOf (unescaped (parameterSets + nal.begin, nal.end - nal.begin));
            if (! frameNumBits)
                return false;
        }
    if (! frameNumBits)
        return false;

    // The repeat must be a predicted reference frame and nothing else: a non-reference frame
    // may not follow another in this picture order.
    const auto nals = nalsOf (skip, skipSize);
    if (nals.empty())
        return false;
    for (const auto& nal : nals)
        if ((skip[nal.begin] & 0x1f) != kNalSlice || (skip[nal.begin] & 0x60) == 0)
            return false;

    log2MaxFrameNum = *frameNumBits;
    maxFrameNum = 1u << log2MaxFrameNum;
    std::vector<uint8_t> checked;
    if (! numberFrame (skip, skipSize, checked))
    {
        *this = {};
        return false;
    }
    skipFrame.assign (skip, skip + skipSize);
    nextFrameNum = 0;
    return true;
}

bool H264Repeats::renumber (const uint8_t* frame, size_t size, std::vector<uint8_t>& out)
{
    return started() && numberFrame (frame, size, out);
}

const std::vector<uint8_t>& H264Repeats::repeat()
{
    numberFrame (skipFrame.data(), skipFrame.size(), repeated); // read once at start
    return repeated;
}

bool H264Repeats::numberFrame (const uint8_t* frame, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve (size + 16);
    bool idr = false, reference = false, slices = false;
    const auto nals = nalsOf (frame, size);
    if (nals.empty())
        return false;
    for (size_t n = 0; n < nals.size(); ++n)
    {
        const auto& nal = nals[n];
        const auto unitEnd = n + 1 < nals.size() ? nals[n + 1].startCode : size;
        const auto type = frame[nal.begin] & 0x1f;
        if (type != kNalSlice && type != kNalIdrSlice)
        {
            out.insert (out.end(), frame + nal.startCode, frame + unitEnd);
            continue;
        }

        auto payload = unescaped (frame + nal.begin, nal.end - nal.begin);
        BitReader r (payload, 1);
        if (! r.ue() || ! r.ue() || ! r.ue())
            return false; // first macroblock, slice type, picture parameter set
        const auto at = r.bit();
        if (! r.bits (log2MaxFrameNum))
            return false;
        writeBits (payload, at, log2MaxFrameNum, type == kNalIdrSlice ? 0 : nextFrameNum);

        out.insert (out.end(), frame + nal.startCode, frame + nal.begin);
        appendEscaped (payload, out);
        out.insert (out.end(), frame + nal.end, frame + unitEnd); // trailing zero bytes
        slices = true;
        idr = idr || type == kNalIdrSlice;
        reference = reference || (frame[nal.begin] & 0x60) != 0;
    }
    if (idr)
        nextFrameNum = 1 % maxFrameNum;
    else if (reference)
        nextFrameNum = (nextFrameNum + 1) % maxFrameNum;
    return slices;
}
