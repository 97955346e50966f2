/*
 * Checks how ShellSettings reads, keeps and writes a settings file, using real files in fresh
 * folders. Constructing the object reads the file, setValue() changes only memory, and
 * saveIfNeeded() writes if something changed, so constructing a second object on the same path
 * shows what reached the disk. A file that can't be read is moved to a ".bad" name beside it
 * before anything is written. Some tests also go through ShellState, which turns stored text into
 * a device setup or processor state.
 */
#include "app/ShellSettings.h"
#include "app/ShellState.h"
#include "base/SavedFile.h"
#include "support/CapturedLog.h"
#include "support/TestPaths.h"
#include "support/TextMutator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
juce::File fixture()
{
    return TestPaths::sourceFolder().getChildFile ("tests/app/fixtures/Tonarium.settings");
}

// Takes the length from the block, so zero bytes inside random content don't cut the string short.
// A failed load is not reported here: it gives an empty string.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** What a case puts at the settings file's path. */
struct Damage
{
    const char* name;
    std::function<void (const juce::File&)> make;
};

// gtest's ASSERT macros return from the function they stand in, so a failed write ends this helper
// and marks the test as failed, while the caller runs on.
void writeBytes (const juce::File& file, const void* data, size_t size)
{
    ASSERT_TRUE (file.replaceWithData (data, size));
}

void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}
} // namespace

