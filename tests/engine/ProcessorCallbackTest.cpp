/*
 * Drives a complete plug-in processor through its audio callback, block by block, and checks what
 * comes out as sound, MIDI, published note state and recorded audio. A fixture builds the
 * processor on fake MIDI ports. Its prepare step plays the part of a device start or restart, and
 * its run step feeds one block and returns the peak. Preparing leaves a panic request pending,
 * which the next block carries out, so many tests spend one empty block before they measure. Tests
 * reach the processor's inner parts through a probe, and several use a constant-level sample pack
 * so that output levels can be worked out exactly.
 */
#include "engine/PluginProcessor.h"

#include "platform/VideoRecorder.h"

#include "support/AllocationCounter.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeMidiPorts.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/SourceMixerProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "support/ThreadScheduling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// At this rate a block of 512 frames lasts about 10.67 ms; the block counts below turn into times
// on that basis.
constexpr double kCallbackRate = 48000.0;
constexpr int kCallbackBlock = 512;

/** A prepared processor driven block by block as the standalone shell's audio player does: one
    audio buffer and one MIDI buffer, reused for every block. */
class ProcessorCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file goes before the processor is constructed, so nothing an earlier test
        // stored can reach this one. The port list is likewise filled first, so the device is
        // there from the start.
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        ports.outputs = FakeMidiPorts::list ({ juce::MidiDeviceInfo ("Synth Module", "out:1") });
        processor = std::make_unique<AudioPluginAudioProcessor> (ports);
        // Clicks would break the checks for exact silence, so a test that wants them turns the
        // metronome on itself.
        ProcessorProbe::metronome (*processor).controls().running = false;
    }

    // The processor is destroyed here explicitly, while the fake ports and devices it works with
    // still exist.
    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    // Calling this a second time in a test stands for a device restart. The request for a panic
    // that it leaves behind is served by the next block.
    void prepare (int blockSize = kCallbackBlock)
    {
        processor->prepareToPlay (kCallbackRate, blockSize);
        // The rings record once their worker has filled them, as a device's first blocks may not.
        ProcessorProbe::recordRing (*processor).waitUntilFilled();
        ProcessorProbe::videoTake (*processor).videoAudioRing.waitUntilFilled();
        // The block buffer follows the prepared size, so a test that wants a mismatch must resize
        // the buffer after this call.
        buffer.setSize (2, blockSize);
    }

    /** Sends what the callback queued for the MIDI output. The drainer's own timer may be sending
        at the same moment; a tick that finds it busy waits until it is done. */
    void drainMidiOut()
    {
        while (! ProcessorProbe::hardwareMidiOut (*processor).drainOnce())
            juce::Thread::yield();
    }

    /** One block; midiIn is the block's incoming MIDI. Returns the output's peak. */
    float run (const juce::MidiBuffer& midiIn = {})
    {
        // The output buffer is also the input buffer, so clearing it means each block starts from
        // silence and the returned peak is what the processor itself wrote.
        buffer.clear();
        midi.clear();
        // A length of -1 takes all events from sample 0 on, and the offset of 0 keeps their
        // positions.
        midi.addEvents (midiIn, 0, -1, 0);
        processor->processBlock (buffer, midi);
        // The magnitude is the largest absolute sample over both channels, so a result of exactly
        // 0 means every sample is zero. The MIDI buffer is left as the processor made it, for
        // tests that inspect what is passed on.
        return buffer.getMagnitude (0, buffer.getNumSamples());
    }

    /** Runs blocks until one is silent, for at most 400; true when one was. */
    bool runUntilSilent()
    {
        // 400 blocks are about 4.3 s, enough room for a release tail while a hanging note still
        // ends the loop with false.
        for (int block = 0; block < 400; ++block)
            if (run() == 0.0f)
                return true;
        return false;
    }

    // Returns the highest peak of all the blocks, while the buffer afterwards holds just the last
    // one. A count of 0 gives 0.
    float runBlocks (int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, run());
        return peak;
    }

    // The mask is split into 64-bit words: the note's upper bits choose the word and its lower six
    // the bit. Note 60 is bit 60 of word 0, and note 67 is bit 3 of word 1.
    bool held (int note) const
    {
        return ((ProcessorProbe::noteState (*processor).published().heldMask[(size_t) (note >> 6)].load() >> (note & 63)) & 1u) != 0;
    }

    // Same layout as the held mask, but for notes that sound rather than keys that are down.
    bool sounding (int note) const
    {
        return ((ProcessorProbe::noteState (*processor).published().soundingMask[(size_t) (note >> 6)].load() >> (note & 63)) & 1u) != 0;
    }

    /** A pack of one constant sample (0.5) where the user's own packs go, under the name of the
        built-in "wurlitzer" pack. */
    static void installConstantPack()
    {
        // The folder must match the built-in pack's own place in the catalogue, so that choosing
        // "wurlitzer" finds this pack.
        const auto folder = InstrumentCatalogue::userFolder().getChildFile ("E-Pianos/Wurlitzer EP200");
        folder.createDirectory();

        juce::WavAudioFormat wav;
        // The stream is released to the writer, which owns and closes it from then on.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (folder.getChildFile ("level.wav").createOutputStream().release(), 48000.0, 1, 24, {}, 0));
        // One second at 48 kHz, which is about 93 blocks; level checks have to fall within that
        // time of the note-on.
        std::vector<float> level (48000, 0.5f);
        const float* channels[] { level.data() };
        writer->writeFromFloatArrays (channels, 1, (int) level.size());
        // Destroying the writer completes the WAV header and closes the file, so it has to happen
        // before anything loads the pack.
        writer.reset();

        // With velocity and key tracking at 0, each note plays the sample at the same level and
        // pitch whatever the key, so n notes add up to n times 0.5 before the volume.
        folder.getChildFile ("Wurlitzer EP200.sfz")
            .replaceWithText ("<group> amp_veltrack=0 pitch_keytrack=0\n<region> sample=level.wav\n");
    }

    /** The constant pack chosen, its loading held back as the standalone shell holds it at
        start-up (through the hold it finds on the plain processor it made), and the processor
        prepared. */
    void prepareWithTheInstrumentHeld()
    {
        // The pack and the preference must be in place before the processor is prepared, because
        // preparing is what starts the load.
        installConstantPack();
        processor->prefs().edit().play.internalInstrument = "wurlitzer";
        // Without reverb the output is the bare sample times the volume, which the level checks
        // rely on.
        ProcessorProbe::sampledInstrument (*processor).reverbWet = 0.0f;
        // The cast starts from the base class so that it is a true run-time lookup, the same one a
        // shell holding a plain processor has to make.
        juce::AudioProcessor& asTheShellMadeIt = *processor;
        shellHold = dynamic_cast<InstrumentLoadHold*> (&asTheShellMadeIt);
        // A fatal assertion leaves just this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE (shellHold, nullptr) << "the shell would find no hold and load the instrument at once";
        // The hold has to be set before preparing; afterwards the load would already be under way.
        shellHold->holdInstrumentLoad();
        prepare();
    }

    // Points into the processor and owns nothing. It is set by the helper above and is valid as
    // long as that processor lives.
    InstrumentLoadHold* shellHold = nullptr;

    /** Runs the message loop until the sampled instrument has loaded, for at most 10 s. */
    bool waitForSampledInstrument()
    {
        // The calling thread runs messages here, not blocks, so audio stands still during the wait
        // unless a test runs blocks on another thread.
        return pumpMessagesUntil ([this]
                                  { return ProcessorProbe::sampledInstrument (*processor).loaded.load(); },
                                  10000);
    }

    /** A MIDI file of one note, C4, held for a second at 120 bpm. */
    static juce::File writeOneNoteFile()
    {
        juce::MidiMessageSequence track;
        // Times are in ticks: 960 ticks at 480 per quarter note are two quarters, which last one
        // second at 120 bpm. The file carries no tempo event, and 120 bpm is the standard's
        // default.
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);

        const auto path = TestPaths::freshFolder ("player").getChildFile ("one note.mid");
        // The stream is closed when the function returns, so the caller receives the path of a
        // completely written file.
        juce::FileOutputStream out (path);
        file.writeTo (out);
        return path;
    }

    // The event sits on the block's first sample, so the whole block can carry the note.
    static juce::MidiBuffer noteOn (int note, int velocity = 100)
    {
        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        return b;
    }

    // Lets go at the first sample, so the release begins with the block itself.
    static juce::MidiBuffer noteOff (int note)
    {
        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        return b;
    }

    // Members are destroyed in reverse order, so the ports and the audio devices, declared before
    // the processor, go after it.
    FakeMidiPorts ports;
    FakeAudioDevices audioDevices; // the input source's devices; outlives the processor
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    // After a block this holds the events the processor passes on, not the ones that went in.
    juce::MidiBuffer midi;
};
} // namespace

