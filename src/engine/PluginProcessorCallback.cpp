// The audio callback: every note source of the application becomes sound and published state,
// once per block, without allocating, logging or waiting on anything but a few short locks.

#include "engine/PluginProcessor.h"

#include <cstring>

namespace
{
constexpr int kBlockMidiBytes = BlockMidi::kBlockMidiBytes;

/** The sample of the block's last event that may change the notes shown (a note or the sustain
    pedal), or -1 when none does. */
int lastNoteChange (const juce::MidiBuffer& midi) noexcept
{
    int last = -1;
    for (const auto event : midi)
    {
        if (event.numBytes < 2)
            continue;
        const auto kind = event.data[0] & 0xf0;
        if (kind == 0x80 || kind == 0x90 || (kind == 0xb0 && event.data[1] == 64))
            last = event.samplePosition;
    }
    return last;
}
} // namespace

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    const int n = buffer.getNumSamples();
    const int m = std::min (n, mixing.mixBus.getNumSamples());
    const int totalInputs = getTotalNumInputChannels();
    const bool standalone = wrapperType == wrapperType_Standalone;

    // The shell's device may call from a thread at normal priority, which a loaded machine holds
    // back for tens of ms, then a burst; in a host, the host schedules its own threads.
    if (standalone)
        audioThreadRaise.onCallback();

    auto& blockMidi = midiBuffers.block;
    midiBuffers.take (midi, n);

    // The MIDI inputs' events, taken only by a block that plays them: what was played while the
    // device started or stood still waits in the queue until then. They go straight into the
    // block when the host sent nothing, as the standalone player never does.
    if (deviceInputs.midi != nullptr)
    {
        if (blockMidi.isEmpty())
            deviceInputs.midi->takeBlock (blockMidi, n, preparedSampleRate);
        else if (deviceInputs.midi->takeBlock (midiBuffers.arrived, n, preparedSampleRate))
            BlockMidi::appendWithin (blockMidi, BlockMidi::kIncomingMidiBytes, midiBuffers.arrived, n);
    }

    // Input copy.
    const int inputSamples = std::min (n, inputCopy.getNumSamples());

    if (inputSamples > 0)
        for (int c = 0; c < std::min ({ totalInputs, inputCopy.getNumChannels(), buffer.getNumChannels() }); ++c)
            inputCopy.copyFrom (c, 0, buffer, c, 0, inputSamples);

    // Panic, ahead of the block's own events: after a restart it ends what sounded before, not
    // the keys played while the device was away. A block too full for the panic's events leaves
    // the request for the next one.
    if (midiBuffers.hasRoomForPanic() && panicRequest.exchange (false))
    {
        auto& played = midiBuffers.arrived; // reserved as the block is: their storage may trade places
        played.swapWith (blockMidi);
        blockMidi.clear();
        notesReleased.fetch_add (noteState.appendPanic (blockMidi), std::memory_order_relaxed);
        BlockMidi::appendWithin (blockMidi, kBlockMidiBytes, played, n);
    }

    // Silent inputs: shown, not played.
    auto& silentMidi = midiBuffers.silent;
    silentInputs.removeNextBlock (silentMidi, n);
    BlockMidi::appendWithin (blockMidi, kBlockMidiBytes, silentMidi, n);

    noteState.firstPass (blockMidi);

    // Outside the standalone shell the block's own MIDI may leave without the merged notes.
    const bool thruCopied = ! settings.play.playerSendToPluginOut.load (std::memory_order_relaxed) && ! standalone;

    if (thruCopied)
    {
        midiBuffers.thru.clear();
        BlockMidi::appendWithin (midiBuffers.thru, kBlockMidiBytes, blockMidi, n);
    }

    auto& playerMidi = midiBuffers.player;
    playerMidi.clear();
    midiFilePlayer.processBlock (playerMidi, silentMidi, n);
    BlockMidi::appendWithin (blockMidi, kBlockMidiBytes, playerMidi, n);

    const bool playerEvents = ! playerMidi.isEmpty();
    const bool silentEvents = ! silentMidi.isEmpty();

    keyboardState.processNextMidiBuffer (blockMidi, 0, n, true);

    // Playing over a stopped file ends the file's ringing notes, except the keys held here.
    midiFilePlayer.requestHeldFlushIfUserPlays (blockMidi, playerEvents, noteState.rawHeld()[0], noteState.rawHeld()[1], noteState.pedalChannels());

    if (midiRecorder.isRecording())
        feedMidiTake (playerEvents, n);

    // A video take shows each change of the notes from its own sample of the sound.
    videoTake.notesPublishing();
    noteState.afterMerge (blockMidi, settings.play.sustainEnabled.load (std::memory_order_relaxed), keyboardState, n);
    videoTake.notesPublished (lastNoteChange (blockMidi), m);

    juce::MidiBuffer* instrumentInput = &blockMidi;

    if (silentEvents)
    {
        SilentMidiInputs::removeSilentEvents (blockMidi, silentMidi, midiBuffers.instrument);
        instrumentInput = &midiBuffers.instrument;
    }

    if (settings.lesson.hearLessonPartner.load (std::memory_order_relaxed) || partnerNotes.isActive())
        instrumentInput = addPartnerNotes (instrumentInput, n);

    if (! buffer.hasBeenCleared())
        buffer.clear();

    playInstrument (buffer, *instrumentInput, n);

    // Pass-through input.
    const int totalOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int copiedInputs = std::min (totalInputs, inputCopy.getNumChannels());

    if (inputSamples > 0 && copiedInputs > 0 && totalOutputs > 0 && settings.play.passInputToOutput.load (std::memory_order_relaxed)
        && ! inputCopy.hasBeenCleared())
    {
        for (int c = 0; c < totalOutputs; ++c)
            buffer.addFrom (c, 0, inputCopy, std::min (c, copiedInputs - 1), 0, inputSamples);
    }

    const auto* schedule = midiFilePlayer.currentSchedule();
    const auto& transport = midiFilePlayer.transport();
    const Metronome::FileClock fileClock { settings.play.playerSyncMetronomeTempo,
                                           transport.playing.load (std::memory_order_relaxed),
                                           midiFilePlayer.blockStart(),
                                           transport.tempoScale.load (std::memory_order_relaxed),
                                           (int) midiFilePlayer.published().changeCount.load (std::memory_order_relaxed),
                                           schedule != nullptr ? schedule->fileBpm : 0.0,
                                           schedule != nullptr ? schedule->meterSegs.data() : nullptr,
                                           schedule != nullptr ? (int) schedule->meterSegs.size() : 0,
                                           midiFilePlayer.hasEnded() };
    metronome.advance (clickBuffer, m, standalone ? nullptr : getPlayHead(), fileClock);

    mixing.process (buffer, inputCopy, totalInputs > 0, clickBuffer, n, m, deviceInputs);

    // MIDI out: outside the standalone shell, the player's and the keyboards' notes stay inside.
    if (thruCopied && playerEvents)
        blockMidi.swapWith (midiBuffers.thru);

    midiBuffers.handBack (midi);
}

