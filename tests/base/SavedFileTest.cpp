/*
 * Checks how SavedFile replaces files and reports failed saves, and how a lone byte-order mark is
 * read. The tests write to fresh folders and provoke failures with a file size limit or a folder
 * standing at the target path. HeardFailures collects what the listener is told and CapturedLog
 * what is logged, while the helpers compare raw bytes, inode numbers and leftover files. SavedFile
 * remembers a failed save beyond the test that caused it, so a test that makes one fail ends with
 * one that succeeds.
 */
#include "base/SavedFile.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "support/CapturedLog.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reads raw bytes, so that line ends and a byte-order mark count in a comparison. The load's
// result is ignored: a file that cannot be read looks like an empty one.
std::string savedBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// Tells a replaced file from an untouched one. A replacement is a new file renamed over the old
// one, and both exist until the rename, so their numbers differ. 0 stands for a failed stat.
ino_t inodeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

/** The messages the failure listener got while this lives. */
struct HeardFailures
{
    juce::StringArray messages;

    HeardFailures()
    {
        // The listener holds this object's address, so the object must stay in place until its
        // destructor clears the listener. A message held back from earlier arrives during this
        // very call, when messages is already constructed.
        SavedFile::setFailureListener ([this] (const juce::String& message)
                                       { messages.add (message); });
    }

    ~HeardFailures() { SavedFile::setFailureListener (nullptr); }
};

/** Every file in the folder but the ones named: what a write left behind. */
juce::StringArray leftBeside (const juce::File& folder, const juce::StringArray& named)
{
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (! named.contains (entry.getFile().getFileName()))
            left.add (entry.getFile().getFileName());
    return left;
}

const juce::String kLargeText = juce::String::repeatedString ("<row value=\"0123456789\"/>\n", 2000); // 52 KB
} // namespace

TEST (SavedFile, AWriteCutShortKeepsThePreviousFileLogsItAndTellsTheListenerOnce)
{
    const auto folder = TestPaths::freshFolder ("cut-writes");
    const auto prefs = folder.getChildFile ("prefs.xml");
    const auto layout = folder.getChildFile ("layout.xml");
    ASSERT_TRUE (SavedFile::writeText (prefs, "<TonariumPrefs glowEnabled=\"1\"/>", "prefs"));
    ASSERT_TRUE (SavedFile::writeText (layout, "<TonariumLayout/>", "layout"));
    const auto prefsBefore = savedBytes (prefs);
    const auto layoutBefore = savedBytes (layout);

    CapturedLog log;
    HeardFailures heard;
    {
        // The text is 26 * 2000 = 52000 bytes and the limit 26000, so the large writes break off
        // half way while the five bytes of small.txt fit.
        const ScopedFileSizeLimit limit ((rlim_t) kLargeText.length() / 2);
        ASSERT_TRUE (limit.wasApplied());

        EXPECT_FALSE (SavedFile::writeText (prefs, kLargeText, "prefs"));
        EXPECT_FALSE (SavedFile::writeText (prefs, kLargeText + "again", "prefs"));
        EXPECT_FALSE (SavedFile::writeText (layout, kLargeText, "layout"));
        // A file that fits is written while the others fail.
        EXPECT_TRUE (SavedFile::writeText (folder.getChildFile ("small.txt"), "small", "test"));
    }

    EXPECT_EQ (savedBytes (prefs), prefsBefore);
    EXPECT_EQ (savedBytes (layout), layoutBefore);
    EXPECT_EQ (leftBeside (folder, { "prefs.xml", "layout.xml", "small.txt" }), juce::StringArray()) << "a temporary file was left";
    // The log gets a line for each failed write, two for prefs and one for layout, whereas the
    // listener hears only of the first.
    EXPECT_EQ (log.countContaining ("prefs: could not save " + prefs.getFullPathName() + " ("), 2);
    EXPECT_EQ (log.countContaining ("layout: could not save " + layout.getFullPathName() + " ("), 1);
    EXPECT_TRUE (log.last().endsWith ("; the previous file is kept")) << log.last();

    ASSERT_EQ (heard.messages.size(), 1) << "said once, while the failures last";
    EXPECT_TRUE (heard.messages[0].startsWith ("Could not save prefs.xml (")) << heard.messages[0];

    // Once the prefs are saved again, the layout still fails: nothing new to say.
    ASSERT_TRUE (SavedFile::writeText (prefs, kLargeText, "prefs"));
    {
        const ScopedFileSizeLimit limit ((rlim_t) kLargeText.length() / 2);
        EXPECT_FALSE (SavedFile::writeText (layout, kLargeText, "layout"));
    }
    EXPECT_EQ (heard.messages.size(), 1);

    // Every file saved again: the next failure is said again.
    ASSERT_TRUE (SavedFile::writeText (layout, kLargeText, "layout"));
    EXPECT_EQ (savedBytes (layout), kLargeText.toStdString());
    {
        const ScopedFileSizeLimit limit ((rlim_t) kLargeText.length() / 2);
        EXPECT_FALSE (SavedFile::writeText (layout, kLargeText + "more", "layout"));
    }
    ASSERT_EQ (heard.messages.size(), 2);
    EXPECT_TRUE (heard.messages[1].startsWith ("Could not save layout.xml (")) << heard.messages[1];
    EXPECT_EQ (savedBytes (layout), kLargeText.toStdString());
    // Ends the last failure. While it stood, the first failure of a later test would go unsaid.
    ASSERT_TRUE (SavedFile::writeText (layout, "<TonariumLayout/>", "layout"));
}