// Follows one key from the on-screen keyboard's state, rather than from the block's MIDI, into the
// sound, the masks and the list of active notes.
TEST_F (ProcessorCallbackTest, KeyboardNoteSoundsOnTheSynthAndLightsTheMasks)
{
    prepare();
    EXPECT_EQ (run(), 0.0f);

    processor->play().keyboardState().noteOn (1, 60, 0.8f);
    EXPECT_GT (run(), 0.01f);
    EXPECT_TRUE (held (60));
    EXPECT_TRUE (sounding (60));
    EXPECT_EQ (processor->play().activeNotes(), std::vector<int> { 60 });

    processor->play().keyboardState().noteOff (1, 60, 0.0f);
    run();
    EXPECT_FALSE (held (60));
    EXPECT_TRUE (processor->play().activeNotes().empty());
    // One block each for the silent start, the key going down and the key going up.
    EXPECT_EQ (processor->play().blocksProcessed(), 3);
}

// Covers both sides of a load: the synth answers while the pack is on its way, and the pack
// answers after it.
TEST_F (ProcessorCallbackTest, TheSynthStandsInWhileTheSampledInstrumentLoadsThenItPlays)
{
    installConstantPack();
    processor->prefs().edit().play.internalInstrument = "wurlitzer";
    ProcessorProbe::sampledInstrument (*processor).reverbWet = 0.0f;
    {
        // The lock is taken before preparing, so the load cannot complete while the block below
        // plays. The scope must close before the wait that follows, or the load would still be
        // held up.
        const juce::ScopedLock loadWaits (ProcessorProbe::sampledInstrument (*processor).lock);
        prepare();
        // Makes sure the next blocks really run during a load; otherwise the synth check would
        // prove nothing.
        ASSERT_TRUE (ProcessorProbe::sampledInstrument (*processor).loading.load());
        run();
        EXPECT_GT (run (noteOn (60)), 0.01f) << "the synth plays while the pack loads";
    }

    ASSERT_TRUE (waitForSampledInstrument());

    // The note the synth began ends there once its key lets go.
    run (noteOff (60));
    // Lets the synth's tail die away so that it cannot add to the exact level measured next. The
    // limit keeps a hanging note from looping for ever; the level check would then fail instead.
    for (int block = 0; block < 400 && run() > 0.0f; ++block)
    {
    }

    // The constant sample at the synth's volume, on both channels.
    run (noteOn (64));
    // Read at the last sample, 511 samples after the note-on. The expected value is 0.5 times the
    // volume of 0.7, which is 0.35.
    EXPECT_NEAR (buffer.getSample (0, kCallbackBlock - 1), 0.5f * 0.7f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, kCallbackBlock - 1), 0.5f * 0.7f, 1.0e-3f);
}

// The note starts on the synth and the instrument arrives while it is held, so the release has to
// find its way to the synth although new notes already go to the instrument.
TEST_F (ProcessorCallbackTest, AHeldLoadKeepsTheKeysOnTheSynthAndANoteHeldAsTheInstrumentArrivesEndsWhenReleased)
{
    ASSERT_NO_FATAL_FAILURE (prepareWithTheInstrumentHeld());

    // Held back: nothing loads, and the keys play on the synth (after the restart's panic).
    EXPECT_FALSE (ProcessorProbe::sampledInstrument (*processor).loading.load());
    // Spends the pending panic on an empty block.
    run();
    EXPECT_GT (run (noteOn (60)), 0.01f);

    // The key went down before this, so the instrument arrives in the middle of a held note.
    shellHold->releaseInstrumentLoad();
    ASSERT_TRUE (waitForSampledInstrument());

    // The key is still down: its note sounds on, though the instrument never heard it start.
    EXPECT_GT (run(), 0.01f) << "the note held over the arrival was cut off";

    // Its release ends it, tail and all; the instrument then plays alone.
    run (noteOff (60));
    // Silence is required before the next note, as a leftover of the synth would shift the exact
    // level below.
    const bool silent = runUntilSilent();
    EXPECT_TRUE (silent) << "the synth's note hangs";

    run (noteOn (64));
    EXPECT_NEAR (buffer.getSample (0, kCallbackBlock - 1), 0.5f * 0.7f, 1.0e-3f);
}

// A second thread plays the device's part while the test's thread runs the message loop that
// brings the instrument in. That is the moment when a wait on the lock, an allocation or a lost
// note-off could occur.
TEST_F (ProcessorCallbackTest, KeysPlayedWhileTheInstrumentArrivesNeitherWaitNorAllocateNorHang)
{
    ASSERT_NO_FATAL_FAILURE (prepareWithTheInstrumentHeld());
    run();             // the restart's panic
    run (noteOn (60)); // the first note's voice, before counting
    run (noteOff (60));

    // The device runs blocks while the pack loads and arrives, a key going down and up every
    // few blocks: the load holds the instrument's lock, and no block may wait for it.
    std::vector<juce::MidiBuffer> downs, ups;
    // The events for 24 keys are built beforehand, because building a MIDI buffer allocates and
    // would be counted in the thread.
    for (int note = 48; note < 72; ++note)
    {
        downs.push_back (noteOn (note));
        ups.push_back (noteOff (note));
    }
    // A named buffer keeps the choice in the loop below a reference to an existing object. A
    // temporary in its place would make the expression copy the chosen buffer, and a copy may
    // allocate.
    const juce::MidiBuffer nothing;

    // Tells the audio thread that the wait is over, so it can count its last blocks.
    std::atomic<bool> arrived { false };
    // Starts at 1 so that the check for 0 passes only if the thread really stored its count.
    size_t allocations = 1;
    int blocksAfterArrival = 0;
    std::thread audio ([&]
                       {
        const ScopedAllocationCount counted;
        // Goes on for 40 blocks after the arrival, so the switch to the instrument lies inside the
        // counted stretch. The upper limit ends the loop if the signal never comes.
        for (int block = 0; blocksAfterArrival < 40 && block < 200000; ++block)
        {
            // Each key has four blocks: down in the first, up in the third. Block 0 presses note
            // 48, block 2 releases it, block 4 presses 49, and after 96 blocks the round starts
            // again.
            const auto key = (size_t) ((block / 4) % 24);
            run (block % 4 == 0 ? downs[key] : block % 4 == 2 ? ups[key] : nothing);
            if (arrived.load())
                ++blocksAfterArrival;
            juce::Thread::yield();
        }
        // The count is stored while its scope is still open, and the test reads it after the join.
        allocations = counted.count(); });

    // Given only once the thread has been started, so that loading and playing overlap.
    shellHold->releaseInstrumentLoad();
    const bool loaded = waitForSampledInstrument();
    // Set even if the load timed out, since the audio thread waits for it. The assertion on the
    // result comes after the join, because leaving the test with a joinable thread would end the
    // program.
    arrived = true;
    audio.join();

    ASSERT_TRUE (loaded);
    EXPECT_EQ (allocations, 0u);

    // Every key up: the synth's notes end and nothing hangs.
    juce::MidiBuffer allUp;
    // The loop may stop between a key's press and its release, so all 128 notes are let go,
    // whichever was last down.
    for (int note = 0; note < 128; ++note)
        allUp.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    run (allUp);
    const bool silent = runUntilSilent();
    EXPECT_TRUE (silent);
}

