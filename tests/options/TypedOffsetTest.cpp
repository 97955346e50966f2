/*
 * Feeds 4000 mutated entries to TypedOffset::read. Once ms and outer spaces are gone, text that is
 * empty or holds more than digits and signs must give the current value, and anything else a value
 * within the limits, even digits too long for an int.
 */
#include "options/controls/TypedOffset.h"
#include "support/TextMutator.h"

#include <gtest/gtest.h>

TEST (TypedOffset, MutatedEntriesReadAsAValueInRangeOrTheCurrentOne)
{
    constexpr int kLo = -100, kHi = 200, kCurrent = 17, kRounds = 4000;
    TextMutator mutator ("0123456789-+ ms.,e\xc2\xb5", 4411);
    const juce::String seeds[] { "150 ms", "-40", " +35 ", "99999999999999999999", "-3-5ms" };
    for (int round = 0; round < kRounds; ++round)
    {
        const auto typed = mutator.mutate (seeds[round % (int) std::size (seeds)]);
        SCOPED_TRACE (typed);
        const int value = TypedOffset::read (typed, kCurrent, kLo, kHi);
        const auto cleaned = typed.trim().replace ("ms", "").trim();
        if (cleaned.isEmpty() || ! cleaned.containsOnly ("-+0123456789"))
            ASSERT_EQ (value, kCurrent);
        else
            ASSERT_TRUE (value >= kLo && value <= kHi);
    }
}
