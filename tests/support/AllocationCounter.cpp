#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>

// A sanitizer that replaces the allocator also checks new/delete pairing, leaks and use after
// free; defining the malloc family here would take those checks away (and hand the sanitizer's
// free pointers it never made), so under one the counter only listens.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TONARIUM_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TONARIUM_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifndef TONARIUM_SANITIZER_ALLOCATOR
#define TONARIUM_SANITIZER_ALLOCATOR 0
#endif

namespace
{
// Constant-initialised, so reaching them from inside malloc never runs an initialiser that could
// itself allocate.
constinit thread_local std::size_t allocationsOnThisThread = 0;
constinit thread_local bool countingOnThisThread = false;
constinit std::atomic<std::size_t> allocationsOnEveryThread { 0 };
constinit std::atomic<int> countsOnEveryThread { 0 };

inline void noteAllocation() noexcept
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;

    if (countsOnEveryThread.load (std::memory_order_relaxed) > 0)
        allocationsOnEveryThread.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if TONARIUM_SANITIZER_ALLOCATOR

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

// Installed before main; an allocation made earlier cannot fall inside a counted scope.
const bool hookInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree) != 0;
} // namespace

#else

// glibc's own allocator under its internal names: forwarding to them needs no dlsym lookup, which
// would itself allocate while the first malloc is still unresolved.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* ptr, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void* __libc_valloc (std::size_t size);
    void* __libc_pvalloc (std::size_t size);
}

namespace
{
constexpr bool isPowerOfTwo (std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }
} // namespace

// These definitions in the test program take the place of the C library's for every caller in
// the process (the C++ runtime's operator new, JUCE, the C library itself).
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // A zero size frees; anything else may allocate, whether or not the block moves.
    void* realloc (void* ptr, std::size_t size) noexcept
    {
        if (size != 0 || ptr == nullptr)
            noteAllocation();

        return __libc_realloc (ptr, size);
    }

    void* reallocarray (void* ptr, std::size_t count, std::size_t size) noexcept
    {
        std::size_t total = 0;

        if (__builtin_mul_overflow (count, size, &total))
        {
            errno = ENOMEM;
            return nullptr;
        }

        return realloc (ptr, total);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        noteAllocation();

        if (auto* p = __libc_memalign (alignment, size))
        {
            *result = p;
            return 0;
        }

        return ENOMEM;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        if (! isPowerOfTwo (alignment))
        {
            errno = EINVAL;
            return nullptr;
        }

        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* valloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_pvalloc (size);
    }
}

#endif

ScopedAllocationCount::ScopedAllocationCount()
    : startCount (allocationsOnThisThread)
    , wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    countingOnThisThread = wasCounting;
}

std::size_t ScopedAllocationCount::count() const
{
    return allocationsOnThisThread - startCount;
}

ScopedProcessAllocationCount::ScopedProcessAllocationCount()
    : startCount (allocationsOnEveryThread.load())
{
    countsOnEveryThread.fetch_add (1);
}

ScopedProcessAllocationCount::~ScopedProcessAllocationCount()
{
    countsOnEveryThread.fetch_sub (1);
}

std::size_t ScopedProcessAllocationCount::count() const
{
    return allocationsOnEveryThread.load() - startCount;
}

bool AllocationCounter::countsThroughSanitizerHook()
{
#if TONARIUM_SANITIZER_ALLOCATOR
    return hookInstalled;
#else
    return false;
#endif
}
