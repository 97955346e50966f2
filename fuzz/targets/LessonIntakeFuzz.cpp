// Partner playback intake: messages with any values a partner could send, at any pace, from a
// few partners, played, swept and released. The bytes are read as a stream of small records so
// the fuzzer steers times, ids and counts directly.
#include "../FuzzTarget.h"
#include "engine/midi/MidiTrack.h"
#include "lesson/LessonPlayback.h"

#include <cstring>

namespace
{
class ByteReader
{
public:
    ByteReader (const std::uint8_t* d, std::size_t n)
        : data (d)
        , size (n)
    {
    }

    bool empty() const { return pos >= size; }

    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }

    template <typename T>
    T value()
    {
        T v {};
        const auto n = std::min (sizeof (T), size - std::min (pos, size));
        std::memcpy (&v, data + pos, n);
        pos += n;
        return v;
    }

private:
    const std::uint8_t* data;
    std::size_t size, pos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    MidiTrack track ("track:partner", "Partner");
    LessonPlayback playback (track);
    ByteReader in (data, size);

    playback.setDelayMs ((int) in.value<std::int16_t>());
    double now = 0.0;

    for (int step = 0; step < 4096 && ! in.empty(); ++step)
    {
        const auto op = in.byte();
        // Any double may arrive as a sender's time; the receiver's own clock only moves forward.
        now += (double) in.value<std::uint16_t>();
        const auto sid = juce::String ("p") + juce::String (op >> 4);

        switch (op & 3)
        {
            case 0:
            case 1:
            {
                LessonProtocol::Notes notes;
                notes.sid = sid;
                notes.seq = in.value<std::int64_t>();
                notes.t = (op & 1) != 0 ? in.value<double>() : now + (double) in.value<std::int16_t>();
                notes.pedal = in.byte();
                for (int i = in.byte() & 15; i > 0; --i)
                    notes.events.push_back ({ notes.t - (double) in.byte(), (int) in.byte(), (int) in.byte(), (int) in.byte() });
                for (int i = in.byte() & 15; i > 0; --i)
                    notes.held.push_back ({ (int) in.byte(), (int) in.byte() });
                // What arrives has been through the protocol's reader, which refuses or clamps.
                if (const auto read = LessonProtocol::readNotes (LessonProtocol::notesBody (notes)))
                    playback.receive (*read, now);
                break;
            }
            case 2:
                playback.heard (sid, now);
                playback.pump (now);
                break;
            default:
                playback.sweep (now);
                playback.pump (now);
                break;
        }
    }

    playback.clear();
    return 0;
}
