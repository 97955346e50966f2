// Built by tools/check-sanitized-copies.sh, once plainly and once under each sanitizer: a program
// whose functions carry TONARIUM_AVX2_COPY must load and run under every one of them.
#include "look/fx/Avx2Copy.h"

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
    std::puts ("loaded and ran");
    return 0;
}
