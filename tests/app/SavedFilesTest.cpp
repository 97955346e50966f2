// Every file the application keeps, through the writer the application saves it with and the
// reader it reads it back with: a save cut short by a full disk keeps the previous file, and a
// file holding only a byte-order mark is read as a file holding nothing.
#include "app/ShellSettings.h"
#include "base/SavedFile.h"
#include "canvas/LayoutFile.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "engine/plugins/PluginCatalogue.h"
#include "engine/services/PrefsService.h"
#include "online/TonariumAnalytics.h"
#include "sfz/Sfizz.h"
#include "support/CapturedLog.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"
#include "uisettings/UiSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** The temporary files of writes to the target that were left beside it. */
juce::StringArray temporariesBeside (const juce::File& target)
{
    juce::StringArray found;
    // For prefs.xml the pattern is *prefs_temp*; the leading star also matches a name with a dot
    // in front, as hidden temporary files have.
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*" + target.getFileNameWithoutExtension() + "_temp*", juce::File::findFiles))
        found.add (entry.getFile().getFileName());
    return found;
}

/** A writer of one of the application's files: writes the file as it stands in a round (0: a
    small document; 1 and later: each a document of over 64 KB, unlike the others) and returns it. */
struct Writer
{
    const char* name;
    // Gets called twice in a row with the same round, so a writer must clear or overwrite its
    // earlier items rather than add to them.
    std::function<juce::File (int round)> write;
};

constexpr int kLargeItems = 1500;
constexpr rlim_t kLimitBytes = 32 * 1024;

// The shortest text, "round 1 item 0 of the user's work", has 33 characters, so 1500 of them come
// to at least 49500 bytes before any markup, past the limit of 32768. The round number makes the
// documents of two rounds differ, and rounds 1 and 2 both have one digit, which keeps their sizes
// equal.
juce::String roundText (int round, int item)
{
    return "round " + juce::String (round) + " item " + juce::String (item) + " of the user's work";
}
} // namespace

