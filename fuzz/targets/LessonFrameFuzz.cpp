// Lesson frames as the socket hands them over: the limits, the guarded parse, every handler, and
// what the client does with each (notes to the partner playback, a pong, the echoed ping body).
#include "../FuzzTarget.h"
#include "engine/midi/MidiTrack.h"
#include "lesson/LessonPlayback.h"
#include "lesson/LessonProtocol.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* track = new MidiTrack ("track:partner", "Partner"); // kept to the end, as the client's
    static auto* playback = new LessonPlayback (*track);

    const auto text = juce::String::createStringFromData (data, (int) size);
    double now = 1000.0;

    LessonProtocol::Handlers handlers;
    handlers.onJoinReply = [] (bool) {};
    handlers.onNotes = [&] (const LessonProtocol::Notes& notes)
    {
        playback->receive (notes, now);
        playback->pump (now + 50.0);
    };
    handlers.onPing = [] (const juce::var& t0)
    { juce::ignoreUnused (LessonProtocol::frameText ("t", "pong", LessonProtocol::object ({ { "t0", t0 } }), 2)); };
    handlers.onPong = [&] (const juce::String& sid)
    { playback->heard (sid, now); };

    if (! LessonProtocol::exceedsLimits (text))
        LessonProtocol::dispatch (text, handlers);

    now += LessonPlayback::kSilenceMs * 2;
    playback->sweep (now);
    playback->clear();
    return 0;
}
