// Built by tools/check-sanitized-copies.sh, once plainly and once under each sanitizer: a program
// whose functions carry TONARIUM_AVX2_COPY must load and run under every one of them, and so must
// the live output's pixel kernels, which pick theirs when they run.
#include "look/fx/Avx2Copy.h"
#include "platform/LiveOutputPixels.h"

#include <cstdio>

namespace
{
TONARIUM_AVX2_COPY void scaleInto (float* __restrict out, const float* __restrict in, int count, float gain)
{
    for (int i = 0; i < count; ++i)
        out[i] = in[i] * gain;
}
} // namespace

int main()
{
    float in[64], out[64];
    for (int i = 0; i < 64; ++i)
        in[i] = (float) i;

    scaleInto (out, in, 64, 0.5f);

    for (int i = 0; i < 64; ++i)
    {
        if (out[i] != (float) i * 0.5f)
        {
            std::printf ("wrong value at %d: %g\n", i, (double) out[i]);
            return 1;
        }
    }
    // The widest kernel against the scalar one, over a row with a tail past the vectors.
    std::uint32_t pixels[37], widest[37], scalar[37];
    for (int i = 0; i < 37; ++i)
        pixels[i] = ((std::uint32_t) (i * 7) << 24) | ((std::uint32_t) (i * 3) << 16) | ((std::uint32_t) i << 8) | (std::uint32_t) (i * 5);
    LiveOutputPixels::unpremultiplyRow (pixels, widest, 37);
    LiveOutputPixels::unpremultiplyRowWith (LiveOutputPixels::Kernel::scalar, pixels, scalar, 37);
    for (int i = 0; i < 37; ++i)
    {
        if (widest[i] != scalar[i])
        {
            std::printf ("pixel kernels differ at %d: %08x, %08x\n", i, widest[i], scalar[i]);
            return 1;
        }
    }

    std::puts ("loaded and ran");
    return 0;
}
