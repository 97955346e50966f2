#include "engine/recording/VideoTakeBudget.h"

#include <gtest/gtest.h>

TEST (VideoTakeBudget, BitrateKeepsATakeUnderItsSize)
{
    const juce::Array<int> bothCodecs { 1, 0 }, thisPlatform { 0 };
    struct Case
    {
        bool alpha;
        int codec;
        juce::Array<int> codecs;
        int mb, seconds, tracks;
        juce::int64 expected;
    };
    const Case cases[] {
        { false, 0, bothCodecs, 100, 60, 1, 12138666 }, // 736000000 / 60 - 128000
        { false, 0, bothCodecs, 100, 60, 0, 12138666 }, // at least one track
        { false, 0, bothCodecs, 100, 60, 3, 11882666 },
        { false, 0, bothCodecs, 0, 60, 1, 0 },            // no limit
        { false, 0, bothCodecs, 100000, 1, 1, 40000000 }, // capped
        { false, 0, bothCodecs, 1, 600, 1, 200000 },      // raised to the floor
        { false, 0, bothCodecs, 100, 0, 1, 40000000 },    // no target length: one second
        { true, 1, bothCodecs, 100, 60, 1, 12138666 },    // HEVC with alpha has bitrate control
        { true, 0, bothCodecs, 100, 60, 1, 0 },           // ProRes has none
        { true, 7, bothCodecs, 100, 60, 1, 12138666 },    // unknown id: the first codec
        { true, 1, thisPlatform, 100, 60, 1, 0 },         // only ProRes here
        { true, 0, {}, 100, 60, 1, 12138666 },            // no alpha codecs at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mb) + " MB " + juce::String (c.seconds) + " s alpha " + juce::String ((int) c.alpha));
        EXPECT_EQ (VideoTakeBudget::bitrateBps (c.alpha, c.codec, c.codecs, c.mb, c.seconds, c.tracks), c.expected);
    }
}

TEST (VideoTakeBudget, SaveFolderDefaultsToTheMoviesFolder)
{
    EXPECT_EQ (VideoTakeBudget::saveFolder ("/somewhere/else"), juce::File ("/somewhere/else"));
    EXPECT_EQ (VideoTakeBudget::saveFolder ({}),
               juce::File::getSpecialLocation (juce::File::userMoviesDirectory).getChildFile ("Tonarium"));
}
