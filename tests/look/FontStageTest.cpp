// The folder JUCE's font list reads holds links to the files given, and the stages of processes
// that ended without removing theirs are removed by the next.
#include "look/FontStage.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST (FontStage, LinksEachFileGivenAndRemovesOnlyTheStagesOfEndedProcesses)
{
    // The stages lie in the system's temporary folder with a process id in their names, so the
    // test plants two there by hand.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A child that exits at once yields the id of a process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE (ended, 0);
    if (ended == 0)
        ::_exit (0);
    // Until it is waited for, an ended child keeps its id as a zombie, which would still count as
    // an existing process.
    ASSERT_EQ (::waitpid (ended, nullptr, 0), ended);
    const auto left = temp.getChildFile ("tonarium-fonts-" + juce::String ((int) ended) + "-test");
    // The parent of the test process is still running, so its id stands for a living owner.
    const auto living = temp.getChildFile ("tonarium-fonts-" + juce::String ((int) ::getppid()) + "-test");
    ASSERT_TRUE (left.getChildFile ("0").createDirectory());
    ASSERT_TRUE (living.getChildFile ("0").createDirectory());

    const auto folder = TestPaths::freshFolder ("fonts");
    // Both files are called Font.ttf, so their links cannot both keep that name in one folder.
    const auto a = folder.getChildFile ("a/Font.ttf"), b = folder.getChildFile ("b/Font.ttf");
    ASSERT_TRUE (a.create() && b.create());
    juce::File linked;
    {
        FontStage stage;
        EXPECT_FALSE (left.exists());
        EXPECT_TRUE (living.exists());

        linked = stage.nextFolder();
        EXPECT_NE (linked, stage.nextFolder());
        FontStage::link ({ a, b }, linked);
        juce::StringArray targets;
        for (const auto& entry : juce::RangedDirectoryIterator (linked, false))
        {
            EXPECT_TRUE (entry.getFile().isSymbolicLink());
            EXPECT_TRUE (entry.getFile().hasFileExtension ("ttf")) << "JUCE reads links by their names' extension";
            targets.add (entry.getFile().getLinkedTarget().getFullPathName());
        }
        // A directory is listed in no fixed order.
        targets.sort (false);
        EXPECT_EQ (targets, (juce::StringArray { a.getFullPathName(), b.getFullPathName() }));
    }
    EXPECT_FALSE (linked.exists()) << "the stage goes with its object";
    EXPECT_TRUE (a.existsAsFile() && b.existsAsFile()) << "not what its links lead to";
    living.deleteRecursively();
}
