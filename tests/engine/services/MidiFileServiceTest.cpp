/*
 * Two table-driven tests separate edits, which the session stores, from requests, which it does
 * not. Each case takes the prefs revision and a state block, applies one lambda through the
 * service, then compares again. An edit must raise the revision and change the block, while a
 * request must show on the transport and leave both as they were. No audio block runs in either
 * test, so a request's flags are still up when they are read.
 */
#include "PreparedProcessor.h"

#include "engine/midifile/MidiFileTransport.h"

namespace
{
class MidiFileServiceTest : public PreparedProcessor
{
protected:
    // Builds a new block on each call, so two results can be compared byte for byte.
    juce::MemoryBlock session() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }
};
} // namespace

// What the session keeps goes through an edit, which counts as a stored change and is written.
TEST_F (MidiFileServiceTest, AnEditIsAStoredChangeTheSessionWrites)
{
    struct Case
    {
        const char* what;
        std::function<void (MidiFileSavedControls&)> edit;
    };
    // Toggles and masks move away from whatever value they hold, by negation or by adding one, so
    // these cases need no known start value. The tempo scale is set outright and counts as a
    // change only if it was not 0.5 before.
    const Case cases[] {
        { "tempo scale", [] (auto& c)
          { c.tempoScale = 0.5; } },
        { "loop", [] (auto& c)
          { c.loop = ! c.loop.load(); } },
        { "track mutes", [] (auto& c)
          { c.trackMute = c.trackMute.load() + 1; } },
        { "track solos", [] (auto& c)
          { c.trackSolo = c.trackSolo.load() + 1; } },
        { "drum mute", [] (auto& c)
          { c.muteCh10 = ! c.muteCh10.load(); } },
        { "program changes", [] (auto& c)
          { c.programChanges = ! c.programChanges.load(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken again for each case, because earlier edits stay in the same processor.
        const auto revision = processor->prefs().revision();
        const auto before = session();

        c.edit (processor->midiFile().editTransport());
        EXPECT_GT (processor->prefs().revision(), revision);
        EXPECT_NE (session(), before);
    }
}

// A request reaches the audio thread and leaves the stored state alone: saving on change must
// not write the session for a play or a seek.
TEST_F (MidiFileServiceTest, ARequestIsNoStoredChange)
{
    struct Case
    {
        const char* what;
        std::function<void (MidiFileRequests&)> request;
        // Tells from the transport alone whether the request arrived.
        std::function<bool (const MidiFileTransport&)> taken;
    };
    const Case cases[] {
        { "start", [] (auto& r)
          { r.start(); },
          [] (const auto& t)
          { return t.playing.load(); } },
        { "seek", [] (auto& r)
          { r.requestSeek (1.5); },
          [] (const auto& t)
          { return t.seekRequest.load() && t.seekTarget.load() == 1.5; } },
        { "scrub", [] (auto& r)
          { r.scrubTo (0.5); },
          [] (const auto& t)
          { return t.silentChase.load() && t.flushRequest.load(); } },
        { "end of a scrub", [] (auto& r)
          { r.endScrub(); },
          [] (const auto& t)
          { return t.restrikeRequest.load(); } },
        { "count-in", [] (auto& r)
          { r.countIn = 2.0; },
          [] (const auto& t)
          { return t.countIn.load() == 2.0; } },
        { "flush", [] (auto& r)
          { r.flushRequest = true; },
          [] (const auto& t)
          { return t.flushRequest.load(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto revision = processor->prefs().revision();
        const auto before = session();

        c.request (processor->midiFile().requests());
        EXPECT_TRUE (c.taken (processor->midiFile().transport()));
        EXPECT_EQ (processor->prefs().revision(), revision);
        EXPECT_EQ (session(), before);
    }
}
