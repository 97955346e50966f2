// The audio callback: every note source of the application becomes sound and published state,
// once per block, without allocating, logging or waiting on anything but a few short locks.

#include "engine/PluginProcessor.h"

#include <cstring>

namespace
{
constexpr int kEventOverheadBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

/** Appends the events of source in [0, numSamples) while they fit in the first capacityBytes of
    dest, which prepareToPlay reserved; the rest are dropped so the audio thread never grows a
    buffer. */
void appendWithin (juce::MidiBuffer& dest, int capacityBytes, const juce::MidiBuffer& source, int numSamples)
{
    for (const auto event : source)
    {
        if (event.samplePosition < 0 || event.samplePosition >= numSamples)
            continue;

        if (dest.data.size() + kEventOverheadBytes + event.numBytes > capacityBytes)
            return;

        dest.addEvent (event.data, event.numBytes, event.samplePosition);
    }
}

/** The 3-byte event the callback creates itself, at sample 0, when it fits. */
void appendNote (juce::MidiBuffer& dest, int capacityBytes, juce::uint8 status, int note, int velocity)
{
    if (dest.data.size() + kEventOverheadBytes + 3 > capacityBytes)
        return;

    const juce::uint8 bytes[] { status, (juce::uint8) note, (juce::uint8) velocity };
    dest.addEvent (bytes, 3, 0);
}

bool maskHas (const NoteState::Mask& mask, int note)
{
    return ((mask[(size_t) (note >> 6)].load (std::memory_order_relaxed) >> (note & 63)) & 1u) != 0;
}
} // namespace

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    const int n = buffer.getNumSamples();
    const int m = std::min (n, mixBus.getNumSamples());
    const int totalInputs = getTotalNumInputChannels();
    const bool standalone = wrapperType == wrapperType_Standalone;

    takeBlockMidi (midi, n);

    // Input copy.
    const int inputSamples = std::min (n, inputCopy.getNumSamples());

    if (inputSamples > 0)
        for (int c = 0; c < std::min ({ totalInputs, inputCopy.getNumChannels(), buffer.getNumChannels() }); ++c)
            inputCopy.copyFrom (c, 0, buffer, c, 0, inputSamples);

    // Panic.
    // A block too full for the panic's events leaves the request for the next one.
    if (blockMidi.data.size() + kPanicMidiBytes <= kBlockMidiBytes && panicRequest.exchange (false))
        notesReleased.fetch_add (noteState.appendPanic (blockMidi), std::memory_order_relaxed);

    // Silent inputs: shown, not played.
    silentInputs.removeNextBlock (silentMidi, n);
    appendWithin (blockMidi, kBlockMidiBytes, silentMidi, n);

    noteState.firstPass (blockMidi);

    // Outside the standalone shell the block's own MIDI may leave without the merged notes.
    const bool thruCopied = ! settings.play.playerSendToPluginOut.load (std::memory_order_relaxed) && ! standalone;

    if (thruCopied)
    {
        thruMidi.clear();
        appendWithin (thruMidi, kBlockMidiBytes, blockMidi, n);
    }

    playerMidi.clear();
    midiFilePlayer.processBlock (playerMidi, silentMidi, n);
    appendWithin (blockMidi, kBlockMidiBytes, playerMidi, n);

    const bool playerEvents = ! playerMidi.isEmpty();
    const bool silentEvents = ! silentMidi.isEmpty();

    keyboardState.processNextMidiBuffer (blockMidi, 0, n, true);

    // Playing over a stopped file ends the file's ringing notes, except the keys held here.
    midiFilePlayer.requestHeldFlushIfUserPlays (blockMidi, playerEvents, noteState.rawHeldMask[0], noteState.rawHeldMask[1], noteState.sustainChannels);

    if (midiRecorder.isRecording())
        feedMidiTake (playerEvents, n);

    noteState.afterMerge (blockMidi, settings.play.sustainEnabled.load (std::memory_order_relaxed), keyboardState, n);

    juce::MidiBuffer* instrumentInput = &blockMidi;

    if (silentEvents)
    {
        SilentMidiInputs::removeSilentEvents (blockMidi, silentMidi, instrumentMidi);
        instrumentInput = &instrumentMidi;
    }

    if (settings.lesson.hearLessonPartner.load (std::memory_order_relaxed) || partnerActive)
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

    const auto* schedule = midiFilePlayer.schedule.get();
    const Metronome::FileClock fileClock { settings.play.playerSyncMetronomeTempo,
                                           midiFilePlayer.playing.load (std::memory_order_relaxed),
                                           midiFilePlayer.blockStartPosition,
                                           midiFilePlayer.tempoScale.load (std::memory_order_relaxed),
                                           (int) midiFilePlayer.changeCount.load (std::memory_order_relaxed),
                                           schedule != nullptr ? schedule->fileBpm : 0.0,
                                           schedule != nullptr ? schedule->meterSegs.data() : nullptr,
                                           schedule != nullptr ? (int) schedule->meterSegs.size() : 0 };
    metronome.advance (clickBuffer, m, standalone ? nullptr : getPlayHead(), fileClock);

    mixSourcesAndTaps (buffer, n, m);

    // MIDI out: outside the standalone shell, the player's and the keyboards' notes stay inside.
    if (thruCopied && playerEvents)
        blockMidi.swapWith (thruMidi);

    handBlockMidi (midi);
}

