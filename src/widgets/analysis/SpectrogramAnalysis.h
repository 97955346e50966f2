#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

class RealFft;

/** One line of the spectrogram: the newest N = 2^order mono samples turned into a level in dB per
    frequency row, rows spaced logarithmically from fmax (row 0) down to 20 Hz (the last row).

    "Classic" is a periodic Hann power spectrum, unnormalised, so a full-scale sine centred on a
    bin reads −6.02 dB; a row spanning several bins takes the largest. "Sharp" is a four-taper
    sine multitaper spectrum with time–frequency reassignment: each bin's energy moves to its
    measured frequency, weighted down the further its measured time lies from the block's
    centre, and is split between the two rows around it. Every transform goes through FFTW (`RealFft`).
    [[ message_thread ]]
*/
class SpectrogramAnalysis
{
public:
    static constexpr int kMinOrder = 10;
    static constexpr int kMaxOrder = 14;
    static constexpr int kTapers = 4;
    static constexpr float kLowestHz = 20.0f;
    static constexpr float kSharpFloorDb = -78.0f; // "Sharp" skips bins quieter than this
    static constexpr float kSmoothingOff = 0.999f; // a smoothing weight from here on keeps every value

    enum class Mode
    {
        classic,
        sharp
    };

    /** What one analysis takes besides the samples. */
    struct Settings
    {
        Mode mode = Mode::classic;
        float smoothAlpha = 0.75f; // weight of the new energy per row
        float tiltDb = 3.0f;       // added per octave above 1 kHz
        bool operator== (const Settings&) const = default;
    };

    SpectrogramAnalysis();
    ~SpectrogramAnalysis();

    /** The highest frequency shown at a sample rate: half the rate, limited to 40..20000 Hz. */
    static double fmaxFor (double sampleRate);

    /** Clamps the order to 10..14 and builds the transform, the windows and the work buffers for
        it; the order already built changes nothing. Allocates. */
    void prepare (int order);

    /** Sizes the row vectors for `rows` rows (at least 1) and, when that changes their count,
        empties the smoothing. Allocates only when the rows grow past what they held. */
    void setRows (int rows);

    /** Forgets the smoothed energies: the next analysis starts afresh. */
    void resetSmoothing() { smoothed.clear(); }

    /** Analyses `mid`, which holds size() samples, into levels(); allocates nothing once
        prepared and sized. Does nothing before `prepare`. */
    void analyse (const float* mid, double sampleRate, const Settings& settings);

    /** True when the last analysis, at this rate with these settings, found no energy and left
        none smoothed: analysing silence again would give the levels it holds. */
    bool restsOnSilence (double sampleRate, const Settings& settings) const noexcept;

    bool isPrepared() const noexcept { return fft != nullptr; }
    int order() const noexcept { return currentOrder; } // -1 before `prepare`
    int size() const noexcept { return n; }
    int rows() const noexcept { return (int) levelsDb.size(); }

    /** The last analysis's level per row in dB, tilt included; never below −100 before tilt. */
    const std::vector<float>& levels() const noexcept { return levelsDb; }

    /** The window of "Classic" and the first taper of "Sharp", for tests. */
    const std::vector<float>& hannWindow() const noexcept { return hann; }
    const std::vector<float>& taper (int k) const { return tapers[(size_t) juce::jlimit (0, kTapers - 1, k)]; }

private:
    void analyseClassic (const float* mid, double sampleRate, double fmax);
    void analyseSharp (const float* mid, double sampleRate, double fmax);
    /** work[which] = FFT of mid × window, interleaved re/im. */
    void transform (const float* mid, const std::vector<float>& window, int which);

    std::unique_ptr<RealFft> fft;
    int currentOrder = -1;
    int n = 0;

    std::vector<float> hann;
    std::vector<float> tapers[kTapers], derivativeTapers[kTapers], rampedTapers[kTapers];
    std::vector<float> work[3]; // 2N each
    std::vector<float> binPower;

    std::vector<float> energy, smoothed, levelsDb;

    // What the last analysis that found no energy ran with; unset after any other.
    struct Rest
    {
        double sampleRate = 0.0;
        Settings settings;
    };
    std::optional<Rest> rest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramAnalysis)
};