juce::MidiBuffer* AudioPluginAudioProcessor::addPartnerNotes (juce::MidiBuffer* instrumentInput, int numSamples)
{
    auto& instrumentMidi = midiBuffers.instrument;

    partnerNotes.update (settings.lesson.hearLessonPartner.load (std::memory_order_relaxed),
                         noteState.published().heldMask,
                         [&] (juce::uint8 status, int note, int velocity)
                         {
                             if (instrumentInput != &instrumentMidi)
                             {
                                 instrumentMidi.clear();
                                 BlockMidi::appendWithin (instrumentMidi, kBlockMidiBytes, *instrumentInput, numSamples);
                                 instrumentInput = &instrumentMidi;
                             }

                             BlockMidi::appendNote (instrumentMidi, kBlockMidiBytes + BlockMidi::kPartnerMidiBytes, status, note, velocity);
                         });

    return instrumentInput;
}

void AudioPluginAudioProcessor::feedMidiTake (bool playerEvents, int numSamples)
{
    // The file's own events stay out of takes unless asked for: skip each block event that
    // matches, in order, the next one the player produced.
    const bool skipPlayer = playerEvents && ! settings.play.playerInMidiTakes.load (std::memory_order_relaxed);
    const auto& playerMidi = midiBuffers.player;
    auto nextPlayer = playerMidi.cbegin();
    const auto clock = midiTakeClock.load (std::memory_order_relaxed);

    for (const auto event : midiBuffers.block)
    {
        if (skipPlayer && nextPlayer != playerMidi.cend())
        {
            const auto played = *nextPlayer;

            if (played.samplePosition == event.samplePosition && played.numBytes == event.numBytes
                && std::memcmp (played.data, event.data, (size_t) event.numBytes) == 0)
            {
                ++nextPlayer;
                continue;
            }
        }

        midiRecorder.push (clock + event.samplePosition, event.data, event.numBytes);
    }

    midiTakeClock.store (clock + numSamples, std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::addSampledInstrument (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto& rendered = sampledInstrument.renderBuffer;

    if (rendered.hasBeenCleared())
        return;

    const float gain = synth.synthVolume.load (std::memory_order_relaxed);
    buffer.addFrom (0, 0, rendered, 0, 0, numSamples, gain);

    for (int c = 1; c < buffer.getNumChannels(); ++c)
        buffer.addFrom (c, 0, rendered, 1, 0, numSamples, gain);
}

void AudioPluginAudioProcessor::endSynthNotes (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& events, int numSamples)
{
    // Notes the synth began while it stood in (the instrument still loading) sound on until their
    // keys let go and their tails end there: the instrument never heard them start.
    bool sounding = false;
    for (int v = 0; v < synth.getNumVoices() && ! sounding; ++v)
        sounding = synth.getVoice (v)->isVoiceActive();

    if (! sounding)
        return;

    auto& ending = midiBuffers.synthEnding;
    ending.clear();

    for (const auto event : events)
    {
        const bool noteOn = event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
        if (! noteOn)
            ending.addEvent (event.data, event.numBytes, event.samplePosition);
    }

    synth.renderNextBlock (buffer, ending, 0, numSamples);
}

void AudioPluginAudioProcessor::playInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& events, int numSamples)
{
    switch (settings.play.soundSource.load (std::memory_order_relaxed))
    {
        case SoundSource::sampled:
            // The sampled instrument when it can play this block, else the synth in its place.
            if (buffer.getNumChannels() > 0
                && sampledInstrument.renderBlock (events, numSamples) == SampledInstrument::Rendered::sampler)
            {
                addSampledInstrument (buffer, numSamples);
                endSynthNotes (buffer, events, numSamples);
            }
            else
                synth.renderNextBlock (buffer, events, 0, numSamples);
            break;

        case SoundSource::plugin:
            externalInstrument.renderBlock (buffer, events);
            break;

        case SoundSource::midiOut:
            hardwareMidiOut.queueBlock (events);
            break;

        default:
            break;
    }
}
