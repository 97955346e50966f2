/*
 * Checks which place browseStartFor picks for a location given as text: the file itself, its
 * folder or a fallback. A table pins the answer for chosen texts, then a random run edits a real
 * path and asks only that the start is the fallback or exists. Both tests need real files on disk,
 * because the answer depends on what is there.
 */
#include "base/BrowseStart.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr auto kFallback = juce::File::userPicturesDirectory;

struct TempTree
{
    TempTree()
    {
        EXPECT_TRUE (root.createDirectory());
        EXPECT_TRUE (picture.replaceWithText ("png"));
        EXPECT_TRUE (inner.createDirectory());
    }
    ~TempTree() { root.deleteRecursively(); }

    // Declared first because the two below are built from it, and members are initialised in this
    // order. createTempFile only picks an unused name; the constructor makes the folder.
    juce::File root = juce::File::createTempFile ("browse");
    juce::File picture = root.getChildFile ("stage.png");
    juce::File inner = root.getChildFile ("inner");
};
} // namespace

TEST (BrowseStart, StartsAtTheFileItsFolderOrTheFallback)
{
    TempTree tree;
    const auto fallback = juce::File::getSpecialLocation (kFallback);
    const auto home = juce::File ("~").getChildFile ("stage.png"); // the tests' own home folder
    // Has to exist, or "~/stage.png" would be a missing file and give the home folder instead.
    ASSERT_TRUE (home.replaceWithText ("png"));
    struct Case
    {
        const char* what;
        juce::String location;
        juce::File start;
    };
    // A folder is answered with its parent, so inner gives root. A missing file climbs one level
    // only: gone/gone.png gives the fallback, although root exists.
    const Case cases[] {
        { "empty", "", fallback },
        { "relative", "Pictures/stage.png", fallback },
        { "a malformed first byte before a slash", juce::String::fromUTF8 ("\xaf") + tree.picture.getFullPathName(), fallback },
        { "a malformed first byte alone", juce::String (juce::CharPointer_UTF8 ("\xaftmp")), fallback },
        { "an existing file", tree.picture.getFullPathName(), tree.picture },
        { "a missing file in an existing folder", tree.root.getChildFile ("gone.png").getFullPathName(), tree.root },
        { "a missing file in a missing folder", tree.root.getChildFile ("gone/gone.png").getFullPathName(), fallback },
        { "an existing folder", tree.inner.getFullPathName(), tree.root },
        { "a folder with a trailing slash", tree.inner.getFullPathName() + "/", tree.root },
        { "the home folder's shorthand", "~/stage.png", home },
        { "a missing file at home", "~/gone.png", juce::File ("~") },
        { "a home of nobody", "~nobody-here-at-all/stage.png", fallback },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (browseStartFor (c.location, kFallback), c.start);
    }
}

TEST (BrowseStart, MutatedLocationsAlwaysGiveAFolderOrFileToStartAt)
{
    TempTree tree;
    const auto fallback = juce::File::getSpecialLocation (kFallback);
    const auto seed = tree.picture.getFullPathName();
    // Characters a remembered path may come back with; strings stay valid UTF-8, which is all a
    // juce::String can safely hold.
    const juce::String alphabet = juce::String::fromUTF8 ("/~.\\ a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9");
    // The fixed seed repeats the same draws in each run, though the text they edit contains the
    // temporary folder's changing name.
    std::mt19937 random (1234);
    for (int round = 0; round < 2000; ++round)
    {
        auto text = seed;
        const int edits = 1 + (int) (random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // Cuts can empty the text, and a remainder by zero length must be avoided.
            const int at = text.isEmpty() ? 0 : (int) (random() % (unsigned) text.length());
            // Indexed by character, not byte: the alphabet has 9 characters, the last three of 2,
            // 3 and 4 bytes, so none is split.
            const auto c = juce::String::charToString (alphabet[(int) (random() % (unsigned) alphabet.length())]);
            switch (random() % 3)
            {
                case 0:
                    text = text.replaceSection (at, 1, c);
                    break;
                case 1:
                    text = text.replaceSection (at, 1 + (int) (random() % 6), {});
                    break;
                default:
                    text = text.replaceSection (at, 0, c);
                    break;
            }
        }
        const auto start = browseStartFor (text, kFallback);
        ASSERT_TRUE (start == fallback || start.exists()) << text;
    }
}
