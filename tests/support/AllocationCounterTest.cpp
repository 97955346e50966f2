/*
 * Holds the allocation counter to its contract. A table of single allocation calls drives a
 * parameterised test in which each must count exactly once; further tests check that JUCE
 * containers count when they grow but not when they reuse storage, that scopes nest, and that
 * another thread's work stays out. Preparation happens before a scope opens and counts are read
 * while it is open, so only the work under test is measured. Under AddressSanitizer a death test
 * also checks that mismatched deletes are still reported.
 */
#include "support/AllocationCounter.h"
#include "support/Instrumented.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TONARIUM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TONARIUM_TEST_ASAN 1
#endif
#endif

#ifdef TONARIUM_TEST_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
// Every allocation is stored here, so the compiler cannot prove it unused and drop the call.
void* volatile sink = nullptr;

// Aligned beyond what plain operator new guarantees on common platforms, so a new of this type
// goes through the overload that takes an alignment.
struct alignas (64) CacheLine
{
    char bytes[64];
};

struct Case
{
    const char* name;
    void* (*setUp)();              // before counting; its result is handed to allocate
    void* (*allocate) (void* old); // the one call under test
    // Must pair with allocate: free for the malloc family, delete for new, delete[] for new[].
    // AddressSanitizer reports a mismatch.
    void (*release) (void*);
    // ThreadSanitizer's runtime (as of LLVM 14) calls the allocation hook the counter listens to
    // for neither posix_memalign nor aligned_alloc: under it such a call goes unseen.
    bool unseenUnderThreadSanitizer = false;
};

void* nothing() { return nullptr; }
void* smallBlock() { return std::malloc (16); }
void releaseWithFree (void* p) { std::free (p); }

const Case allocationCalls[] {
    { "malloc", nothing, [] (void*)
      { return std::malloc (64); },
      releaseWithFree },
    { "calloc", nothing, [] (void*)
      { return std::calloc (8, 8); },
      releaseWithFree },
    { "realloc of a null pointer", nothing, [] (void*)
      { return std::realloc (nullptr, 64); },
      releaseWithFree },
    { "realloc growing a block", smallBlock, [] (void* old)
      { return std::realloc (old, 1 << 16); },
      releaseWithFree },
    { "posix_memalign",
      nothing,
      [] (void*)
      {
          void* p = nullptr;
          // The status is the return value and the block comes back through p, so a failure is
          // turned into null for the test's null check to catch.
          return posix_memalign (&p, 64, 100) == 0 ? p : nullptr;
      },
      releaseWithFree,
      true },
    { "aligned_alloc", nothing, [] (void*)
      { return std::aligned_alloc (64, 128); },
      releaseWithFree,
      true },
    { "new", nothing, [] (void*) -> void*
      { return new int (7); },
      [] (void* p)
      { delete static_cast<int*> (p); } },
    { "new[]", nothing, [] (void*) -> void*
      { return new int[32]; },
      [] (void* p)
      { delete[] static_cast<int*> (p); } },
    { "aligned new", nothing, [] (void*) -> void*
      { return new CacheLine; },
      [] (void* p)
      { delete static_cast<CacheLine*> (p); } },
    { "nothrow new",
      nothing,
      [] (void*) -> void*
      { return new (std::nothrow) int (7); },
      [] (void* p)
      { delete static_cast<int*> (p); } },
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class AllocationCounterCalls : public ::testing::TestWithParam<Case>
{
};

// Test names may hold only letters, digits and underscores, so "new[]" becomes "new__" and
// "aligned new" becomes "aligned_new". Case names must still differ after this, as GoogleTest
// rejects duplicates.
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    std::string name;

    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';

    return name;
}
} // namespace

