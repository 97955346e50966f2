/*
 * Tests a change counter bumped from several threads, and a record view that moves it: `get()`
 * leaves the count alone, while `edit()` adds one and reaches the record itself.
 */
#include "engine/settings/StoredRevision.h"
#include "engine/settings/StoredRecord.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (StoredRevision, CountsEveryBumpFromEveryThread)
{
    constexpr int kThreads = 4;
    constexpr int kBumpsEach = 20000;

    StoredRevision revision;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back ([&revision]
                              {
                                  for (int i = 0; i < kBumpsEach; ++i)
                                      revision.bump(); });
    for (auto& thread : threads)
        thread.join();

    // Four threads of 20000 bumps must give exactly 80000; the joins above make the count final
    // before it is read.
    EXPECT_EQ (revision.current(), (std::uint64_t) kThreads * kBumpsEach) << "no bump is lost";
}

TEST (StoredRecord, OnlyAnEditMovesTheRevision)
{
    struct Record
    {
        int value = 3;
    };
    Record record;
    StoredRevision revision;
    StoredRecord<Record> view { record, revision };

    EXPECT_EQ (view.get().value, 3);
    EXPECT_EQ (revision.current(), 0u) << "reading is no change";

    view.edit().value = 4;
    EXPECT_EQ (record.value, 4) << "the edit reaches the record itself";
    EXPECT_EQ (revision.current(), 1u);
    EXPECT_EQ (view.get().value, 4);
}