// Checks the panic's outgoing messages in their exact order, then the state it leaves behind.
TEST_F (ProcessorCallbackTest, PanicReleasesEveryNoteWithItsEvents)
{
    prepare();
    run(); // the restart's own panic
    run (noteOn (64));
    ASSERT_TRUE (held (64));
    // Taken as a baseline so that the test measures this panic alone.
    const int releasedBefore = processor->play().notesReleased();

    ProcessorProbe::panicRequest (*processor) = true;
    run();

    // The events the processor passes on: sixteen note-offs, then sustain and all-notes-off.
    std::vector<juce::MidiMessage> out;
    for (const auto event : midi)
        out.push_back (event.getMessage());

    // One held note gives 16 note-offs, one for each channel, followed by 2 controllers on each of
    // 16 channels, 48 events in all.
    ASSERT_EQ (out.size(), 16u + 32u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& off = out[(size_t) channel - 1];
        // The argument makes a note-on with velocity 0 count as a note-off too.
        EXPECT_TRUE (off.isNoteOff (true) && off.getNoteNumber() == 64 && off.getChannel() == channel);
        EXPECT_EQ (off.getVelocity(), 0);
    }
    for (int channel = 1; channel <= 16; ++channel)
    {
        // The controllers come in pairs after the 16 note-offs: channel 1 has indices 16 and 17,
        // channel 16 has 46 and 47.
        EXPECT_TRUE (out[(size_t) (14 + 2 * channel)].isControllerOfType (64));
        EXPECT_TRUE (out[(size_t) (15 + 2 * channel)].isControllerOfType (123));
        EXPECT_EQ (out[(size_t) (15 + 2 * channel)].getChannel(), channel);
    }

    // The count rises by one for the note, not by sixteen for the messages.
    EXPECT_EQ (processor->play().notesReleased(), releasedBefore + 1);
    EXPECT_FALSE (held (64));
    // The mask 0xffff asks about all sixteen channels at once.
    EXPECT_FALSE (processor->play().keyboardState().isNoteOnForChannels (0xffff, 64));
    // The block consumes the request; were it left standing, each later block would panic again.
    EXPECT_FALSE (ProcessorProbe::panicRequest (*processor).load());
}

// The order within a block matters here: the panic has to act before the block's own events, or it
// would cut off keys that have just been pressed.
TEST_F (ProcessorCallbackTest, APanicEndsWhatSoundedBeforeItsBlockNotTheKeysPlayedInIt)
{
    struct Case
    {
        const char* name;
        bool restart; // a device's restart asks for the panic, else the user
    };
    const Case cases[] { { "a device's restart", true }, { "the user's panic", false } };

    // Both cases run on the same processor, so each one prepares it again and plays off that panic
    // first.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prepare();
        run(); // the restart's own panic
        run (noteOn (64));
        ASSERT_TRUE (sounding (64));

        if (c.restart)
            prepare();
        else
            ProcessorProbe::panicRequest (*processor) = true;

        // Keys played while the device was away arrive at the block's first sample.
        juce::MidiBuffer played;
        played.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        played.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
        played.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
        // Note 72 goes down and up on the same sample, so it must not be left held, which shows
        // that the block's events are taken in their order.
        played.addEvent (juce::MidiMessage::noteOff (1, 72), 0);
        EXPECT_GT (run (played), 0.0f);

        EXPECT_EQ (processor->getActiveNotes(), (std::vector<int> { 60, 67 }));
        EXPECT_TRUE (held (60) && held (67));
        EXPECT_FALSE (held (64) || held (72));
        // The keys are let go so that the next case does not begin with them down.
        run (noteOff (60));
        run (noteOff (67));
    }
}

TEST_F (ProcessorCallbackTest, SilentInputsAreShownButNotPlayed)
{
    prepare();
    run();

    // Delivered as a MIDI input would deliver it, outside the block's buffer and stamped with the
    // time in seconds, hence the factor 0.001.
    ProcessorProbe::silentInputs (*processor).handleIncomingMidiMessage (nullptr, juce::MidiMessage (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), juce::Time::getMillisecondCounterHiRes() * 0.001));

    float peak = 0.0f;
    // Four blocks, about 43 ms, are searched for sound, so a note that came through a little late
    // would be noticed.
    for (int i = 0; i < 4; ++i)
        peak = std::max (peak, run());

    EXPECT_TRUE (held (67));
    EXPECT_EQ (peak, 0.0f) << "a silent input's note never reaches the instrument";

    // A played note of the same kind still sounds.
    EXPECT_GT (std::max (run (noteOn (72)), run()), 0.01f);
}

// The partner's track is set once and stays as it is; only the preference changes, so any
// difference in sound comes from the hearing switch.
TEST_F (ProcessorCallbackTest, LessonPartnerSoundsOnlyWhileHearingIsOn)
{
    prepare();
    run();
    auto* partner = &ProcessorProbe::partnerNotes (*processor).track();
    partner->setNote (55, 90, true);

    // The note is already set on the track, so silence here is due to the switch and not to a
    // missing note.
    EXPECT_EQ (runBlocks (3), 0.0f);

    processor->prefs().edit().lesson.hearLessonPartner = true;
    EXPECT_GT (runBlocks (3), 0.01f);
    EXPECT_FALSE (held (55)) << "the partner's notes play but are not ours";

    // Switching hearing off lets the partner's notes go.
    processor->prefs().edit().lesson.hearLessonPartner = false;
    // 200 blocks are about 2.1 s, time for the note's release to fade away.
    runBlocks (200);
    EXPECT_FALSE (ProcessorProbe::partnerNotes (*processor).isActive());
    // Allows a remainder below 0.0001 of full scale instead of asking for exact zeros.
    EXPECT_LT (run(), 1.0e-4f);
    partner->clearNotes();
}