// Each writer first saves round 0 without a limit, so that there is a previous file to keep. Each
// cut then saves its larger round twice under a file size limit, checks that the file, its folder,
// the log and the failure listener are as they should be, and saves once more with the limit
// lifted. That last save also supplies the previous file for the next cut.
TEST (SavedFiles, EveryWriterKeepsThePreviousFileWhenASaveIsCutShortAndSaysSo)
{
    AudioPluginAudioProcessor processor;
    PluginCatalogue catalogue;
    const auto shellFile = TestPaths::freshFolder ("shell").getChildFile ("Tonarium.settings");
    std::unique_ptr<ShellSettings> shellSettings;

    const Writer writers[] {
        { "prefs.xml", [&] (int round)
          {
              auto& inputs = processor.prefs().edit().midi.silentMidiInputs;
              inputs.clear();
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
                  inputs.add (juce::MidiDeviceInfo (roundText (round, i), "id" + juce::String (i)));
              processor.prefs().save();
              return AudioPluginAudioProcessor::getAppPrefsFile();
          } },
        { "chord definitions in prefs.xml", [&] (int round)
          {
              // The writer before this one fills the same prefs.xml with silent inputs; they are
              // cleared so that round 0 is small again and the large rounds get their size from
              // the chord definitions.
              processor.prefs().edit().midi.silentMidiInputs.clear();
              auto& definitions = UiSettings::of (processor.prefs().edit()).chords.chordDefinitions;
              definitions.clear();
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
              {
                  ChordDefinition definition;
                  definition.id = "def-" + juce::String (round) + "-" + juce::String (i);
                  // Gives every definition a mask of its own, from 0x91 (145) up to 145 + 1499 =
                  // 1644, which fits 16 bits without wrapping.
                  definition.mask = (std::uint16_t) (0x91 + i);
                  definitions.push_back (definition);
              }
              processor.prefs().save();
              return AudioPluginAudioProcessor::getAppPrefsFile();
          } },
        { "Tonarium.settings", [&] (int round)
          {
              // Made at the first write and kept for the later ones. Rounds 1 and 2 set the same
              // keys, key0 to key1499, so values are replaced, not added, and the size stays the
              // same.
              if (shellSettings == nullptr)
                  shellSettings = std::make_unique<ShellSettings> (shellFile);
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
                  shellSettings->setValue ("key" + juce::String (i), roundText (round, i));
              shellSettings->saveIfNeeded();
              return shellFile;
          } },
        { "layout.xml", [] (int round)
          {
              juce::XmlElement layout ("TonariumLayout");
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
                  layout.createNewChildElement ("Widget")->setAttribute ("title", roundText (round, i));
              LayoutFile::writeText (WidgetCanvas::layoutFile(), layout.toString());
              return WidgetCanvas::layoutFile();
          } },
        { "a preset", [] (int round)
          {
              // The slash in this name would otherwise be taken as a folder separator, so the case
              // also covers a name that has to go through presetStem to become a file name.
              const auto file = WidgetCanvas::presetsDir().getChildFile (LayoutFile::presetStem ("Practice / evening") + ".xml");
              juce::XmlElement layout ("TonariumLayout");
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
                  layout.createNewChildElement ("Widget")->setAttribute ("title", roundText (round, i));
              LayoutFile::writeText (file, layout.toString());
              return file;
          } },
        { "pluginList.xml", [&] (int round)
          {
              catalogue.knownPluginList.clearBlacklistedFiles();
              // Blacklist entries are plain strings, so the list can be made large without any
              // plug-in being installed or scanned.
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
                  catalogue.knownPluginList.addToBlacklist ("/home/user/.vst3/" + roundText (round, i) + ".vst3");
              catalogue.savePluginListCache (true);
              return catalogue.getPluginListCacheFile();
          } },
        { "analytics-queue.json", [] (int round)
          {
              auto& queue = TonariumAnalytics::state().queue;
              queue.clear();
              for (int i = 0; i < (round == 0 ? 1 : kLargeItems); ++i)
                  queue.push_back ({ "uuid-" + juce::String (round) + "-" + juce::String (i), "{\"event\":\"" + roundText (round, i) + "\"}" });
              TonariumAnalytics::saveQueue();
              return TonariumAnalytics::queueFile();
          } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        const auto file = writer.write (0);
        ASSERT_TRUE (file.existsAsFile());

        // Cut in its middle, and by its last byte alone (the write JUCE's stream flushes last and
        // whose short count it ignores): each time the file the save would replace stays.
        struct Cut
        {
            const char* where;
            // A function rather than a number, because the second limit depends on the file's size
            // when its cut begins. By then round 1 has been saved whole: if that file has N bytes,
            // the limit is N - 1 and round 2, also N bytes long, lacks room for just its last
            // byte. Worked out while the array is built, it would be the size of the small round 0
            // instead.
            std::function<rlim_t()> limit;
            int round;
        };
        const Cut cuts[] { { "in the middle", []
                             { return kLimitBytes; },
                             1 },
                           { "by the last byte", [&]
                             { return (rlim_t) file.getSize() - 1; },
                             2 } };

        for (const auto& cut : cuts)
        {
            SCOPED_TRACE (cut.where);
            const auto before = fileBytes (file);
            CapturedLog log;
            juce::StringArray said;
            // The listener holds a reference to this pass's list, so it is taken off again below,
            // before the list is destroyed.
            SavedFile::setFailureListener ([&said] (const juce::String& message)
                                           { said.add (message); });
            {
                // The limit lasts for this inner block, so it is gone before the checks and before
                // the save that has to succeed.
                const ScopedFileSizeLimit limit (cut.limit());
                ASSERT_TRUE (limit.wasApplied());
                writer.write (cut.round);
                writer.write (cut.round); // a second save while the disk stays full says nothing new
            }
            SavedFile::setFailureListener (nullptr);

            EXPECT_EQ (fileBytes (file), before) << "the previous file was not kept byte for byte";
            EXPECT_EQ (temporariesBeside (file), juce::StringArray()) << "a cut temporary file was left";
            EXPECT_GE (log.countContaining (": could not save " + file.getFullPathName() + " ("), 1) << log.lines().joinIntoString ("\n");
            // Two failed saves give one message. The second cut expects a message again for the
            // same file, so a save that went through in between must let the next failure be told
            // anew.
            EXPECT_EQ (said.size(), 1) << said.joinIntoString ("\n");
            EXPECT_TRUE (said[0].startsWith ("Could not save " + file.getFileName() + " (")) << said[0];

            // With room again, the save goes through whole (rounds 1 and 2 are of one size).
            writer.write (cut.round);
            EXPECT_GT (file.getSize(), (juce::int64) kLimitBytes) << "the document of this case is too small to be cut";
            EXPECT_NE (fileBytes (file), before);
        }
    }

    // The queue is state shared across the process, so the made-up events are taken out of memory
    // and the empty queue is saved over them.
    TonariumAnalytics::state().queue.clear();
    TonariumAnalytics::saveQueue();
}

TEST (SavedFiles, AFileHoldingOnlyAByteOrderMarkIsReadAsHoldingNothing)
{
    const std::string mark ("\xef\xbb\xbf");
    const auto folder = TestPaths::freshFolder ("bom-only");
    const auto put = [&] (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (mark.data(), mark.size()));
        return file;
    };

    CapturedLog log;

    {
        SCOPED_TRACE ("prefs.xml");
        // The mark has to be in place before the processor is constructed, since it is the
        // constructor that reads the preferences, sets the bad file aside and writes a valid one.
        const auto file = put (AudioPluginAudioProcessor::getAppPrefsFile());
        AudioPluginAudioProcessor processor;
        EXPECT_EQ (fileBytes (SavedFile::badCopyOf (file)), mark) << "kept aside as what it was";
        EXPECT_TRUE (SavedFile::readXml (file, "TonariumPrefs", 1 << 20).root != nullptr) << "the current settings were written in its place";
        SavedFile::badCopyOf (file).deleteFile();
    }
    {
        SCOPED_TRACE ("Tonarium.settings");
        const auto file = put (folder.getChildFile ("Tonarium.settings"));
        ShellSettings settings (file);
        EXPECT_TRUE (settings.getAllProperties().getAllKeys().isEmpty());
        EXPECT_EQ (fileBytes (SavedFile::badCopyOf (file)), mark);
    }
    {
        SCOPED_TRACE ("layout.xml and a preset");
        const auto working = put (folder.getChildFile ("layout.xml"));
        // The working layout must also leave a copy aside, while for a preset and the preset name
        // it is enough that the read yields nothing.
        EXPECT_EQ (LayoutFile::readWorking (working), nullptr);
        EXPECT_EQ (fileBytes (SavedFile::badCopyOf (working)), mark);
        EXPECT_EQ (LayoutFile::read (put (folder.getChildFile ("Preset.xml"))), nullptr);
        EXPECT_EQ (LayoutFile::readName (put (folder.getChildFile ("active-preset.txt"))), juce::String());
    }
    {
        SCOPED_TRACE ("pluginList.xml");
        PluginCatalogue catalogue;
        put (catalogue.getPluginListCacheFile());
        catalogue.loadPluginListCache();
        EXPECT_EQ (catalogue.knownPluginList.getNumTypes(), 0);
        // This cache is at the catalogue's own path, not in the test's folder, so the marked file
        // is removed for whatever loads the list next.
        catalogue.getPluginListCacheFile().deleteFile();
    }
    {
        SCOPED_TRACE ("analytics-queue.json");
        put (TonariumAnalytics::queueFile());
        // Starting from a default state keeps events left in memory by an earlier test from
        // deciding the check: the queue found afterwards is what loading the marked file gave.
        TonariumAnalytics::state() = {};
        TonariumAnalytics::loadQueue();
        EXPECT_TRUE (TonariumAnalytics::state().queue.empty());
        TonariumAnalytics::queueFile().deleteFile();
    }
    {
        SCOPED_TRACE ("an instrument definition");
        const auto file = put (folder.getChildFile ("empty.sfz"));
        sfz::Sfizz sampler;
        EXPECT_FALSE (sampler.loadSfzFile (file.getFullPathName().toStdString()));
    }
}

