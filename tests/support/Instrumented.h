#pragma once

/** Whether this build runs under AddressSanitizer or ThreadSanitizer, and what that costs in
    time. Budgets a test hands the code under test (a plug-in's scan budget, say) are scaled;
    a test's own waits only bound a failure and need no scaling. */
namespace Instrumented
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

/** Sanitized code, a plug-in's module loading most of all, runs several times slower; four
    times leaves room for a loaded machine. */
constexpr int kSlowdown = kSanitized ? 4 : 1;

constexpr int scaledMs (int plainMs)
{
    return plainMs * kSlowdown;
}
} // namespace Instrumented
