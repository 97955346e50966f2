// Lesson frames as the socket hands them over: the intake's budget (its scan for who wrote it), the
// limits, the guarded parse, the presence lists read past them, every handler, and what the client does with each (notes to the
// partner playback, a pong, the echoed ping body).
#include "../FuzzTarget.h"
#include "base/OutsideText.h"
#include "engine/midi/MidiTrack.h"
#include "lesson/LessonIntake.h"
#include "lesson/LessonPlayback.h"
#include "lesson/LessonProtocol.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* track = new MidiTrack ("track:partner", "Partner"); // kept to the end, as the client's
    static auto* playback = new LessonPlayback (*track);
    static auto* intake = new LessonIntake();
    static auto* accepted = new std::vector<juce::String>(); // as the service lists them present
    static double clock = 0.0;

    const auto text = OutsideText::fromUtf8 (data, size);
    clock += 1000.0; // each input in a second of its own, so the budget lets it through
    double now = 1000.0;

    LessonProtocol::Handlers handlers;
    handlers.onJoinReply = [] (bool) {};
    handlers.onNotes = [&] (const LessonProtocol::Notes& notes)
    {
        const bool isAccepted = std::find (accepted->begin(), accepted->end(), notes.sid) != accepted->end();
        playback->receive (notes, now, isAccepted ? LessonPlayback::Standing::accepted : LessonPlayback::Standing::unknown);
        playback->pump (now + 50.0);
    };
    handlers.onPing = [] (const juce::var& t0)
    { juce::ignoreUnused (LessonProtocol::frameText ("t", "pong", LessonProtocol::object ({ { "t0", t0 } }), 2)); };
    handlers.onPong = [&] (const juce::String& sid)
    { playback->heard (sid, now); };
    handlers.onPresence = [] (const LessonProtocol::Presence& presence)
    {
        if (presence.whole)
            accepted->clear();
        for (const auto& socket : presence.joins)
            if (accepted->size() < LessonProtocol::kMaxPresenceSockets && std::find (accepted->begin(), accepted->end(), socket.key) == accepted->end())
                accepted->push_back (socket.key);
        for (const auto& socket : presence.leaves)
            accepted->erase (std::remove (accepted->begin(), accepted->end(), socket.key), accepted->end());
        intake->accept (*accepted);
    };

    // As the client: dispatch applies the limits itself, and reads presence lists past them.
    if (intake->admit (text, clock))
        LessonProtocol::dispatch (text, handlers);

    now += LessonPlayback::kSilenceMs * 2;
    playback->sweep (now);
    playback->clear();
    return 0;
}
