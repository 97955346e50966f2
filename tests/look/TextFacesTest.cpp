// Installed font files are found without opening anything but regular files or entering a folder
// twice, read within a bound of faces, and a family is judged by its faces that draw.
#include "look/TextFaces.h"

#include "FontFixtures.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{
using namespace FontFixtures;

juce::File write (const juce::File& file, const juce::MemoryBlock& data)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

TextFaces::Reading read (const juce::Array<juce::File>& files)
{
    const std::atomic<bool> never { false };
    TextFaces::Reading reading;
    TextFaces::readFiles (files, reading, never);
    return reading;
}

bool mentions (const juce::StringArray& lines, const juce::File& file)
{
    for (const auto& line : lines)
        if (line.startsWith (file.getFullPathName() + ":"))
            return true;
    return false;
}
} // namespace

TEST (TextFaces, FontFilesAreRegularFilesAndNoFolderIsEnteredTwice)
{
    // A pipe named as a font blocks whoever opens it; links back to a folder already entered
    // (itself, its parent) led JUCE's own scan round for ever.
    const auto folder = TestPaths::freshFolder ("fonts");
    const auto text = write (folder.getChildFile ("a/Text.ttf"), bytesOf (dejaVuSans()));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.ttf").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("loop"), false));
    ASSERT_TRUE (folder.getChildFile ("a/b").createDirectory());
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("a/b/up"), false));
    ASSERT_TRUE (folder.getParentDirectory().createSymbolicLink (folder.getChildFile ("a/parent"), false));
    ASSERT_TRUE (text.createSymbolicLink (folder.getChildFile ("linked.otf"), false));
    ASSERT_TRUE (folder.getChildFile ("folder.ttf").createDirectory());
    write (folder.getChildFile ("notes.txt"), bytesOf (dejaVuSans()));

    const std::atomic<bool> never { false };
    const auto found = TextFaces::fontFiles ({ folder.getFullPathName(), folder.getChildFile ("a").getFullPathName() }, never);
    juce::StringArray names;
    for (const auto& file : found)
        names.add (file.getRelativePathFrom (folder));
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "a/Text.ttf", "linked.otf" }));

    const std::atomic<bool> cancelled { true };
    EXPECT_TRUE (TextFaces::fontFiles ({ folder.getFullPathName() }, cancelled).isEmpty());
}