void AudioPluginAudioProcessor::takeBlockMidi (juce::MidiBuffer& midi, int numSamples)
{
    // A host that reuses its buffer gets back the storage handed to it last block, which is
    // known to be reserved: swap it in rather than copy. (Were the address ever reused for a
    // smaller buffer, appends would grow it: a stray allocation, never a fault.)
    if (handedMidiStorage != nullptr && midi.data.data() == handedMidiStorage)
    {
        blockMidi.swapWith (midi);
        return;
    }

    // Only a host that changes buffers between blocks makes this grow anything, once per change.
    blockMidi.ensureSize (kBlockMidiBytes);
    blockMidi.clear();
    appendWithin (blockMidi, kBlockMidiBytes, midi, numSamples);
}

void AudioPluginAudioProcessor::handBlockMidi (juce::MidiBuffer& midi)
{
    midi.swapWith (blockMidi);
    handedMidiStorage = midi.data.data();
}

juce::MidiBuffer* AudioPluginAudioProcessor::addPartnerNotes (juce::MidiBuffer* instrumentInput, int numSamples)
{
    const bool hearing = settings.lesson.hearLessonPartner.load (std::memory_order_relaxed);
    bool anyActive = false;

    auto emit = [&] (juce::uint8 status, int note, int velocity)
    {
        if (instrumentInput != &instrumentMidi)
        {
            instrumentMidi.clear();
            appendWithin (instrumentMidi, kBlockMidiBytes, *instrumentInput, numSamples);
            instrumentInput = &instrumentMidi;
        }

        appendNote (instrumentMidi, kBlockMidiBytes + kPartnerMidiBytes, status, note, velocity);
    };

    for (int k = 0; k < 128; ++k)
    {
        const auto index = (size_t) k;
        const int velocity = hearing ? partnerTrack->velocity[index].load (std::memory_order_relaxed) : 0;
        const bool heldHere = maskHas (noteState.heldMask, k);

        if (partnerSounding[index] == (velocity > 0))
        {
            if (partnerPendingOff[index] && ! heldHere)
            {
                emit (0x80, k, 0);
                partnerPendingOff[index] = false;
            }
        }
        else if (velocity == 0)
        {
            // The partner let go; while the key is held here its note-off would cut the local note.
            if (heldHere)
                partnerPendingOff[index] = true;
            else
                emit (0x80, k, 0);

            partnerSounding[index] = false;
        }
        else
        {
            emit (0x90, k, std::min (velocity, 127));
            partnerPendingOff[index] = false;
            partnerSounding[index] = true;
        }

        anyActive = anyActive || velocity > 0 || partnerPendingOff[index];
    }

    partnerActive = anyActive;
    return instrumentInput;
}

void AudioPluginAudioProcessor::feedMidiTake (bool playerEvents, int numSamples)
{
    // The file's own events stay out of takes unless asked for: skip each block event that
    // matches, in order, the next one the player produced.
    const bool skipPlayer = playerEvents && ! settings.play.playerInMidiTakes.load (std::memory_order_relaxed);
    auto nextPlayer = playerMidi.cbegin();
    const auto clock = midiTakeClock.load (std::memory_order_relaxed);

    for (const auto event : blockMidi)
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

void AudioPluginAudioProcessor::playInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& events, int numSamples)
{
    switch (settings.play.soundSource.load (std::memory_order_relaxed))
    {
        case SoundSource::sampled:
            // The sampled instrument when it can play this block, else the synth in its place.
            if (buffer.getNumChannels() > 0
                && sampledInstrument.renderBlock (events, numSamples) == SampledInstrument::Rendered::sampler)
                addSampledInstrument (buffer, numSamples);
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
