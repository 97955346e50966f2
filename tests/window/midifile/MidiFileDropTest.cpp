/*
 * Checks two path helpers by table: which path of a drop is taken as the MIDI file, and where a
 * file dialog starts from a remembered path. The first goes by the order of the list and the
 * ending of each name; the second looks at real files in a temporary folder.
 */
#include "window/midifile/MidiFileDrop.h"
#include "base/BrowseStart.h"

#include <gtest/gtest.h>

TEST (MidiFileDrop, TheFirstMidiPathInListOrderIsTaken)
{
    struct Case
    {
        juce::StringArray paths;
        juce::String first;
    };
    const Case cases[] {
        { { "/music/Song.MID", "/music/take.wav" }, "/music/Song.MID" },
        { { "/music/take.wav", "/music/Song.MIDI" }, "/music/Song.MIDI" },
        { { "/music/notes.txt", "/music/a.midi", "/music/b.mid" }, "/music/a.midi" },
        { { "/music/a.mid", "/music/b.mid" }, "/music/a.mid" },
        { { "/music/take.wav", "/music/notes.txt" }, "" },
        { { "/music/a.mid.txt", "/music/amid", "/music/a.midix" }, "" },
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paths.joinIntoString (", "));
        EXPECT_EQ (MidiFileDrop::firstMidiFile (c.paths), c.first);
        // Must agree with the pick above: an empty first path means that none qualifies.
        EXPECT_EQ (MidiFileDrop::anyQualifies (c.paths), c.first.isNotEmpty());
    }
}

TEST (BrowseStart, TheRememberedFileThenItsFolderThenTheFallback)
{
    // createTempFile only chooses an unused path, so the folder is created separately.
    const auto folder = juce::File::createTempFile ("browse-start");
    ASSERT_TRUE (folder.createDirectory());
    const auto song = folder.getChildFile ("song.mid");
    ASSERT_TRUE (song.replaceWithText ("MThd"));
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    struct Case
    {
        juce::String remembered;
        juce::File start;
    };
    // It climbs one level only: gone.mid leads to its folder, but the folder of gone/deeper.mid
    // does not exist either, so music is used.
    const Case cases[] {
        { song.getFullPathName(), song },
        { folder.getChildFile ("gone.mid").getFullPathName(), folder },
        { folder.getChildFile ("gone/deeper.mid").getFullPathName(), music },
        { folder.getFullPathName(), folder.getParentDirectory() }, // a folder opens where it can be seen
        { "", music },
        { "relative/song.mid", music },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.remembered);
        EXPECT_EQ (browseStartFor (c.remembered, juce::File::userMusicDirectory), c.start);
    }

    folder.deleteRecursively();
}
