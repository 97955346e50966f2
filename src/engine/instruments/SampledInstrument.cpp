#include "engine/instruments/SampledInstrument.h"

#include "base/TonariumLog.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int kPitchWheelCentre = 8192;
} // namespace

/** Loads one pack. Reaches the instrument through a plain reference: the instrument's destructor
    drains the pool before anything of it goes, so the reference outlives every job. */
class SampledInstrument::LoadJob final : public juce::ThreadPoolJob
{
public:
    LoadJob (SampledInstrument& owner, juce::WeakReference<SampledInstrument> self, int requestGeneration, const juce::String& id, const juce::String& path)
        : juce::ThreadPoolJob ("sampled instrument load")
        , instrument (owner)
        , weak (std::move (self))
        , jobGeneration (requestGeneration)
        , packId (id)
        , sfzPath (path)
    {
    }

    JobStatus runJob() override
    {
        if (instrument.generation.load() != jobGeneration)
            return jobHasFinished;

        bool ok = false;
        {
            const juce::ScopedLock sl (instrument.lock);
            if (instrument.generation.load() != jobGeneration)
                return jobHasFinished;

            instrument.applyEngineSetupLocked();
            instrument.engineLoadGeneration.store (jobGeneration);
            ok = instrument.engine->loadSfzFile (sfzPath.toStdString());
            instrument.applyEngineSetupLocked(); // a prepare during the load could not take the lock
        }

        instrument.finishLoad (jobGeneration, packId, ok, weak);
        return jobHasFinished;
    }

private:
    SampledInstrument& instrument;
    const juce::WeakReference<SampledInstrument> weak; // only ever read on the message thread
    const int jobGeneration;
    const juce::String packId, sfzPath;
};

SampledInstrument::SampledInstrument()
    : engine (std::make_unique<sfz::Sfizz>())
{
    // A newer request, an unload or destruction changes the generation: the load inside the
    // engine then stops before its next sample instead of finishing a pack nobody wants, and
    // teardown never has to kill the pool thread.
    engine->setLoadCancelCheck ([this]
                                { return generation.load() != engineLoadGeneration.load(); });
}

SampledInstrument::~SampledInstrument()
{
    TonariumLog::ScopedTeardownTimer timer ("sampledInstrument", 100);
    {
        const juce::ScopedLock sl (requestLock);
        ++generation;
    }
    masterReference.clear();
    pool.removeAllJobs (true, kJobWaitMs);
}

void SampledInstrument::loadPack (const juce::String& id, const juce::File& sfzFile)
{
    JUCE_ASSERT_MESSAGE_THREAD
    int requestGeneration = 0;
    {
        const juce::ScopedLock sl (requestLock);
        loaded = false;
        loading = true;
        currentId = id;
        requestGeneration = ++generation;
    }

    pool.addJob (new LoadJob (*this, juce::WeakReference<SampledInstrument> (this), requestGeneration, id, sfzFile.getFullPathName()),
                 true);
}

void SampledInstrument::unload()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (requestLock);
    loaded = false;
    loading = false;
    ++generation;
    currentId.clear();
}

void SampledInstrument::follow (const juce::String& chosenId, const std::vector<InternalInstrument>& instruments)
{
    const auto chosen = std::find_if (instruments.begin(), instruments.end(), [&chosenId] (const auto& entry)
                                      { return entry.id == chosenId && entry.file != juce::File(); });

    if (chosen == instruments.end())
    {
        unload();
        return;
    }

    if ((loaded.load() || loading.load()) && currentId == chosen->id)
        return;

    loadPack (chosen->id, chosen->file);
}

void SampledInstrument::finishLoad (int jobGeneration, const juce::String& id, bool ok, const juce::WeakReference<SampledInstrument>& self)
{
    {
        const juce::ScopedLock sl (requestLock);
        if (generation.load() != jobGeneration)
            return; // a newer request owns the flags

        loaded = ok;
        loading = false;
    }

    juce::MessageManager::callAsync ([self, jobGeneration, id, ok]
                                     {
        auto* instrument = self.get();
        if (instrument != nullptr && instrument->generation.load() == jobGeneration && instrument->onLoaded)
            instrument->onLoaded (id, ok); });
}

void SampledInstrument::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maxBlockSize;

    const juce::ScopedTryLock sl (lock);
    if (sl.isLocked())
        applyEngineSetupLocked();
}

void SampledInstrument::applyEngineSetupLocked()
{
    const auto rate = sampleRate.load();
    const auto frames = blockSize.load();

    engine->setSampleRate (static_cast<float> (rate));
    engine->setSamplesPerBlock (frames);
    engine->setNumVoices (kNumVoices);

    if (renderBuffer.getNumSamples() < frames)
        renderBuffer.setSize (2, frames, false, false, false);

    reverb.setSampleRate (rate);
    reverb.reset();
    reverbResting = false;
    appliedReverbWet = -1.0f;
}

