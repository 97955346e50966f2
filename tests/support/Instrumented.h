#pragma once

/** Whether this build runs under AddressSanitizer or ThreadSanitizer, and what that costs in
    time. Budgets a test hands the code under test (a plug-in's scan budget, say) are scaled;
    a test's own waits only bound a failure, and are scaled only to stay generous. */
namespace Instrumented
{
#if defined(__has_feature)
#define TONARIUM_HAS_FEATURE(name) __has_feature (name)
#else
#define TONARIUM_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_THREAD__) || TONARIUM_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__) || TONARIUM_HAS_FEATURE(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitizer;
#endif

#undef TONARIUM_HAS_FEATURE

/** Sanitized code, a plug-in's module loading most of all, runs several times slower; four
    times leaves room for a loaded machine. */
constexpr int kSlowdown = kSanitized ? 4 : 1;

constexpr int scaledMs (int plainMs)
{
    return plainMs * kSlowdown;
}
} // namespace Instrumented