// The same pitch is down twice, once here and once with the partner. Passing on the partner's
// note-off at once would silence the key still held here, so it is kept back until that key goes
// up.
TEST_F (ProcessorCallbackTest, PartnerNoteOffWaitsWhileTheKeyIsHeldHere)
{
    processor->prefs().edit().play.soundSource = SoundSource::midiOut;
    processor->prefs().edit().midi.hardwareMidiOutId = "out:1";
    prepare();
    run();
    processor->prefs().edit().lesson.hearLessonPartner = true;
    auto* partner = &ProcessorProbe::partnerNotes (*processor).track();

    // The local note uses velocity 100 and the partner's 80, which is how the count below tells
    // them apart.
    run (noteOn (60));
    partner->setNote (60, 80, true);
    run();
    partner->setNote (60, 0, false);
    run();
    // The partner has let go, but the local key is down, so the note-off is on hold.
    EXPECT_TRUE (ProcessorProbe::partnerNotes (*processor).isPendingOff (60));

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // The local release sets the waiting note-off free in the same block.
    run (release);
    EXPECT_FALSE (ProcessorProbe::partnerNotes (*processor).isPendingOff (60));
    EXPECT_FALSE (ProcessorProbe::partnerNotes (*processor).isActive());

    drainMidiOut();
    int partnerOffs = 0, partnerOns = 0;
    // Nothing was drained before, so the restart's panic messages are in this list as well. No
    // note was held at that time, so they add nothing to these counts.
    for (const auto& sent : ports.takeSent())
    {
        partnerOns += sent.message.isNoteOn() && sent.message.getVelocity() == 80 ? 1 : 0;
        partnerOffs += sent.message.isNoteOff (true) && sent.message.getNoteNumber() == 60 ? 1 : 0;
    }
    EXPECT_EQ (partnerOns, 1);
    EXPECT_EQ (partnerOffs, 2) << "the local note-off and the deferred partner note-off";
    partner->clearNotes();
}

// With the hardware as the sound source, a note should appear at the MIDI port and nowhere in the
// audio.
TEST_F (ProcessorCallbackTest, HardwareOutputSourceSendsTheNotesAndKeepsTheDeviceSilent)
{
    processor->prefs().edit().play.soundSource = SoundSource::midiOut;
    processor->prefs().edit().midi.hardwareMidiOutId = "out:1";
    prepare();
    EXPECT_EQ (processor->prefs().values().midi.hardwareMidiOutName, juce::String ("Synth Module")) << "the name is filled from the device";
    run();
    // Sends and discards the restart's panic messages, so that the list read later can be expected
    // to hold exactly one message.
    drainMidiOut();
    ports.takeSent();

    // The output must be exactly silent, yet the note still counts as held in the note state.
    EXPECT_EQ (run (noteOn (62)), 0.0f);
    EXPECT_TRUE (held (62));

    drainMidiOut();
    const auto sent = ports.takeSent();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].message.isNoteOn());
    EXPECT_EQ (sent[0].message.getNoteNumber(), 62);
}

TEST_F (ProcessorCallbackTest, MetronomeClicksReachTheOutputOnlyWhenAudible)
{
    prepare();
    ProcessorProbe::metronome (*processor).controls().running = true;
    ProcessorProbe::metronome (*processor).controls().audible = false;
    // The metronome is running during these blocks, so the silence comes from the audible switch
    // alone.
    EXPECT_EQ (runBlocks (4), 0.0f);

    ProcessorProbe::metronome (*processor).controls().audible = true;
    // Restarts the count so that a click falls within the next two blocks, about 21 ms; otherwise
    // the next beat could lie beyond them.
    ProcessorProbe::metronome (*processor).controls().resetRequest = true;
    EXPECT_GT (runBlocks (2), 0.01f);
    EXPECT_GT (ProcessorProbe::metronome (*processor).published().tickCount.load(), 0);
}

// Checks that the tap, the grab ring and the video ring all receive the same eight blocks, 4096
// frames in total.
TEST_F (ProcessorCallbackTest, TapAndRecordRingsReceiveTheMix)
{
    prepare();
    ProcessorProbe::videoTake (*processor).videoRecording = true;
    processor->play().keyboardState().noteOn (1, 69, 0.9f);
    runBlocks (8);

    EXPECT_EQ (ProcessorProbe::audioTap (*processor).totalFrames.load(), 8 * kCallbackBlock);
    EXPECT_EQ (ProcessorProbe::recordRing (*processor).totalFrames.load(), 8 * kCallbackBlock);
    EXPECT_EQ (ProcessorProbe::videoTake (*processor).videoAudioRing.totalFrames.load(), 8 * kCallbackBlock);

    std::vector<float> left (kCallbackBlock), right (kCallbackBlock);
    // The latest 512 frames are exactly the last block, so their peak can be compared with that of
    // the output buffer.
    ProcessorProbe::audioTap (*processor).readLatest (left.data(), right.data(), kCallbackBlock);
    const auto peakOf = [] (const float* data, int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (data[i]));
        return peak;
    };

    EXPECT_GT (peakOf (left.data(), kCallbackBlock), 0.01f);
    EXPECT_FLOAT_EQ (peakOf (left.data(), kCallbackBlock), buffer.getMagnitude (0, 0, kCallbackBlock)) << "slot 0 alone: no delay";
    // The rings started at frame 0, so the eight blocks lie in the first 4096 samples of the
    // channel and can be read straight from its start.
    EXPECT_GT (peakOf (ProcessorProbe::recordRing (*processor).channel (0), 8 * kCallbackBlock), 0.01f);
    EXPECT_GT (peakOf (ProcessorProbe::videoTake (*processor).videoAudioRing.channel (1), 8 * kCallbackBlock), 0.01f);
}

// Tells a track that is silent because its source is off from one that a switched-on source feeds,
// even when that source delivers no sound.
TEST_F (ProcessorCallbackTest, TheGrabRingKnowsWhichTracksASwitchedOnSourceFed)
{
    prepare();
    auto& mixer = ProcessorProbe::mixer (*processor);
    // Bit 0 stands for T1 and bit 1 for T2.
    mixer.controls (SourceMixer::kInputSource).trackMask = 0b10; // the input on T2, switched off
    // The mask takes effect on the record tracks through this call; the count of 2 confirms that
    // T2 exists before the ring is used.
    processor->takes().rebuildRecordTracks();
    ASSERT_EQ (ProcessorProbe::recordTracks (*processor).activeRecordTrackCount, 2);
    auto& ring = ProcessorProbe::recordRing (*processor);
    ring.waitUntilFilled(); // the ring grew for the second track
    runBlocks (8);
    EXPECT_TRUE (ring.fedWithin (0, kCallbackBlock)) << "T1: the application's sound";
    // Looks back over all eight blocks, so T2 was not fed in any of them.
    EXPECT_FALSE (ring.fedWithin (1, 8 * kCallbackBlock)) << "T2: its only source is off";

    mixer.controls (SourceMixer::kInputSource).enabled = true;
    runBlocks (1);
    EXPECT_TRUE (ring.fedWithin (1, kCallbackBlock));

    // The application's slot off, its clicks in the capture still feed its track.
    mixer.controls (SourceMixer::kAppSource).enabled = false;
    mixer.controls (SourceMixer::kInputSource).enabled = false;
    // Two blocks, so that the 512 frames looked back on lie wholly after the switch.
    runBlocks (2);
    EXPECT_FALSE (ring.fedWithin (0, kCallbackBlock));
    // The fixture has stopped the metronome, so no click is heard; the capture switch alone makes
    // the track count as fed.
    ProcessorProbe::metronome (*processor).controls().inCapture = true;
    runBlocks (1);
    EXPECT_TRUE (ring.fedWithin (0, kCallbackBlock));
    EXPECT_FALSE (ring.fedWithin (1, kCallbackBlock));
}

