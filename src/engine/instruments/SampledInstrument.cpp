#include "engine/instruments/SampledInstrument.h"

#include "base/TonariumLog.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <optional>

namespace
{
constexpr int kPitchWheelCentre = 8192;
} // namespace

/** The loader's thread: takes the newest request and loads it, and waits for the next without a
    time limit, so it never wakes while nothing is asked for. Reaches the instrument through a
    plain reference: the instrument's destructor stops it before anything of it goes. */
class SampledInstrument::Loader final : private juce::Thread
{
public:
    explicit Loader (SampledInstrument& owner)
        : juce::Thread ("Pack loader")
        , instrument (owner)
    {
    }

    ~Loader() override { stop (kJobWaitMs); }

    /** Queues a load in place of any not yet started, starting the thread the first time.
        [[ message_thread ]] */
    void request (int jobGeneration, const juce::String& id, const juce::String& sfzPath)
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            pending = Request { juce::WeakReference<SampledInstrument> (&instrument), jobGeneration, id, sfzPath };
            busy = true;
        }
        if (! isThreadRunning())
            startThread();
        notify(); // kept by the event when the thread is not waiting yet
    }

    /** Ends the thread once a running load stops (the caller has superseded it). */
    void stop (int timeoutMs)
    {
        signalThreadShouldExit();
        notify();
        stopThread (timeoutMs);
    }

    std::atomic<bool> busy { false }; // a load is queued or running

private:
    struct Request
    {
        juce::WeakReference<SampledInstrument> self; // made on the message thread, only ever read there
        int generation = 0;
        juce::String id, sfzPath;
    };

    void run() override
    {
        while (! threadShouldExit())
        {
            std::optional<Request> next;
            {
                const std::lock_guard<std::mutex> held (lock);
                next = std::exchange (pending, std::nullopt);
                busy = next.has_value();
            }
            if (next.has_value())
                instrument.runLoad (next->self, next->generation, next->id, next->sfzPath);
            else
                wait (-1);
        }
    }

    SampledInstrument& instrument;
    std::mutex lock;
    std::optional<Request> pending;
};

SampledInstrument::SampledInstrument()
    : engine (std::make_unique<sfz::Sfizz>())
    , loader (std::make_unique<Loader> (*this))
{
    // A newer request, an unload or destruction changes the generation: the load inside the
    // engine then stops before its next sample instead of finishing a pack nobody wants, and
    // teardown never has to kill the loader's thread.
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
    loader->stop (kJobWaitMs);
}

bool SampledInstrument::loaderBusy() const
{
    return loader->busy.load();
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

    loader->request (requestGeneration, id, sfzFile.getFullPathName());
}

void SampledInstrument::runLoad (const juce::WeakReference<SampledInstrument>& self, int jobGeneration, const juce::String& id, const juce::String& sfzPath)
{
    if (generation.load() != jobGeneration)
        return;

    bool ok = false;
    {
        const juce::ScopedLock sl (lock);
        if (generation.load() != jobGeneration)
            return;

        applyEngineSetupLocked();
        engineLoadGeneration.store (jobGeneration);
        ok = engine->loadSfzFile (sfzPath.toStdString());
        applyEngineSetupLocked(); // a prepare during the load could not take the lock
    }

    finishLoad (jobGeneration, id, ok, self);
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