SampledInstrument::Rendered SampledInstrument::renderBlock (const juce::MidiBuffer& midi, int numFrames) noexcept
{
    if (! loaded.load (std::memory_order_relaxed))
        return Rendered::synthStandsIn;

    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || numFrames > renderBuffer.getNumSamples() || renderBuffer.getNumChannels() < 2)
        return Rendered::synthStandsIn;

    // All sound off from the last block, whose fade reached its end: the voices and the reverb go now.
    if (std::exchange (silencePending, false))
    {
        engine->cc (0, kAllSoundOff, 0);
        reverb.reset();
    }

    // All sound off fades the block's sound out from the controller on over kSilenceSeconds (less
    // when a note follows sooner or the block ends first), and the voices and the reverb's tail end
    // where the fade does. The end is queued first, so that a note on that very frame plays. Only
    // the block's last fade may reach its end.
    const auto eachSilence = [this, &midi, numFrames] (auto&& use)
    {
        for (auto s = findSilence (midi, midi.cbegin(), numFrames); s.from >= 0; s = findSilence (midi, s.resume, numFrames))
            use (s);
    };
    eachSilence ([this, numFrames] (const Silence& s)
                 {
                     silencePending = s.fadeEnd >= numFrames;
                     if (! silencePending)
                         engine->cc (s.fadeEnd, kAllSoundOff, 0); });

    // Events are read from their raw bytes: a juce::MidiMessage made from a long system exclusive
    // event would allocate on the audio thread.
    for (const auto event : midi)
    {
        if (event.numBytes < 3)
            continue; // every event the sampler plays has a status and two data bytes

        const auto at = event.samplePosition;
        const auto status = event.data[0] & 0xf0;
        const auto first = event.data[1] & 0x7f;
        const auto second = event.data[2] & 0x7f;

        if (status == 0x90 && second > 0)
            engine->noteOn (at, first, second);
        else if (status == 0x80 || status == 0x90) // a note-on with velocity 0 is a note-off
            engine->noteOff (at, first, second);
        else if (status == 0xb0 && first == kAllSoundOff)
            continue; // queued above, at the fade's end
        else if (status == 0xb0)
            engine->cc (at, first, second);
        else if (status == 0xe0)
            engine->pitchWheel (at, (first | (second << 7)) - kPitchWheelCentre);
    }

    float* channels[] = { renderBuffer.getWritePointer (0), renderBuffer.getWritePointer (1) };
    engine->renderBlock (channels, static_cast<size_t> (numFrames));

    if (reverbWet != appliedReverbWet)
    {
        juce::Reverb::Parameters p;
        p.roomSize = 0.45f;
        p.damping = 0.5f;
        p.wetLevel = reverbWet;
        p.dryLevel = 1.0f;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        reverb.setParameters (p);
        appliedReverbWet = reverbWet;
    }

    // With no voice sounding the block is silence: once the reverb's tail has died away below
    // kTailFloor it rests (cleared, so it starts as fresh), and the buffer is marked clear, so
    // an idle instrument costs neither the reverb nor the processor's mixing.
    const bool silentInput = engine->getNumActiveVoices() == 0 && renderBuffer.getMagnitude (0, numFrames) == 0.0f;
    reverbResting = reverbResting && silentInput;

    if (reverbWet > 0.001f && ! reverbResting)
    {
        // The tail ends with the voices at each fade's end; what follows starts a fresh one.
        int done = 0;
        eachSilence ([&] (const Silence& s)
                     {
                         if (s.fadeEnd >= numFrames)
                             return;
                         reverb.processStereo (channels[0] + done, channels[1] + done, s.fadeEnd - done);
                         reverb.reset();
                         done = s.fadeEnd; });
        reverb.processStereo (channels[0] + done, channels[1] + done, numFrames - done);

        if (silentInput && renderBuffer.getMagnitude (0, numFrames) < kTailFloor)
        {
            reverb.reset();
            reverbResting = true;
        }
    }

    if (silentInput && (reverbResting || reverbWet <= 0.001f))
        renderBuffer.clear();
    else
        eachSilence ([this] (const Silence& s)
                     { fadeOut (s); });

    return Rendered::sampler;
}

SampledInstrument::Silence SampledInstrument::findSilence (const juce::MidiBuffer& midi, juce::MidiBufferIterator start, int numFrames) const noexcept
{
    Silence silence;
    silence.resume = midi.cend();
    int nextNote = numFrames; // the first note after the controller

    for (auto it = start; it != midi.cend(); ++it)
    {
        const auto event = *it;
        if (event.numBytes < 3 || event.samplePosition >= numFrames)
            continue;

        const auto status = event.data[0] & 0xf0;

        if (silence.from < 0 && status == 0xb0 && (event.data[1] & 0x7f) == kAllSoundOff)
            silence.from = std::max (0, event.samplePosition);
        else if (silence.from >= 0 && status == 0x90 && (event.data[2] & 0x7f) > 0)
        {
            nextNote = std::max (silence.from, event.samplePosition);
            silence.resume = it;
            break;
        }
    }

    if (silence.from < 0)
        return silence;

    const auto fadeFrames = std::max (1, juce::roundToInt (sampleRate.load (std::memory_order_relaxed) * kSilenceSeconds));
    silence.fadeEnd = std::min (nextNote, silence.from + fadeFrames);
    return silence;
}

void SampledInstrument::fadeOut (const Silence& silence) noexcept
{
    const int length = silence.fadeEnd - silence.from;

    for (int c = 0; c < renderBuffer.getNumChannels(); ++c)
    {
        auto* samples = renderBuffer.getWritePointer (c);

        for (int i = 0; i < length; ++i)
            samples[silence.from + i] *= 1.0f - (float) (i + 1) / (float) length;
    }
}
