// Lesson frames as the socket hands them over: the intake's budget (its scan for the sender), the
// limits, the guarded parse, every handler, and what the client does with each (notes to the
// partner playback, a pong, the echoed ping body).
#include "../FuzzTarget.h"
#include "engine/midi/MidiTrack.h"
#include "lesson/LessonIntake.h"
#include "lesson/LessonPlayback.h"
#include "lesson/LessonProtocol.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* track = new MidiTrack ("track:partner", "Partner"); // kept to the end, as the client's
    static auto* playback = new LessonPlayback (*track);
    static auto* intake = new LessonIntake();
    static double clock = 0.0;

    const auto text = juce::String::createStringFromData (data, (int) size);
    clock += 1000.0; // each input in a second of its own, so the budget lets it through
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

    if (intake->admit (text, clock, playback->streams()) && ! LessonProtocol::exceedsLimits (text))
        LessonProtocol::dispatch (text, handlers);

    now += LessonPlayback::kSilenceMs * 2;
    playback->sweep (now);
    playback->clear();
    return 0;
}
