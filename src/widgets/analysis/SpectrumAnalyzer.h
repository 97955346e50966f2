#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class WindowedTransform;

/** The magnitude spectrum of the newest block of mono samples, in dB per bin, with the falling
    curve the spectrum widget draws and a held peak per bin (the "ghost").

    Levels read like dBFS: the Hann window has mean 1 and magnitudes are scaled by 2 / N, so a
    full-scale sine centred on a bin reads 0 dB there. Bin i lies at i × rate / N Hz. Every
    transform goes through the analysers' `WindowedTransform`, in `process` alone.
    [[ message_thread ]]
*/
class SpectrumAnalyzer
{
public:
    static constexpr float kFloorDb = -100.0f; // no level is stored below it; silence reads it
    static constexpr int kMinOrder = 10;
    static constexpr int kMaxOrder = 14;
    static constexpr float kPeakHoldSeconds = 0.75f;
    static constexpr float kPeakFallShare = 0.42f; // of the curve's fall rate

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();

    /** Clamps the order to 10..14; a new one rebuilds the transform, the window and the buffers
        and restarts curve and peaks from the floor, the current one changes nothing. Allocates. */
    void setFFTOrder (int newOrder);

    /** Windows and transforms the newest min (count, N) samples and advances the curve and the
        peaks by `dtSeconds`, counted as 1/240..0.1 s. Allocates nothing. */
    void process (const float* mono, int count, float dtSeconds);

    /** True when the curve and every held peak lie on the floor: processing silence leaves
        every value the picture shows as it is. */
    bool restsOnFloor() const noexcept;

    /** The bin above DC where the curve is highest, the lowest one of a tie; 0 when no bin
        reads above −1000 dB. */
    int loudestBin() const noexcept;

    /** Sets the curve's fall in dB per sixtieth of a second (at least 0.01; a value that is not
        finite keeps the current one) and the peaks' fall with it. */
    void setFallRate (float dbPerSixtieth);

    /** The window table: N values that sum to N. Allocates; for tests and the benchmark. */
    std::vector<float> windowTable() const;

    int order = 11;
    int size = 2048;
    float fallRate = 2.4f;
    float peakFallRate = 1.008f;

    std::vector<float> fallDb;       // the displayed curve per bin, N / 2 values
    std::vector<float> peakDb;       // the held peak per bin
    std::vector<float> peakHoldLeft; // seconds before a bin's held peak starts to fall
    int transforms = 0;              // made by `process` since construction

private:
    /** Advances the curve, the peaks and their holds by a tick of `t` seconds towards the levels
        of the bins' `magnitudes` times `scale`. */
    void advance (const float* magnitudes, float scale, int bins, float t) noexcept;

    std::unique_ptr<WindowedTransform> transform; // its buffer: windowed samples in, bin magnitudes out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