TEST (ShellSettings, FilesThatCannotBeReadAreKeptBesideBeforeAnythingIsWritten)
{
    const Damage cases[] {
        { "nested 30000 deep inside a value",
          [] (const juce::File& f)
          { writeText (f, "<PROPERTIES><VALUE name=\"audioSetup\">" + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</VALUE></PROPERTIES>"); } },
        { "cut at half its length",
          [] (const juce::File& f)
          {
              const auto whole = bytesOf (fixture());
              writeBytes (f, whole.data(), whole.size() / 2);
          } },
        { "random bytes",
          [] (const juce::File& f)
          {
              // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
              juce::Random random (11);
              juce::MemoryBlock noise (4096);
              random.fillBitsRandomly (noise.getData(), noise.getSize());
              writeBytes (f, noise.getData(), noise.getSize());
          } },
        { "empty", [] (const juce::File& f)
          { writeText (f, ""); } },
        { "another program's XML", [] (const juce::File& f)
          { writeText (f, "<?xml version=\"1.0\"?>\n<OtherApp><VALUE name=\"windowX\" val=\"5\"/></OtherApp>"); } },
        { "a document type naming another file", [] (const juce::File& f)
          { writeText (f, "<!DOCTYPE PROPERTIES SYSTEM \"/etc/passwd\"><PROPERTIES/>"); } },
        { "larger than the bound",
          [] (const juce::File& f)
          {
              // This is well-formed XML, so only its size can rule it out: the two tags add 12 +
              // 13 = 25 bytes to kMaxFileBytes spaces. The stream flushes its buffer when it goes
              // out of scope at the end of the lambda.
              juce::FileOutputStream out (f);
              out.writeText ("<PROPERTIES>", false, false, nullptr);
              out.writeRepeatedByte (' ', (size_t) ShellSettings::kMaxFileBytes);
              out.writeText ("</PROPERTIES>", false, false, nullptr);
          } },
        { "a FIFO", [] (const juce::File& f)
          { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to a device", [] (const juce::File& f)
          { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
    };

    for (const auto& damage : cases)
    {
        SCOPED_TRACE (damage.name);
        // mkfifo and the symbolic link need a path where nothing exists yet, so each case starts
        // in a fresh folder.
        const auto file = TestPaths::freshFolder ("damaged").getChildFile ("Tonarium.settings");
        const auto badCopy = file.getSiblingFile ("Tonarium.settings.bad");
        writeText (badCopy, "an older bad copy");
        damage.make (file);
        struct stat before
        {
        };
        // lstat looks at the link itself, not at /dev/zero behind it, and does not open the FIFO.
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);
        // Only a regular file's bytes are read: opening a FIFO for reading waits for a writer, and
        // /dev/zero has no end. The constructor below meets the same two traps and has to return.
        const auto original = S_ISREG (before.st_mode) ? bytesOf (file) : std::string();

        // Capturing must begin before the settings object exists, because the messages counted
        // below are logged while it is constructed.
        CapturedLog log;
        ShellSettings settings (file);

        EXPECT_EQ (settings.getAllProperties().size(), 0) << "nothing of it is read";
        EXPECT_FALSE (file.exists()) << "moved aside at once";
        struct stat kept
        {
        };
        ASSERT_EQ (::lstat (badCopy.getFullPathName().toRawUTF8(), &kept), 0);
        // A rename keeps the inode number while a copy would get a new one, so equal numbers show
        // that the file was moved and not rewritten.
        EXPECT_EQ (kept.st_ino, before.st_ino) << "the very file, in place of the older copy";
        if (S_ISREG (before.st_mode))
            EXPECT_EQ (bytesOf (badCopy), original);
        EXPECT_EQ (log.countContaining ("settings: " + file.getFullPathName() + " could not be read ("), 1) << log.lines().joinIntoString ("\n");
        EXPECT_EQ (log.countContaining ("kept it as Tonarium.settings.bad and started with default settings"), 1);

        // What the shell stores from now on is written in a file of its own beside the kept one.
        settings.setValue (ShellState::Keys::windowX, 40);
        ASSERT_TRUE (settings.saveIfNeeded());
        EXPECT_EQ (ShellSettings (file).getValue (ShellState::Keys::windowX), "40");
        EXPECT_EQ (::lstat (badCopy.getFullPathName().toRawUTF8(), &kept), 0);
        EXPECT_EQ (kept.st_ino, before.st_ino);
    }
}

TEST (ShellSettings, AFolderAtThePathIsLeftAloneAndNothingIsWrittenThere)
{
    const auto file = TestPaths::freshFolder ("folder").getChildFile ("Tonarium.settings");
    // Creating a file inside makes the settings path itself a folder.
    ASSERT_TRUE (file.getChildFile ("inside.txt").create().wasOk());

    CapturedLog log;
    ShellSettings settings (file);
    settings.setValue (ShellState::Keys::windowX, 40);

    // False tells the caller that the value was not stored. Unlike an unreadable file, the folder
    // is not moved aside to make room for a new one.
    EXPECT_FALSE (settings.saveIfNeeded());
    EXPECT_TRUE (file.getChildFile ("inside.txt").existsAsFile());
    EXPECT_FALSE (SavedFile::badCopyOf (file).exists());
    EXPECT_EQ (log.countContaining ("is a folder, not a settings file"), 1);
}

TEST (ShellSettings, XmlInsideAValueIsOnlyParsedByTheGuardedReader)
{
    // Escaped into an attribute, deep nesting passes the file's own check; read as a device setup
    // or written back as a child element, JUCE's parser would recurse through all of it.
    const auto deep = repeated ("<a>", 30000) + repeated ("</a>", 30000);
    const auto file = TestPaths::freshFolder ("escaped").getChildFile ("Tonarium.settings");
    juce::XmlElement document ("PROPERTIES");
    auto* value = document.createNewChildElement ("VALUE");
    value->setAttribute ("name", ShellState::Keys::deviceSetup);
    // The text is 30000 * 3 + 30000 * 4 = 210000 characters. As an attribute it is escaped on
    // writing, so the file's own parser sees one long value and no nesting.
    value->setAttribute ("val", deep);
    ASSERT_TRUE (document.writeTo (file));

    ShellSettings settings (file);
    EXPECT_EQ (settings.getValue (ShellState::Keys::deviceSetup), deep);
    EXPECT_EQ (ShellState::savedDevices (settings), nullptr);

    settings.setValue (ShellState::Keys::windowX, 1);
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_EQ (ShellSettings (file).getValue (ShellState::Keys::deviceSetup), deep);
}

TEST (ShellSettings, ValuesThatAreXmlAreStoredAsChildElementsAsBefore)
{
    const auto file = TestPaths::freshFolder ("child").getChildFile ("Tonarium.settings");
    {
        ShellSettings settings (file);
        settings.setValue (ShellState::Keys::deviceSetup, "<DEVICESETUP deviceType=\"JACK\"/>");
        settings.setValue (ShellState::Keys::windowY, 130);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    // Compares the whole file, so the key names, their order, the indent and JUCE's CRLF line ends
    // are all fixed here. Text that is XML becomes a child element, while 130 is not and stays in
    // val.
    EXPECT_EQ (file.loadFileAsString(), juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                                      "<PROPERTIES>\r\n"
                                                      "  <VALUE name=\"audioSetup\">\r\n"
                                                      "    <DEVICESETUP deviceType=\"JACK\"/>\r\n"
                                                      "  </VALUE>\r\n"
                                                      "  <VALUE name=\"windowY\" val=\"130\"/>\r\n"
                                                      "</PROPERTIES>\r\n"));
    ShellSettings reread (file);
    EXPECT_EQ (reread.getValue (ShellState::Keys::deviceSetup), "<DEVICESETUP deviceType=\"JACK\"/>");
    EXPECT_EQ (ShellState::savedDevices (reread)->getStringAttribute ("deviceType"), "JACK");
}

TEST (ShellSettings, ManyKeysAreAllReadAndTheLastOfARepeatedKeyWins)
{
    // Key counts far beyond what the shell writes are read whole, in time that grows with the
    // size: kept, as the user's file, with nothing of it lost.
    juce::MemoryOutputStream text;
    text << "<PROPERTIES>";
    for (int i = 0; i < 50000; ++i)
        text << "<VALUE name=\"key" << i << "\" val=\"" << i << "\"/>";
    text << "<VALUE name=\"windowX\" val=\"1\"/><VALUE name=\"windowX\" val=\"2\"/><VALUE val=\"nameless\"/></PROPERTIES>";
    const auto file = TestPaths::freshFolder ("many").getChildFile ("Tonarium.settings");
    writeBytes (file, text.getData(), text.getDataSize());

    ShellSettings settings (file);
    // 50000 numbered keys plus windowX make 50001: the repeated windowX counts once and the VALUE
    // without a name is skipped.
    EXPECT_EQ (settings.getAllProperties().size(), 50001);
    EXPECT_EQ (settings.getValue ("key49999"), "49999");
    EXPECT_EQ (settings.getValue (ShellState::Keys::windowX), "2");
    EXPECT_FALSE (SavedFile::badCopyOf (file).exists());
    EXPECT_FALSE (settings.needsToBeSaved()) << "reading is no change";

    // Written back whole, in the order read.
    settings.setValue (ShellState::Keys::windowY, 5);
    ASSERT_TRUE (settings.saveIfNeeded());
    ShellSettings reread (file);
    // The arrays are compared position by position, so a changed order fails even when each key
    // still has its value.
    EXPECT_EQ (reread.getAllProperties().getAllKeys(), settings.getAllProperties().getAllKeys());
    EXPECT_EQ (reread.getAllProperties().getAllValues(), settings.getAllProperties().getAllValues());
}

TEST (ShellSettings, WritesTheFileOnlyWhenAValueChanged)
{
    const auto file = TestPaths::freshFolder ("changes").getChildFile ("config").getChildFile ("Tonarium.settings");
    ShellSettings settings (file);

    settings.setValue (ShellState::Keys::processorState, "4.AAAAAA");
    ASSERT_FALSE (file.exists());
    ASSERT_TRUE (settings.saveIfNeeded());
    ASSERT_TRUE (file.existsAsFile()) << "written at once, its folder made";
    EXPECT_FALSE (settings.needsToBeSaved());

    // The same value stored again changes nothing, so the file is not rewritten (a removed file
    // stays removed).
    ASSERT_TRUE (file.deleteFile());
    settings.setValue (ShellState::Keys::processorState, "4.AAAAAA");
    // True means that nothing is left unsaved, not that a file was written.
    EXPECT_TRUE (settings.saveIfNeeded());
    EXPECT_FALSE (file.exists());

    settings.setValue (ShellState::Keys::processorState, "4.BBBBBB");
    EXPECT_TRUE (settings.needsToBeSaved());
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_EQ (ShellSettings (file).getValue (ShellState::Keys::processorState), "4.BBBBBB");
}

TEST (ShellSettings, ASaveRemovesTheTemporariesOfWritesCutShort)
{
    const auto folder = TestPaths::freshFolder ("temporaries");
    const auto file = folder.getChildFile ("Tonarium.settings");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    struct Entry
    {
        const char* name;
        bool stale;
        bool removed;
    };
    // A file goes only when it is old and its name is the target's own with _temp and a hex number
    // before the extension. Tonarium_temp9f.settings is spared by its age alone;
    // Tonarium_tempest.settings is old, but "est" is no hex number.
    const Entry entries[] {
        { "Tonarium_temp1a2b3c4d.settings", true, true },
        { ".Tonarium_tempffffff85.settings", true, true }, // hidden, as the layouts' are
        { "Tonarium_temp9f.settings", false, false },      // a write going on now
        { "Tonarium_tempest.settings", true, false },      // not a temporary's name
        { "Tonarium_temp1a2b.xml", true, false },          // another target's
        { "prefs_temp1a2b.settings", true, false },        // another target's
        { "Tonarium.settings.bad", true, false },
    };

    for (const auto& entry : entries)
    {
        const auto path = folder.getChildFile (entry.name);
        writeText (path, "partial");
        if (entry.stale)
            ASSERT_TRUE (path.setLastModificationTime (old));
    }

    ShellSettings settings (file);
    settings.setValue (ShellState::Keys::windowX, 3);
    ASSERT_TRUE (settings.saveIfNeeded());

    for (const auto& entry : entries)
        EXPECT_EQ (folder.getChildFile (entry.name).exists(), ! entry.removed) << entry.name;
    // The two matches are Tonarium_temp9f.settings and Tonarium_tempest.settings, which the table
    // expects to stay. A third would be a temporary left by this save.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "Tonarium_temp*.settings"), 2) << "none left by this write";
}

TEST (ShellSettings, MutatedFilesNeverBreakTheReaderAndWhatIsWrittenReadsBack)
{
    TextMutator mutator ("<>/=\"' &;#x0123456789.ABCDEFabcdefVALUEPROPERTIESnameval\r\n", 13);
    const auto file = TestPaths::freshFolder ("mutated").getChildFile ("Tonarium.settings");
    // Counts the rounds in which at least one value was read. Without it the test could pass with
    // every mutant rejected and nothing but defaults compared.
    int read = 0;

    mutator.run (100, fixture().loadFileAsString(), [&] (const juce::String& text)
                 {
                        SavedFile::badCopyOf (file).deleteRecursively();
                        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));

                        ShellSettings settings (file);
                        read += settings.getAllProperties().size() > 0 ? 1 : 0;
                        // The results don't matter: whatever the mutant holds, both calls have to
                        // return.
                        juce::ignoreUnused (ShellState::savedProcessorState (settings), ShellState::savedDevices (settings));
                        // An unreadable mutant has just been moved here. It is removed so that a
                        // copy found further down can only come from reading back what was saved.
                        SavedFile::badCopyOf (file).deleteRecursively();

                        // The new key is a change, so the save writes even when nothing was read
                        // from the mutant; "round" is then the only key in the file.
                        settings.setValue ("round", 1);
                        ASSERT_TRUE (settings.saveIfNeeded());
                        ShellSettings written (file);
                        ASSERT_FALSE (SavedFile::badCopyOf (file).exists()) << text;
                        // Every key with its value, in the file's own order.
                        const auto& keys = settings.getAllProperties().getAllKeys();
                        // The sizes are compared first because the loop asks only for keys held in
                        // memory and would miss extra ones in the file.
                        ASSERT_EQ (written.getAllProperties().size(), keys.size()) << text;
                        for (const auto& key : keys)
                            ASSERT_EQ (written.getValue (key), settings.getValue (key)) << key << " in " << text; });

    EXPECT_GT (read, 10);
}
