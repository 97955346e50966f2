#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class RealFft;

namespace juce::dsp
{
template <typename FloatType>
class WindowingFunction;
} // namespace juce::dsp

/** The analysers' forward transform: the newest samples of a mono signal, padded with silence,
    under the symmetric Hann window scaled to sum N (mean 1), through FFTW (`RealFft`). The one place
    that owns the transform and its window, so another engine can take their place here.
    [[ message_thread ]]
*/
class WindowedTransform
{
public:
    /** N = 2^order samples a transform. Allocates the transform, the window and the buffer. */
    explicit WindowedTransform (int order);
    ~WindowedTransform();

    int size() const noexcept { return n; }

    /** Windows and transforms the newest min (count, N) samples; fewer than N are followed by
        silence. Returns the buffer of 2N values: bin i's real and imaginary parts at 2i and
        2i + 1 for the bins below Nyquist, the rest the transform's room to work. The caller
        may overwrite it until the next call. Allocates nothing. */
    float* transformNewest (const float* mono, int count) noexcept;

    /** The window table: N values that sum to N. Allocates. */
    std::vector<float> windowTable() const;

private:
    int n;
    std::unique_ptr<RealFft> fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    std::vector<float> data;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowedTransform)
};