// The mix is driven to about three times full scale, and both the device's output and the two
// recordings have to stay at or below the limiter's ceiling.
TEST_F (ProcessorCallbackTest, TurnedUpNothingBeyondFullScaleReachesTheDeviceOrATake)
{
    // Six notes of the constant pack at full volume add up to 3.0, with clicks on top.
    installConstantPack();
    processor->prefs().edit().play.internalInstrument = "wurlitzer";
    ProcessorProbe::sampledInstrument (*processor).reverbWet = 0.0f;
    prepare();
    ASSERT_TRUE (waitForSampledInstrument());
    // At this volume each note is 0.5, so the level before the limiter is 6 times 0.5.
    ProcessorProbe::synth (*processor).synthVolume = 1.0f;
    ProcessorProbe::metronome (*processor).controls().running = true;
    ProcessorProbe::metronome (*processor).controls().audible = true;
    ProcessorProbe::videoTake (*processor).videoRecording = true;

    juce::MidiBuffer chord;
    for (const auto note : { 48, 52, 55, 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
    // The chord shares its block with the restart's panic, which does not touch keys played in its
    // own block.
    float devicePeak = run (chord);
    // The braced list is evaluated from left to right, so the buffer is read after the 15 blocks
    // and holds the last of them.
    devicePeak = std::max ({ devicePeak, runBlocks (15), buffer.getMagnitude (1, 0, kCallbackBlock) });

    const auto ringPeak = [] (const float* data, int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, std::abs (data[i]));
        return peak;
    };
    // A lower bound as well as an upper one: turning the whole mix far down would otherwise pass
    // too.
    EXPECT_GT (devicePeak, 0.9f * PeakLimiter::kCeiling) << "loud stays loud";
    EXPECT_LE (devicePeak, PeakLimiter::kCeiling);
    // The chord's block and the 15 after it make 16 blocks, which lie at the start of the ring.
    EXPECT_LE (ringPeak (ProcessorProbe::recordRing (*processor).channel (0), 16 * kCallbackBlock), PeakLimiter::kCeiling) << "the grab-clip ring";
    EXPECT_LE (ringPeak (ProcessorProbe::videoTake (*processor).videoAudioRing.channel (1), 16 * kCallbackBlock), PeakLimiter::kCeiling) << "a video take";
    EXPECT_GT (ProcessorProbe::mixing (*processor).outputLimiter().limitedBlocks(), 0);
}

TEST_F (ProcessorCallbackTest, ClicksInCaptureGoToTheTapButNotTheOutput)
{
    prepare();
    ProcessorProbe::metronome (*processor).controls().running = true;
    ProcessorProbe::metronome (*processor).controls().audible = false;
    ProcessorProbe::metronome (*processor).controls().inCapture = true;
    ProcessorProbe::metronome (*processor).controls().resetRequest = true;

    // Clicks are switched off for the player but on for the capture, so the device must stay
    // exactly silent.
    EXPECT_EQ (runBlocks (2), 0.0f);
    std::vector<float> left (2 * kCallbackBlock), right (2 * kCallbackBlock);
    // Reads both blocks, since the click may lie in either one. The tap fills two channels, though
    // one is enough for the check.
    ProcessorProbe::audioTap (*processor).readLatest (left.data(), right.data(), 2 * kCallbackBlock);
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.01f);
}

// A captured source arrives in its own block size and rate, and the application's sound is held
// back to line up with it.
TEST_F (ProcessorCallbackTest, PushedSourceJoinsTheMixAndDelaysTheApplication)
{
    prepare();
    auto& desktop = SourceMixerProbe::slot (ProcessorProbe::mixer (*processor), SourceMixer::kDesktopSource);
    desktop.enabled = true;

    // A 44.1 kHz source, pushed in blocks of 441, about as fast as it plays.
    std::vector<float> tone (441);
    // The phase carries over from push to push, so the sine has no jumps that would raise the
    // measured peak.
    double phase = 0.0;
    float mixPeak = 0.0f;

    for (int block = 0; block < 200; ++block)
    {
        // In 64 bits: block * kCallbackBlock * 44100 passes INT_MAX from block 96 on.
        const auto pushes = ((juce::int64) block * kCallbackBlock * 44100 / 48000 + 440) / 441 - ((juce::int64) (block - 1) * kCallbackBlock * 44100 / 48000 + 440) / 441;
        // The first block gets four pushes, 40 ms, as a reserve. After that the difference of two
        // rounded-up totals keeps pace: a block needs 470.4 source frames, so block 1 gets 2
        // pushes of 441, block 2 gets 1, and the average is about 1.07.
        for (int p = 0; p < (block == 0 ? 4 : pushes); ++p)
        {
            for (auto& s : tone)
            {
                s = 0.5f * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * 440.0 / 44100.0;
            }
            const float* channels[] { tone.data() };
            ProcessorProbe::mixer (*processor).pushSource (SourceMixer::kDesktopSource, channels, 1, 441, 44100.0);
        }

        EXPECT_EQ (run(), 0.0f) << "captured sources are never played back";
        // The mix bus is where the captured source can be seen, as the output above must stay
        // silent.
        mixPeak = std::max (mixPeak, ProcessorProbe::mixing (*processor).mixBus.getMagnitude (0, 0, kCallbackBlock));
    }

    // The sine keeps its amplitude of 0.5 through the conversion from 44.1 to 48 kHz.
    EXPECT_NEAR (mixPeak, 0.5f, 0.02f);
    EXPECT_TRUE (desktop.primed);
    EXPECT_EQ (ProcessorProbe::mixing (*processor).appDelayRing.lastDelay, kCallbackBlock) << "slot 0 waits one block for the captured source";
    EXPECT_GT (ProcessorProbe::recordRing (*processor).totalFrames.load(), 0);
}

// Ties the sizes to rate and block length, and covers the edges where the ring's length steps up
// to the next power of two.
TEST_F (ProcessorCallbackTest, PrepareSizesTheAlignmentRingAndTheWorkBuffers)
{
    prepare();
    // 0.4 times 48000 is 19200, plus 512 and 3 gives 19715, and the next power of two is 32768.
    EXPECT_EQ (ProcessorProbe::mixing (*processor).appDelayRing.buffer.getNumSamples(), 32768);
    // The length less one, so that a bitwise AND wraps an index: 32768 becomes 0.
    EXPECT_EQ (ProcessorProbe::mixing (*processor).appDelayRing.indexMask, 32767);
    EXPECT_EQ (ProcessorProbe::mixing (*processor).mixBus.getNumSamples(), kCallbackBlock);
    EXPECT_EQ (ProcessorProbe::mixing (*processor).recordTracksBuffer.getNumChannels(), 8);
    EXPECT_EQ (ProcessorProbe::recordRing (*processor).numChannels, 2);
    EXPECT_EQ (ProcessorProbe::videoTake (*processor).videoAudioRing.numChannels, 8);
    // No block has run since the prepare, so the request is still waiting.
    EXPECT_TRUE (ProcessorProbe::panicRequest (*processor).load());
    EXPECT_TRUE (ProcessorProbe::isPrepared (*processor));

    // v = 0.4 × 10240 + 1024 + 3 = 5123 → 8192; a v already a power of two still doubles.
    processor->prepareToPlay (10240.0, 1024);
    EXPECT_EQ (ProcessorProbe::mixing (*processor).appDelayRing.buffer.getNumSamples(), 8192);
    processor->prepareToPlay (10.0, 4093); // v = 4 + 4093 + 3 = 4100
    EXPECT_EQ (ProcessorProbe::mixing (*processor).appDelayRing.buffer.getNumSamples(), 8192);
    processor->prepareToPlay (10.0, 4089); // v = 4096
    EXPECT_EQ (ProcessorProbe::mixing (*processor).appDelayRing.buffer.getNumSamples(), 8192);
}