TEST (SavedFile, AFailureBeforeAnyListenerIsHandedToTheFirstOneSet)
{
    const auto folder = TestPaths::freshFolder ("untold-failure");
    const auto file = folder.getChildFile ("Tonarium.settings");
    ASSERT_TRUE (folder.getChildFile ("Tonarium.settings").createDirectory()); // rename cannot replace a folder

    CapturedLog log;
    // With no listener set, the message waits for the next one, but the log line is written at
    // once.
    EXPECT_FALSE (SavedFile::writeText (file, "<PROPERTIES/>", "settings"));
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (log.countContaining ("settings: could not save " + file.getFullPathName()), 1);

    {
        HeardFailures heard;
        ASSERT_EQ (heard.messages.size(), 1);
        EXPECT_TRUE (heard.messages[0].startsWith ("Could not save Tonarium.settings (")) << heard.messages[0];
    }
    {
        HeardFailures later;
        EXPECT_EQ (later.messages.size(), 0) << "handed over once";
    }

    // The folder must go before a save can succeed, and that save ends the failure for later
    // tests.
    ASSERT_TRUE (file.deleteRecursively());
    ASSERT_TRUE (SavedFile::writeText (file, "<PROPERTIES/>", "settings"));
}

TEST (SavedFile, AFileThatAlreadyHoldsTheBytesIsNotWrittenAgain)
{
    const auto folder = TestPaths::freshFolder ("unchanged-writes");
    const auto file = folder.getChildFile ("prefs.xml");
    ASSERT_TRUE (SavedFile::writeText (file, kLargeText, "prefs"));
    const auto inode = inodeOf (file);
    ASSERT_NE (inode, 0u);

    // Even where nothing could be written now, the same content is a save that went well.
    {
        // With 16 bytes allowed, a real write of the 52000 bytes would fail, so true here means
        // that the contents were compared first.
        const ScopedFileSizeLimit limit (16);
        EXPECT_TRUE (SavedFile::writeText (file, kLargeText, "prefs"));
    }
    EXPECT_EQ (inodeOf (file), inode) << "rewritten";

    // One byte more, one byte less or one byte other are written.
    for (const auto& text : { kLargeText + "x", kLargeText.dropLastCharacters (1), kLargeText.replaceSection (0, 1, "[") })
    {
        const auto before = inodeOf (file);
        ASSERT_TRUE (SavedFile::writeText (file, text, "prefs"));
        EXPECT_NE (inodeOf (file), before);
        EXPECT_EQ (savedBytes (file), text.toStdString());
    }
}

