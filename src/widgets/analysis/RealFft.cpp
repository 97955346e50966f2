#include "widgets/analysis/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

struct RealFft::Plan
{
    float* buffer = nullptr; // N + 2 floats: the input, then the N/2 + 1 bins over it, in place
    fftwf_plan forward = nullptr;
};

RealFft::RealFft (int order)
    : size (1 << std::clamp (order, 0, 20))
    , plan (std::make_unique<Plan>())
{
    const std::lock_guard<std::mutex> planning (plannerLock());
    plan->buffer = fftwf_alloc_real ((size_t) size + 2);
    std::fill_n (plan->buffer, size + 2, 0.0f);
    // Measuring plans would take a noticeable time at every change of order, for little gain at
    // these sizes.
    plan->forward = fftwf_plan_dft_r2c_1d (size, plan->buffer, reinterpret_cast<fftwf_complex*> (plan->buffer), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> planning (plannerLock());
    if (plan->forward != nullptr)
        fftwf_destroy_plan (plan->forward);
    fftwf_free (plan->buffer);
}

void RealFft::performRealOnlyForwardTransform (float* data, bool onlyFirstHalf) const noexcept
{
    if (plan->forward == nullptr || data == nullptr)
        return;

    const auto n = size;
    std::copy_n (data, n, plan->buffer);
    fftwf_execute (plan->forward);
    std::copy_n (plan->buffer, 2 * (n / 2 + 1), data);

    if (onlyFirstHalf)
        return;

    // A real signal's spectrum is conjugate-symmetric: bin N - k mirrors bin k.
    for (int k = n / 2 + 1; k < n; ++k)
    {
        data[2 * k] = data[2 * (n - k)];
        data[2 * k + 1] = -data[2 * (n - k) + 1];
    }
}