TEST_F (ProcessorCallbackTest, ADeviceRestartAtTheTakesRateLetsAVideoTakeGoOnAndAnotherRateEndsItAndRebuildsTheRingLater)
{
    /** Counts stop requests, as the platform's window recorder would take them. */
    struct CountingRecorder final : public VideoRecorder
    {
        bool start (void*, const Config&, PullAudio, ErrorCallback, StoppedCallback) override { return true; }
        void stop() override { ++stops; }
        // Read by the test through a plain pointer, while the processor owns the recorder.
        int stops = 0;
    };

    // Same rate first, then half of it, 24000 Hz.
    for (const double restartRate : { kCallbackRate, kCallbackRate / 2.0 })
    {
        SCOPED_TRACE (restartRate);
        const bool sameRate = restartRate == kCallbackRate;
        auto& take = ProcessorProbe::videoTake (*processor);
        prepare();
        take.videoErrorPending = false;
        // Ownership passes to the processor on the next line. The plain pointer stays usable until
        // the next round replaces the recorder.
        auto* recorder = new CountingRecorder();
        ProcessorProbe::videoRecorder (*processor).reset (recorder);
        // Set directly, so a take counts as running without a real recorder having been started.
        take.videoRecording = true;
        // Measured rather than taken as 0, since the ring's count need not start afresh in each
        // round.
        const auto before = take.videoAudioRing.totalFrames.load();
        runBlocks (2);
        ASSERT_EQ (take.videoAudioRing.totalFrames.load(), before + 2 * kCallbackBlock);

        // Called directly and not through the fixture's helper, which uses the fixed rate and
        // waits for the rings; here the state right after the restart is what matters.
        processor->prepareToPlay (restartRate, kCallbackBlock);
        EXPECT_EQ (processor->takes().videoTakeRunning(), sameRate);
        EXPECT_EQ (take.videoErrorPending.load(), ! sameRate);
        if (! sameRate)
        {
            // The text is read under its lock. The scope ends before the posted messages run, so
            // the lock is free for them.
            const juce::ScopedLock guard (take.videoLock);
            EXPECT_EQ (take.videoError, juce::String ("Recording stopped mid-take: the audio device came back at 24000 Hz, not the take's 48000 Hz. "
                                                      "The take keeps what was recorded before that."));
            EXPECT_TRUE (take.videoErrorExplained);
        }
        EXPECT_EQ (take.videoAudioRing.totalFrames.load(), before + 2 * kCallbackBlock) << "the ring is kept, or waits for the posted job";

        // Stopping the recorder and rebuilding the ring are left to the message thread. Before
        // this line the old frames are still there; after it, with the other rate, the count is 0.
        runPostedMessages();
        EXPECT_EQ (recorder->stops, sameRate ? 0 : 1);
        EXPECT_EQ (take.videoAudioRing.totalFrames.load(), sameRate ? before + 2 * kCallbackBlock : 0);
        EXPECT_EQ (take.videoAudioRing.numChannels, 8);
        EXPECT_EQ (take.videoAudioRing.sampleRate, restartRate);
        // Ends the take by hand, so the next round's prepare does not meet a running one.
        take.videoRecording = false;
    }
}

// Covers both directions: a source that was on is running again after the restart, and one that
// was off is not started.
TEST_F (ProcessorCallbackTest, ARestartStopsTheInputSourceWhileResizingAndStartsItAgain)
{
    // The input source exists only in the standalone application.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // The wrapper type counts while the processor is constructed, so both settings are made before
    // it and taken back right after, leaving later processors unaffected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<AudioPluginAudioProcessor> (ports);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto& tap = ProcessorProbe::audioInput (*processor).inputMeterTap;
    // The fake device type has to be registered before the input is enabled, so that "USB
    // Interface" can be found and opened.
    tap.deviceManager.addAudioDeviceType (audioDevices.makeType());
    prepare();
    processor->prefs().edit().audioDevice.inputDevice = "USB Interface";
    processor->sources().setInputEnabled (true);
    ASSERT_TRUE (tap.running.load());

    // The second prepare is the restart; the source's state from before it has to be restored.
    prepare();
    EXPECT_TRUE (tap.running.load());
    EXPECT_TRUE (processor->sources().slotEnabled (SourceMixer::kInputSource));
    EXPECT_NE (audioDevices.current, nullptr);
    EXPECT_EQ (tap.deviceName, juce::String ("USB Interface"));

    processor->sources().setInputEnabled (false);
    prepare();
    EXPECT_FALSE (tap.running.load()) << "a source that was off stays off";
}

// In the standalone shell the device's thread, which a loaded machine would hold back for tens of
// ms and then burst, runs real-time from the first block, where the system lets it; in a host,
// the host schedules its threads and the processor leaves them be.
TEST_F (ProcessorCallbackTest, TheStandaloneDevicesThreadRunsRealTimeAndAHostsIsLeftBe)
{
    if (! ThreadScheduling::realTimeGranted())
        GTEST_SKIP() << "this system grants no real-time scheduling";

    // Both wrappers are tried with the same steps, so the wrapper alone explains a different
    // scheduling policy.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (wrapper);
        {
            // The type is needed just while the processor is made, so the scope ends with the
            // construction.
            ScopedWrapperType shell (wrapper);
            processor = std::make_unique<AudioPluginAudioProcessor> (ports);
        }
        prepare();
        // Written by the device thread and read after the join, so the two never touch it at once.
        ThreadScheduling after;
        std::thread device ([&]
                            {
            // The block runs on a thread of its own, so a change of scheduling does not stick to
            // the test's thread and each round starts with a fresh one.
            run();
            after = ThreadScheduling::ofThisThread(); });
        device.join();
        EXPECT_EQ (after.policy, wrapper == juce::AudioProcessor::wrapperType_Standalone ? SCHED_FIFO : SCHED_OTHER);
    }
}

// A release has to quiet the external device and also drop a note-on still in the queue, which
// would otherwise start a note after the silence.
TEST_F (ProcessorCallbackTest, ReleaseSilencesTheHardwareOutputAndDropsWhatWaits)
{
    processor->prefs().edit().play.soundSource = SoundSource::midiOut;
    processor->prefs().edit().midi.hardwareMidiOutId = "out:1";
    prepare();
    run();
    drainMidiOut();
    ports.takeSent();

    {
        // Held, the drainer skips its 4 ms ticks, so the note is still queued at the release.
        const juce::ScopedLock drainerHeldOff (ProcessorProbe::hardwareMidiOut (*processor).lock);
        // The lock is held by this same thread. A juce::CriticalSection can be entered again by
        // its owner, so these calls are not shut out.
        run (noteOn (60));
        // TearDown releases once more, so a second release has to do no harm.
        processor->releaseResources();
    }

    int sustainOffs = 0, allNotesOffs = 0, noteOns = 0;
    for (const auto& sent : ports.takeSent())
    {
        sustainOffs += sent.message.isControllerOfType (64) ? 1 : 0;
        allNotesOffs += sent.message.isControllerOfType (123) ? 1 : 0;
        noteOns += sent.message.isNoteOn() ? 1 : 0;
    }

    // One sustain-off and one all-notes-off for each of the 16 channels.
    EXPECT_EQ (sustainOffs, 16);
    EXPECT_EQ (allNotesOffs, 16);
    EXPECT_EQ (noteOns, 0);
    EXPECT_FALSE (ProcessorProbe::silentInputs (*processor).isEnabled());
}

