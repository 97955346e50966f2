#include "widgets/analysis/WindowedTransform.h"

#include "widgets/analysis/RealFft.h"

#include <juce_dsp/juce_dsp.h>

WindowedTransform::WindowedTransform (int order)
    : n (1 << order)
    , fft (std::make_unique<RealFft> (order))
    , window (std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) n, juce::dsp::WindowingFunction<float>::hann, true))
    , data ((size_t) n * 2, 0.0f)
{
}

WindowedTransform::~WindowedTransform() = default;

float* WindowedTransform::transformNewest (const float* mono, int count) noexcept
{
    // The newest samples are the last ones. The transform reads the first N values only: the
    // second half is its room to work in and write.
    const auto used = mono != nullptr && count > 0 ? juce::jmin (count, n) : 0;
    if (used > 0)
        juce::FloatVectorOperations::copy (data.data(), mono + (count - used), used);
    juce::FloatVectorOperations::clear (data.data() + used, n - used);
    window->multiplyWithWindowingTable (data.data(), (size_t) n);
    // Only the bins below Nyquist are read by the analysers.
    fft->performRealOnlyForwardTransform (data.data(), true);
    return data.data();
}

std::vector<float> WindowedTransform::windowTable() const
{
    std::vector<float> table ((size_t) n, 1.0f);
    window->multiplyWithWindowingTable (table.data(), table.size());
    return table;
}
