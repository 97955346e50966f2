#pragma once

#include <memory>

/** A real-only forward transform of N = 2^order samples through FFTW, with the interface and the
    output layout of `juce::dsp::FFT::performRealOnlyForwardTransform`: JUCE's own engine, the one
    it uses on Linux without FFTW, takes ten times as long at the analysers' sizes.

    The plan is made once, with the object (FFTW's planner is not reentrant: plans are made and
    destroyed under one lock); a transform then allocates nothing and waits on nothing. One
    object transforms on one thread at a time: it works in a buffer of its own, aligned as FFTW's
    vector code wants it. [[ message_thread ]] construction; [[ any_thread ]] transforms.
*/
class RealFft
{
public:
    /** Plans a transform of 2^order samples, order 0 to 20 (clamped). */
    explicit RealFft (int order);
    ~RealFft();

    int getSize() const noexcept { return size; }

    /** Reads `data[0..N)` and writes the spectrum over `data[0..2N)` as interleaved (re, im) pairs,
        unscaled: bins 0 to N/2, and with `onlyFirstHalf` false bins N/2 + 1 to N - 1 too, each the
        conjugate of its mirror (`data` holds 2N values). */
    void performRealOnlyForwardTransform (float* data, bool onlyFirstHalf = false) const noexcept;

private:
    struct Plan;
    int size = 1;
    std::unique_ptr<Plan> plan;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