namespace
{
/** Two empty filesystems of their own, mounted in a mount namespace of a child process and seen
    from here through its root: new filesystems of one kind number their top folders alike. */
class TwoFilesystems
{
public:
    TwoFilesystems()
    {
        const auto base = TestPaths::freshFolder ("two-filesystems");
        const juce::StringArray command { "unshare", "--user", "--map-root-user", "--mount", "sh", "-c", "mount -t tmpfs first \"$1\" && mount -t tmpfs second \"$2\" && echo \"$$\" && exec sleep 600", "sh", base.getChildFile ("first").getFullPathName(), base.getChildFile ("second").getFullPathName() };
        if (! base.getChildFile ("first").createDirectory() || ! base.getChildFile ("second").createDirectory() || ! child.start (command))
            return;
        // Its process id once both are mounted, or its end when it could not mount them.
        juce::String line;
        char c = 0;
        while (child.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += juce::String::charToString (c);
        if (line.containsOnly ("0123456789") && line.isNotEmpty())
            for (const auto* name : { "first", "second" })
                folders.add ("/proc/" + line + "/root" + base.getChildFile (name).getFullPathName());
    }

    ~TwoFilesystems() { child.kill(); }

    juce::StringArray folders; // empty when this machine gives no namespace to mount them in

private:
    juce::ChildProcess child;
};
} // namespace

// Folders are told apart by their filesystem and their inode number together: a font folder on a
// second disk is entered even when its inode number is one entered already on the first.
TEST (TextFaces, FoldersOnTwoFilesystemsThatShareAnInodeNumberAreBothEntered)
{
    TwoFilesystems mounts;
    if (mounts.folders.isEmpty())
        GTEST_SKIP() << "no user and mount namespace to mount two filesystems in";
    struct stat first = {}, second = {};
    ASSERT_EQ (::stat (mounts.folders[0].toRawUTF8(), &first), 0);
    ASSERT_EQ (::stat (mounts.folders[1].toRawUTF8(), &second), 0);
    ASSERT_NE (first.st_dev, second.st_dev);
    if (first.st_ino != second.st_ino)
        GTEST_SKIP() << "this kernel numbers the two filesystems' folders apart: " << first.st_ino << " and " << second.st_ino;

    for (const auto& folder : mounts.folders)
        write (juce::File (folder).getChildFile ("Text.ttf"), bytesOf (dejaVuSans()));
    const std::atomic<bool> never { false };
    const auto found = TextFaces::fontFiles (mounts.folders, never);
    juce::StringArray paths;
    for (const auto& file : found)
        paths.add (file.getFullPathName());
    juce::StringArray both;
    for (const auto& folder : mounts.folders)
        both.add (folder + "/Text.ttf");
    EXPECT_EQ (paths.joinIntoString ("\n"), both.joinIntoString ("\n"));
}

TEST (TextFaces, AFamilyIsJudgedByItsFacesThatDrawAndAnySymbolFaceAmongThemRulesItOut)
{
    const auto folder = TestPaths::freshFolder ("families");
    const auto good = write (folder.getChildFile ("good/DejaVuSans.ttf"), bytesOf (dejaVuSans()));
    const auto damaged = write (folder.getChildFile ("damaged/DejaVuSans.ttf"), damagedDejaVu());
    const auto symbol = write (folder.getChildFile ("symbol/DejaVuSans.ttf"), symbolDejaVu());

    struct Case
    {
        const char* what;
        juce::Array<juce::File> files;
        bool listed, setsText;
    };
    const Case cases[] {
        { "a text face", { good }, true, true },
        { "a damaged copy after it", { good, damaged }, true, true },
        { "a damaged copy before it", { damaged, good }, true, true },
        { "a damaged copy alone", { damaged }, false, false },
        { "a symbol face after a text face", { good, symbol }, true, false },
        { "a symbol face before a text face", { symbol, good }, true, false },
        { "a symbol face among damaged and text faces", { damaged, good, symbol, good }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reading = read (c.files);
        const auto family = reading.families.find ("DejaVu Sans");
        ASSERT_EQ (family != reading.families.end(), c.listed);
        if (c.listed)
            EXPECT_EQ (family->second.setsText(), c.setsText);
        // Only files with a face that draws go to JUCE's list; a damaged one is named as such.
        EXPECT_EQ (reading.drawable.contains (damaged), false);
        EXPECT_EQ (reading.drawable.contains (good), c.files.contains (good));
        EXPECT_EQ (reading.drawable.contains (symbol), c.files.contains (symbol));
        EXPECT_EQ (mentions (reading.leftOut, damaged), c.files.contains (damaged));
        EXPECT_EQ (reading.facesRead, c.files.size());
    }

    EXPECT_TRUE (TextFaces::drawsLatinText (good));
    EXPECT_FALSE (TextFaces::drawsLatinText (damaged));
    EXPECT_FALSE (TextFaces::drawsLatinText (symbol));
}

TEST (TextFaces, FacesAreReadWithinABoundPerFileAndPerScan)
{
    const auto folder = TestPaths::freshFolder ("collections");
    const auto huge = write (folder.getChildFile ("huge.ttc"), collectionOf (1024));
    const auto full = write (folder.getChildFile ("full.ttc"), collectionOf (TextFaces::kMaxFacesPerFile));
    const auto single = write (folder.getChildFile ("single.ttf"), bytesOf (dejaVuSans()));

    // A collection of more faces than a file may give is left out after its first face, whole:
    // JUCE's own scan, which reads every face of what it is given, never sees it.
    auto reading = read ({ huge });
    EXPECT_EQ (reading.facesRead, 1);
    EXPECT_TRUE (reading.drawable.isEmpty());
    EXPECT_TRUE (mentions (reading.leftOut, huge)) << reading.leftOut.joinIntoString ("\n");
    EXPECT_TRUE (reading.families.empty());

    reading = read ({ full });
    EXPECT_EQ (reading.facesRead, TextFaces::kMaxFacesPerFile);
    EXPECT_EQ (reading.drawable, juce::Array<juce::File> { full });
    EXPECT_EQ (reading.families["DejaVu Sans"].text, TextFaces::kMaxFacesPerFile);
    EXPECT_TRUE (reading.leftOut.isEmpty()) << reading.leftOut.joinIntoString ("\n");

    // Two faces short of the bound of a scan: the collection gives two, the next file none.
    reading = {};
    reading.facesRead = TextFaces::kMaxFacesPerScan - 2;
    const std::atomic<bool> never { false };
    TextFaces::readFiles ({ full, single }, reading, never);
    EXPECT_EQ (reading.facesRead, TextFaces::kMaxFacesPerScan);
    EXPECT_EQ (reading.families["DejaVu Sans"].text, 2);
    EXPECT_EQ (reading.drawable, juce::Array<juce::File> { full });
    EXPECT_TRUE (mentions (reading.leftOut, full));
    EXPECT_TRUE (mentions (reading.leftOut, single));
}