TEST (SavedFile, LineEndsAreWrittenAsJuceWritesThem)
{
    const auto folder = TestPaths::freshFolder ("line-ends");
    const auto ours = folder.getChildFile ("ours.txt");
    const auto juces = folder.getChildFile ("juces.txt");

    for (const auto* text : { "a\nb", "a\r\nb\r\n", "a\rb\n\n", "\n", "no end", "" })
        for (const auto* ending : { "\r\n", "\n" })
        {
            SCOPED_TRACE (juce::String (text).replace ("\r", "\\r").replace ("\n", "\\n") + " with " + (ending[0] == '\r' ? "CR LF" : "LF"));
            ASSERT_TRUE (SavedFile::writeText (ours, text, "test", ending));
            // JUCE's own writer is the reference. The two false arguments ask for no UTF-16 and no
            // byte-order mark.
            ASSERT_TRUE (juces.replaceWithText (text, false, false, ending));
            EXPECT_EQ (savedBytes (ours), savedBytes (juces));
        }

    // Without an ending argument nothing is converted: the file holds the four bytes c3 a9 0d 0a.
    ASSERT_TRUE (SavedFile::writeText (ours, juce::String::fromUTF8 ("\xc3\xa9\r\n"), "test"));
    EXPECT_EQ (savedBytes (ours), std::string ("\xc3\xa9\r\n")) << "as it stands, UTF-8 without a byte-order mark";
}

TEST (SavedFile, AByteOrderMarkAloneReadsAsEmptyText)
{
    // The mark at the very end of a readable page: a read past it faults at once.
    const auto page = (size_t)::sysconf (_SC_PAGESIZE);
    auto* pages = static_cast<char*> (::mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (pages, MAP_FAILED);
    ASSERT_EQ (::mprotect (pages + page, page, PROT_NONE), 0);
    // With pages of 4096 bytes the mark takes offsets 4093 to 4095, and offset 4096 can no longer
    // be read.
    auto* mark = pages + page - 3;
    std::memcpy (mark, "\xef\xbb\xbf", 3);

    EXPECT_EQ (RegularFile::textOf (mark, 3), juce::String());
    // Starting one byte earlier, the four bytes still end at the page boundary. Only a mark at the
    // very start is dropped.
    mark[-1] = 'a';
    EXPECT_EQ (RegularFile::textOf (mark - 1, 4), "a" + juce::String::charToString (0xfeff)) << "a mark behind text is a character";
    ::munmap (pages, 2 * page);

    // Past the mark, text reads as before; a mark in front of nothing else is the same as no file content.
    EXPECT_EQ (RegularFile::textOf ("\xef\xbb\xbf<a/>", 7), juce::String ("<a/>"));
    // Two of the three bytes make no mark, so they are decoded as JUCE would decode them.
    EXPECT_EQ (RegularFile::textOf ("\xef\xbb", 2), juce::String::createStringFromData ("\xef\xbb", 2));

    const auto file = TestPaths::freshFolder ("bom-only").getChildFile ("prefs.xml");
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));
    // The optional holds a value, an empty string: the file was read, which differs from a read
    // that gave nothing.
    EXPECT_EQ (RegularFile::readText (file, 100), std::optional<juce::String> (juce::String()));
    EXPECT_EQ (SafeXml::parse (file), nullptr);
    const auto read = SavedFile::readXml (file, "TonariumPrefs", 100);
    EXPECT_EQ (read.root, nullptr);
    EXPECT_TRUE (read.problem.isNotEmpty()) << "a file that is there but holds no XML is a problem";
}
