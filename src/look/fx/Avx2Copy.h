#pragma once

/** Marks a function of pixel or float loops to be built twice, for processors with AVX2 and
    for the baseline, the program taking one when it loads: plain loops run eight float lanes a
    step, and SSE2 code takes the three-operand encoding, which saves its register copies. AVX2
    without FMA: every product and sum rounds as in the baseline copy, so both copies give the
    same bits. Elsewhere (other processors, other compilers) one copy, as before. */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TONARIUM_AVX2_COPY __attribute__ ((target_clones ("avx2", "default")))
#else
#define TONARIUM_AVX2_COPY
#endif