// The block is four times the prepared length. The instrument fills all of it, while the tap takes
// just the prepared part.
TEST_F (ProcessorCallbackTest, ALongerBlockThanPreparedStillRendersAndMixesThePreparedLength)
{
    prepare (256);
    processor->play().keyboardState().noteOn (1, 60, 0.8f);
    // Resized after preparing, as the helper sets the buffer to the prepared length.
    buffer.setSize (2, 1024);
    run();
    // Looks at the last quarter, samples 768 to 1023, which a render stopped at 256 would leave
    // silent.
    EXPECT_GT (buffer.getMagnitude (0, 768, 256), 0.01f) << "the instrument renders every sample";
    EXPECT_EQ (ProcessorProbe::audioTap (*processor).totalFrames.load(), 256);
}

TEST_F (ProcessorCallbackTest, TheFilePlayerSoundsButItsEventsDoNotLeaveThePlugIn)
{
    const auto path = writeOneNoteFile();
    prepare();
    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (path, error)) << error;
    // Runs the panic off before the file starts, so that the two do not meet in one block.
    run();
    processor->midiFile().requests().start();
    // The start is a request that a block picks up, so the note may sound in either of the first
    // two.
    EXPECT_GT (std::max (run(), run()), 0.01f);
    EXPECT_TRUE (held (60));

    // Outside the standalone shell the block's MIDI goes on without the file's notes.
    for (const auto event : midi)
        EXPECT_FALSE (event.getMessage().isNoteOn());

    processor->midiFile().eject();
    runBlocks (2);
    EXPECT_FALSE (held (60)) << "ejecting ends the file's notes";
}

// A paused file leaves its note ringing. Playing a key takes over from it, and just the file's own
// notes may be ended by that.
TEST_F (ProcessorCallbackTest, PlayingOverAPausedFileEndsItsRingingNotesButNotTheKeysHeld)
{
    processor->prefs().edit().play.soundSource = SoundSource::midiOut;
    processor->prefs().edit().midi.hardwareMidiOutId = "out:1";
    prepare();
    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (writeOneNoteFile(), error)) << error;
    run();
    processor->midiFile().requests().start();
    runBlocks (2);
    processor->midiFile().requests().pause();
    run();
    // Without a ringing note the rest of the test would have nothing to end.
    ASSERT_GT (ProcessorProbe::midiFilePlayer (*processor).soundingNotes(), 0) << "the file's C4 still rings";
    // Discards what was sent so far, so the note-offs looked at below come from the key's blocks
    // alone.
    drainMidiOut();
    ports.takeSent();

    run (noteOn (72));
    run();
    EXPECT_EQ (ProcessorProbe::midiFilePlayer (*processor).soundingNotes(), 0);

    drainMidiOut();
    bool fileNoteEnded = false;
    for (const auto& sent : ports.takeSent())
    {
        fileNoteEnded = fileNoteEnded || (sent.message.isNoteOff (true) && sent.message.getNoteNumber() == 60);
        EXPECT_FALSE (sent.message.isNoteOff (true) && sent.message.getNoteNumber() == 72) << "the key held here keeps sounding";
    }
    EXPECT_TRUE (fileNoteEnded);
    EXPECT_TRUE (held (72));
}

// Switches on nearly every part at once and counts allocations around the callback alone, for 3000
// blocks or 32 s of audio.
TEST_F (ProcessorCallbackTest, ThousandsOfBlocksWithEverythingActiveAllocateNothing)
{
    installConstantPack();
    processor->prefs().edit().play.internalInstrument = "wurlitzer";
    processor->prefs().edit().midi.hardwareMidiOutId = "out:1";
    prepare();
    // Waits for the load, so that the counted blocks include the sampled instrument playing.
    ASSERT_TRUE (waitForSampledInstrument());
    ProcessorProbe::metronome (*processor).controls().running = true;
    ProcessorProbe::metronome (*processor).controls().inCapture = true;
    processor->prefs().edit().lesson.hearLessonPartner = true;
    processor->prefs().edit().play.sustainEnabled = true;
    ProcessorProbe::mixer (*processor).controls (SourceMixer::kDesktopSource).enabled = true;
    ProcessorProbe::mixer (*processor).controls (SourceMixer::kInputSource).enabled = true;
    ProcessorProbe::mixer (*processor).controls (SourceMixer::kInputSource).trackMask = 2;
    // Must follow the change of mask and come before the recording starts, since the recorder is
    // handed the track list this builds.
    processor->takes().rebuildRecordTracks();
    ProcessorProbe::videoTake (*processor).videoRecording = true;

    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (writeOneNoteFile(), error)) << error;
    // The file's one note lasts a second, so within 32 s it loops many times.
    processor->midiFile().editTransport().loop = true;
    processor->midiFile().requests().start();
    processor->prefs().edit().play.playerInMidiTakes = true;

    ProcessorProbe::recorder (*processor).recSaveDir = TestPaths::freshFolder ("takes");
    ASSERT_TRUE (ProcessorProbe::recorder (*processor).startRecording (kCallbackRate, ProcessorProbe::recordTracks (*processor).activeRecordTracks, ProcessorProbe::recordTracks (*processor).activeRecordTrackCount));
    ProcessorProbe::midiRecorder (*processor).startTake ({ 120.0, 4, 4, kCallbackRate, TestPaths::freshFolder ("midi takes") });

    std::vector<float> tone (480, 0.25f);
    const float* channels[] { tone.data() };
    std::size_t allocations = 0;

    for (int block = 0; block < 3000; ++block)
    {
        // Message-thread and device-thread work between blocks, outside the counted scope.
        const int note = 48 + block % 24;
        // This buffer is built and filled before the counter exists, so its storage is not charged
        // to the callback.
        juce::MidiBuffer in;
        if (block % 3 == 0)
        {
            processor->play().keyboardState().noteOn (1, note, 0.7f);
            in.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 0);
        }
        // In these blocks note - 1 is the key pressed one block earlier: block 3 presses 51, and
        // block 4 has note 52 and releases 51.
        if (block % 3 == 1)
            processor->play().keyboardState().noteOff (1, note - 1, 0.0f);
        if (block % 5 == 0)
            ProcessorProbe::silentInputs (*processor).handleIncomingMidiMessage (nullptr, juce::MidiMessage (juce::MidiMessage::noteOn (2, note + 12, (juce::uint8) 90), juce::Time::getMillisecondCounterHiRes() * 0.001));
        if (block % 7 == 0)
            ProcessorProbe::partnerNotes (*processor).track().setNote (note + 7, block % 14 == 0 ? 100 : 0, block % 14 == 0);
        if (block % 400 == 0)
            ProcessorProbe::panicRequest (*processor) = true;
        // Changes every 500 blocks, so the 3000 blocks go through three sources twice.
        processor->prefs().edit().play.soundSource = static_cast<SoundSource> ((block / 500) % 3);
        // 480 frames at 44.1 kHz are about 10.9 ms, slightly more than a block uses up. At 96 kHz
        // the same count is 5 ms, so the input source gets less than half of what a block needs.
        ProcessorProbe::mixer (*processor).pushSource (SourceMixer::kDesktopSource, channels, 1, 480, 44100.0);
        ProcessorProbe::mixer (*processor).pushSource (SourceMixer::kInputSource, channels, 1, 480, 96000.0);
        if (block % 64 == 0)
            drainMidiOut();

        // The steps of the fixture's run are written out here, because the counter has to start
        // after the buffers are filled.
        buffer.clear();
        midi.clear();
        midi.addEvents (in, 0, -1, 0);

        const ScopedAllocationCount counted;
        if (block % 50 == 0) // a setter that bumps the stored revision, from the audio side
            processor->play().setSustain (block % 100 == 0);
        processor->processBlock (buffer, midi);
        // Added up inside the scope, block by block, so the work between the blocks stays out of
        // the total.
        allocations += counted.count();
    }

    // Both recorders are stopped before their files are checked, outside any counted scope.
    ProcessorProbe::recorder (*processor).stopRecording();
    const auto midiTake = ProcessorProbe::midiRecorder (*processor).finishTake().file;

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (ProcessorProbe::mixing (*processor).outputLimiter().limitedBlocks(), 0) << "the counted blocks include limited ones";
    // The keyboard alone presses a key in every third block, 1000 presses in all, so the bound
    // leaves a wide margin.
    EXPECT_GT (ProcessorProbe::noteState (*processor).published().notesPlayed.load(), 500);
    EXPECT_TRUE (ProcessorProbe::sampledInstrument (*processor).loaded.load());
    EXPECT_EQ (ProcessorProbe::recorder (*processor).lastFiles().size(), 2) << "T1 and T2 were recorded";
    EXPECT_TRUE (midiTake.existsAsFile());
    EXPECT_GT (processor->midiFile().published().changeCount.load(), 1u) << "the file looped";
    EXPECT_GT (ProcessorProbe::mixer (*processor).published (SourceMixer::kDesktopSource).publishedFill.load(), 0);
    ProcessorProbe::partnerNotes (*processor).track().clearNotes();
}