TEST (SavedFiles, AStartThatChangesNothingWritesNothing)
{
    const auto prefs = AudioPluginAudioProcessor::getAppPrefsFile();
    juce::MemoryBlock session;
    {
        // Destroyed at the end of this block, so anything it writes on its way out is on disk
        // before the file's bytes and inode are noted.
        AudioPluginAudioProcessor first; // writes the preferences it found missing
        first.getStateInformation (session);
    }
    ASSERT_TRUE (prefs.existsAsFile());
    const auto before = fileBytes (prefs);
    // The word struct is needed here, because the function stat hides the type of the same name.
    struct stat written
    {
    };
    ASSERT_EQ (::stat (prefs.getFullPathName().toRawUTF8(), &written), 0);

    // As the standalone application starts: the processor, then the stored session over it.
    AudioPluginAudioProcessor second;
    second.setStateInformation (session.getData(), (int) session.getSize());

    struct stat after
    {
    };
    ASSERT_EQ (::stat (prefs.getFullPathName().toRawUTF8(), &after), 0);
    // Equal bytes alone would not show a needless save. One that puts a new file in place of the
    // old gives prefs.xml another inode even when the content is the same. The second processor is
    // still alive here, so this covers its start and the restored session, not its destruction.
    EXPECT_EQ (after.st_ino, written.st_ino) << "prefs.xml was written again with what it held";
    EXPECT_EQ (fileBytes (prefs), before);
}