TEST_P (AllocationCounterCalls, EachCallCountsOnce)
{
    const auto& c = GetParam();
    if (Instrumented::kThreadSanitizer && c.unseenUnderThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer's runtime calls no allocation hook for " << c.name
                     << "; the plain and AddressSanitizer builds count it";
    // Runs before the scope opens: the 16-byte block that the growing realloc starts from must not
    // add a second count.
    void* prepared = c.setUp();
    std::size_t counted = 0;

    {
        ScopedAllocationCount allocations;
        sink = c.allocate (prepared);
        // Copied out while the scope is alive, so the assertions and the release below run
        // uncounted.
        counted = allocations.count();
    }

    ASSERT_NE (sink, nullptr);
    c.release (sink);
    sink = nullptr;
    EXPECT_EQ (counted, 1u);
}

INSTANTIATE_TEST_SUITE_P (AllocationCounter, AllocationCounterCalls, ::testing::ValuesIn (allocationCalls), caseName);

// JUCE's containers take their memory through malloc and realloc, never operator new: a counter
// that sees only new misses exactly the growth real-time code most often does by mistake.
TEST (AllocationCounter, SeesJuceContainersGrow)
{
    struct JuceCase
    {
        const char* name;
        void (*grow)();
    };
    const JuceCase cases[] {
        { "MidiBuffer::addEvent",
          []
          {
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
          } },
        { "AudioBuffer::setSize",
          []
          {
              juce::AudioBuffer<float> buffer;
              buffer.setSize (2, 4096);
          } },
        { "Array::add",
          []
          {
              juce::Array<int> array;
              array.add (1);
          } },
        { "HeapBlock::malloc",
          []
          {
              juce::HeapBlock<float> block;
              block.malloc (256);
          } },
        { "std::vector", []
          { std::vector<int> v (10); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Opened after the trace, whose message may itself allocate. Each grow starts from an
        // empty container, so at least one allocation is certain; how many more is the library's
        // business.
        ScopedAllocationCount allocations;
        c.grow();
        EXPECT_GE (allocations.count(), 1u);
    }
}

TEST (AllocationCounter, ReusedStorageCountsNothingAndScopesNest)
{
    juce::MidiBuffer midi;
    // Room for the whole loop below: 32 three-byte note-ons, each stored with a 6-byte header,
    // take 288 of these 1024 bytes. The vector likewise reserves 64 places for 32 values.
    midi.ensureSize (1024);
    juce::AudioBuffer<float> buffer (2, 4096);
    std::vector<int> v;
    v.reserve (64);

    ScopedAllocationCount outer;

    for (int i = 0; i < 32; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), i);
        v.push_back (i);
    }

    // The last argument asks JUCE to keep the present block when it is big enough; 1024 samples
    // fit where 4096 were allocated.
    buffer.setSize (2, 1024, false, false, true);
    EXPECT_EQ (outer.count(), 0u);

    {
        ScopedAllocationCount inner;
        sink = std::malloc (8);
        EXPECT_EQ (inner.count(), 1u);
    }

    // Freeing leaves the count alone: it tallies allocation calls, not live blocks, so outer still
    // reads 1 below.
    std::free (sink);
    sink = nullptr;
    EXPECT_EQ (outer.count(), 1u) << "the outer scope sees what the inner one counted";
}

TEST (AllocationCounter, CountsOnlyTheCountingThread)
{
    // Handshake: 0 while the thread starts up, 1 once the scope is open, 2 when the other thread
    // has finished allocating. Its allocations therefore fall wholly inside the scope's lifetime,
    // and spinning on an atomic adds none on this side.
    std::atomic<int> step { 0 };
    std::thread other ([&]
                       {
        while (step.load() != 1)
            std::this_thread::yield();

        std::free (std::malloc (32));
        delete new int (3);
        step.store (2); });

    std::size_t counted = 0;

    {
        ScopedAllocationCount allocations;
        step.store (1);

        while (step.load() != 2)
            std::this_thread::yield();

        counted = allocations.count();
    }

    other.join();
    EXPECT_EQ (counted, 0u) << "another thread's allocations are not this scope's";
}

#ifdef TONARIUM_TEST_ASAN
// The counter must leave the sanitizer's own operator new and delete in place: with a
// replacement built on malloc and free, this mismatch would pass silently.
TEST (AllocationCounterDeathTest, SanitizerStillCatchesMismatchedDelete)
{
    EXPECT_TRUE (AllocationCounter::countsThroughSanitizerHook());
    // The threadsafe style runs the statement in a freshly started copy of the test program, so
    // the abort ends that child, and its stderr is matched against the pattern.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            // tools/sanitize.sh sends reports to files; this one is expected, on stderr.
            __sanitizer_set_report_path ("stderr");
            auto* array = new int[4];
            sink = array;
            delete static_cast<int*> (sink);
        },
        "alloc-dealloc-mismatch");
}
#endif
