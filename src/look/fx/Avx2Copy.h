#pragma once

/** Marks a function of pixel or float loops to be built twice, for processors with AVX2 and
    for the baseline, the program taking one when it loads: plain loops run eight float lanes a
    step, and SSE2 code takes the three-operand encoding, which saves its register copies. AVX2
    without FMA: every product and sum rounds as in the baseline copy, so both copies give the
    same bits. Elsewhere (other processors, other compilers) one copy, as before.

    Under ThreadSanitizer one copy too: the loader runs the copies' resolvers while it relocates
    the program, before the sanitizer's runtime exists, and the instrumented resolvers crash it
    there (tools/check-sanitized-copies.sh guards this). */
#if defined(__SANITIZE_THREAD__)
#define TONARIUM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TONARIUM_THREAD_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(TONARIUM_THREAD_SANITIZER)
#define TONARIUM_AVX2_COPY __attribute__ ((target_clones ("avx2", "default")))
#else
#define TONARIUM_AVX2_COPY
#endif