// Changes settings from a second thread while blocks run, and asks for finite samples and a
// correct block count at the end.
TEST_F (ProcessorCallbackTest, MessageThreadFlippingEveryRequestDuringAudioStaysSound)
{
    processor->prefs().edit().midi.hardwareMidiOutId = "out:1";
    prepare();
    std::atomic<bool> stop { false };

    // One round of flips per block, at an arbitrary point of it.
    std::thread messageThread ([this, &stop]
                               {
        // Differs from the count of 0 before the first block, so the first round of changes starts
        // without waiting.
        int seen = -1;

        for (int i = 0; ! stop.load(); ++i)
        {
            // Paces the changes to one round per block. The stop flag is tested here too, as the
            // count no longer moves after the last block and the thread would wait for ever.
            while (processor->play().blocksProcessed() == seen && ! stop.load())
                std::this_thread::yield();

            seen = processor->play().blocksProcessed();

            ProcessorProbe::panicRequest (*processor) = true;
            ProcessorProbe::metronome (*processor).controls().resetRequest = true;
            // Each switch follows its own bit of the counter, so one flips every round, the next
            // every second round, and so on, giving many combinations.
            ProcessorProbe::metronome (*processor).controls().running = (i & 1) != 0;
            ProcessorProbe::metronome (*processor).controls().inCapture = (i & 2) != 0;
            ProcessorProbe::metronome (*processor).controls().audible = (i & 4) != 0;
            processor->prefs().edit().play.soundSource = static_cast<SoundSource> (i % 4);
            processor->prefs().edit().lesson.hearLessonPartner = (i & 8) != 0;
            processor->prefs().edit().play.sustainEnabled = (i & 16) != 0;
            processor->prefs().edit().play.passInputToOutput = (i & 32) != 0;
            processor->prefs().edit().play.analysisSource = static_cast<AnalysisSource> ((i >> 6) & 1);
            // Runs from -100 to 99, so both signs and zero occur.
            processor->prefs().edit().play.captureSyncMs = (i % 200) - 100;
            ProcessorProbe::mixer (*processor).controls (SourceMixer::kDesktopSource).enabled = (i & 128) != 0;
            ProcessorProbe::partnerNotes (*processor).track().setNote (40 + i % 40, (juce::uint8) (i % 128), (i & 1) != 0);
            processor->play().keyboardState().noteOn (1, 30 + i % 60, 0.5f);
            // Releases run half a cycle behind: the key pressed in round i goes up in round i +
            // 30, so about 30 keys are down at any time.
            processor->play().keyboardState().noteOff (1, 30 + (i + 30) % 60, 0.0f);
        } });

    // Gathered into one flag, as an expectation for each of the 3,072,000 samples could flood the
    // output with failures.
    bool finite = true;
    for (int block = 0; block < 3000; ++block)
    {
        run();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kCallbackBlock; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
    }

    // The flag must be set before the join, since the thread ends on nothing else.
    stop = true;
    messageThread.join();
    // Cleared after the join, so the other thread can no longer set notes again.
    ProcessorProbe::partnerNotes (*processor).track().clearNotes();

    EXPECT_TRUE (finite);
    EXPECT_EQ (processor->play().blocksProcessed(), 3000);
    EXPECT_GT (processor->play().notesReleased(), 0);
}

// An input riding in the device that runs the processor comes from that callback's own buffers:
// each block of the mix and of the record tracks holds them as they came, mono or stereo as
// chosen, with nothing allocated; a block the relay brings no inputs for adds nothing.
TEST_F (ProcessorCallbackTest, AnInputInTheDevicesOwnCallbackIsMixedAsItCameWithoutAllocating)
{
    prepare();
    auto& tap = ProcessorProbe::audioInput (*processor).inputMeterTap;
    // No note is played and the metronome is stopped, so the input is the only thing in the mix
    // and can be compared sample for sample.
    ProcessorProbe::mixer (*processor).controls (SourceMixer::kInputSource).enabled = true;
    tap.inApplicationDevice = true;
    const auto& mixing = ProcessorProbe::mixing (*processor);

    std::vector<float> left (kCallbackBlock), right (kCallbackBlock);
    for (int i = 0; i < kCallbackBlock; ++i)
    {
        // The channels differ in level, sign and frequency, so swapped or blended channels would
        // show up.
        left[(size_t) i] = 0.25f * (float) std::sin (0.01 * i);
        right[(size_t) i] = -0.125f * (float) std::cos (0.02 * i);
    }
    const float* channels[] { left.data(), right.data() };

    for (const bool mono : { true, false })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        tap.mono = mono;
        std::size_t allocations = 0;
        for (int block = 0; block < 4; ++block)
        {
            const ScopedAllocationCount counted;
            // The inputs are handed over before the block and taken back after it, because a
            // device's buffers belong to its callback and must not be read later.
            processor->receiveDeviceInputs ({ channels, 2, kCallbackBlock });
            run();
            processor->receiveDeviceInputs ({});
            allocations += counted.count();
        }

        EXPECT_EQ (allocations, 0u);
        for (int i = 0; i < kCallbackBlock; ++i)
        {
            // Compared for exact equality: the samples pass with no rate conversion, delay or
            // change of level. The values come from the last of the four blocks.
            ASSERT_EQ (mixing.mixBus.getSample (0, i), left[(size_t) i]) << i;
            // In mono the left channel is placed on both sides.
            ASSERT_EQ (mixing.mixBus.getSample (1, i), mono ? left[(size_t) i] : right[(size_t) i]) << i;
            ASSERT_EQ (mixing.recordTracksBuffer.getSample (1, i), mono ? left[(size_t) i] : right[(size_t) i]) << i;
        }
    }

    run();
    // Covers all channels, so nothing of the previous block's input may remain on either side.
    EXPECT_EQ (mixing.mixBus.getMagnitude (0, kCallbackBlock), 0.0f) << "a block without inputs took old ones";
    tap.inApplicationDevice = false;
}
