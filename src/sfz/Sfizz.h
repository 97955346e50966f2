#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sfz
{
struct Instrument;
struct Region;
class SampleLoader;
class Voice;

/** Our SFZ sampler engine: loads an .sfz instrument with its samples and renders it.

    Threads: loadSfzFile and the set-up calls run on a loading or set-up thread; the event calls
    and renderBlock run on the audio thread. The engine does not lock: its owner keeps the two
    apart (the audio thread try-locks the owner's lock, which the loader holds). The event calls,
    allSoundOff and renderBlock allocate nothing.

    Events carry a delay in frames from the start of the next renderBlock and sound from exactly
    that frame; the engine keeps up to kMaxQueuedEvents of them per block.
*/
class Sfizz
{
public:
    static constexpr int kMaxVoices = 256;
    /** Voices beyond the polyphony in which stolen notes fade out instead of clicking. */
    static constexpr int kFadeVoices = 16;
    static constexpr int kMaxQueuedEvents = 1024;
    static constexpr juce::int64 kMaxSfzFileBytes = 1024 * 1024;
    /** Sample data of one instrument, in frames times channels (1 GiB of floats). */
    static constexpr juce::int64 kMaxTotalSampleValues = juce::int64 { 1 } << 28;

    Sfizz();
    ~Sfizz();

    /** Parses the file and reads every sample it names. On failure the engine holds no instrument
        and getLastLoadError() says why; between samples it asks the cancel check, if one is set,
        and gives up when that answers true. Voices sounding before the call are silenced. */
    [[nodiscard]] bool loadSfzFile (const std::string& path);

    /** The reason the last load failed ("cancelled" when the cancel check stopped it). */
    juce::String getLastLoadError() const { return lastLoadError; }

    /** Asked between samples (and between blocks of a long sample) while loading, on the
        loading thread. */
    void setLoadCancelCheck (std::function<bool()> shouldCancel);

    void setSampleRate (float sampleRate);
    void setSamplesPerBlock (int samplesPerBlock);
    /** Voices beyond kMaxVoices are not made. Changing the count silences every voice. */
    void setNumVoices (int numVoices);

    void noteOn (int delay, int noteNumber, int velocity) noexcept;
    void noteOff (int delay, int noteNumber, int velocity) noexcept;
    /** Sustain pedal (64), volume (7), pan (10), all sound off (120), reset (121), all notes
        off (123); other controllers are ignored. */
    void cc (int delay, int ccNumber, int ccValue) noexcept;
    /** pitch: -8192 .. 8191. */
    void pitchWheel (int delay, int pitch) noexcept;

    /** Silences every voice at once and forgets the pedal. */
    void allSoundOff() noexcept;

    /** Writes numFrames of the instrument into buffers[0] (left) and buffers[1] (right),
        replacing what they held, and plays the events queued for this block. */
    void renderBlock (float** buffers, size_t numFrames, int numOutputs = 1) noexcept;

    int getNumRegions() const noexcept;
    int getNumVoices() const noexcept { return polyphony; }
    int getNumActiveVoices() const noexcept;
    float getSampleRate() const noexcept { return sampleRate; }
    int getSamplesPerBlock() const noexcept { return samplesPerBlock; }

private:
    enum class EventType
    {
        noteOn,
        noteOff,
        controller,
        pitchWheel
    };

    struct Event
    {
        int delay;
        EventType type;
        int number;
        int value;
    };

    juce::Result load (const juce::File& file, Instrument& into);
    void queue (const Event& event) noexcept;
    void apply (const Event& event) noexcept;
    void startNote (int note, int velocity) noexcept;
    void releaseNote (int note) noexcept;
    void fireReleaseTriggers (int note) noexcept;
    void startVoice (const Region& region, int note, int velocity, float extraGainDb) noexcept;
    void setPedal (bool down) noexcept;
    float bendCentsFor (const Region& region) const noexcept;
    Voice* findVoice() noexcept;
    void resetPlayingState() noexcept;

    std::unique_ptr<SampleLoader> loader;
    std::unique_ptr<Instrument> instrument;
    std::vector<Voice> voices;
    std::function<bool()> cancelCheck;
    juce::String lastLoadError;

    int polyphony = 0;
    float sampleRate = 48000.0f;
    int samplesPerBlock = 1024;

    std::array<Event, kMaxQueuedEvents> events {};
    int numEvents = 0;

    juce::uint64 clock = 0; ///< frames rendered since construction
    std::array<bool, 128> noteIsOn {};
    std::array<int, 128> noteOnVelocity {};
    std::array<juce::uint64, 128> noteOnClock {};
    std::array<bool, 128> releaseWaitsForPedal {};
    bool pedalDown = false;
    int pitchBend = 0;
    float volumeGain = 1.0f;
    float panPosition = 0.0f; ///< -1 .. 1

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sfizz)
};
} // namespace sfz
