/*
 * Runs real scans over folders of copied fixture bundles, with the helper process or in this one,
 * and checks the known list, the blacklist, the cache, the pedal file and the log they leave.
 * ScanHost wraps one PluginCatalogue: its callbacks count finished scans and record progress, and
 * scan() pumps messages until that count rises. Where one scan's log lines matter, a test notes
 * the log's length first and looks at the text after it. Further tests destroy a catalogue while
 * it is busy, or scan folders that hold pipes, endless files and links back to themselves.
 */
#include "base/TonariumLog.h"
#include "engine/plugins/PluginCatalogue.h"
#include "engine/plugins/PluginTestSupport.h"
#include "engine/plugins/WorkerReaper.h"
#include "support/HangGuard.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace PluginTestSupport;

namespace
{
/** A folder of plug-in bundles copied from the fixtures, as a user's plug-in folder. */
juce::File pluginFolder (const juce::String& name, std::initializer_list<juce::File> bundles)
{
    const auto folder = TestPaths::freshFolder (name);
    // Copies and not links, because tests write moduleinfo.json into these bundles and delete one
    // of them, and the fixtures in the build must stay as they are.
    for (const auto& bundle : bundles)
        bundle.copyDirectoryTo (folder.getChildFile (bundle.getFileName()));
    return folder;
}

// The two budgets differ by whole seconds, so the log shows which one a file was given: unscaled
// they read "10 s" and "12 s".
constexpr int kBudgetMs = Instrumented::scaledMs (10000);
constexpr int kRetryBudgetMs = Instrumented::scaledMs (12000);

/** How the scan log names a budget: whole seconds. */
juce::String secondsText (int ms)
{
    // The division drops the remainder, so 10500 would read "10 s".
    return juce::String (ms / 1000) + " s";
}

// Sets the catalogue's fields directly and doesn't call setUp(), so that format, helper and folder
// are the test's own. The callbacks capture this, so a host must stay where it was built; the
// tests that destroy one early hold it by unique_ptr.
struct ScanHost
{
    PluginCatalogue catalogue;
    int finished = 0;
    // One entry per progress call: files done, files in total, and the text of what is in flight.
    std::vector<std::tuple<int, int, juce::String>> progress;

    ScanHost (const juce::File& folder, bool withHelper)
    {
        TonariumLog::initialise();
        catalogue.formatManager.addFormat (new juce::VST3PluginFormat());
        catalogue.helperExecutable = TestPaths::scannerHelper();
        catalogue.helperAvailable = withHelper;
        catalogue.searchPathOverride = juce::FileSearchPath (folder.getFullPathName());
        // Fixed, because the log lines that tests look for name "2 lanes", while the real count
        // follows the machine's cores.
        catalogue.laneCountOverride = 2;
        // A file's budget runs from the moment its lane takes it, through the start of a fresh
        // helper: ample for the good fixtures on a loaded machine, and what the hanging one costs.
        // An instrumented helper loads a module several times slower: the budgets grow with it.
        catalogue.scanSettings.budgetMs = kBudgetMs;
        catalogue.scanSettings.retryBudgetMs = kRetryBudgetMs;
        catalogue.scanSettings.helperExtraMs = 500;
        catalogue.scanSettings.connectionTimeoutMs = 10000;
        // Counts up and isn't a flag, so that a second scan on the same host can be waited for in
        // the same way.
        catalogue.onScanFinished = [this]
        { ++finished; };
        catalogue.onScanProgress = [this] (int done, int total, const juce::String& inFlight)
        { progress.emplace_back (done, total, inFlight); };
    }

    // Returns false if the scan hasn't finished in time. The count is read before startScan, so a
    // finish reported from inside that call is seen too.
    bool scan (PluginCatalogue::ScanMode mode, int timeoutMs = Instrumented::scaledMs (30000))
    {
        const int before = finished;
        catalogue.startScan (mode);
        return pumpUntil ([&]
                          { return finished > before; },
                          timeoutMs);
    }

    // Sorted, since with two lanes the order in the list can depend on which file was done first.
    juce::StringArray knownNames() const
    {
        juce::StringArray names;
        for (const auto& t : catalogue.knownPluginList.getTypes())
            names.add (t.name);
        names.sort (false);
        return names;
    }

    // The pedal file lies beside the cache. It names the files being loaded, so that a run that
    // dies leaves behind what it was loading.
    juce::File pedalFile() const { return catalogue.getPluginListCacheFile().getSiblingFile ("deadMansPedal.txt"); }
};

juce::String catalogueLogText()
{
    return TonariumLog::logFile().loadFileAsString();
}

juce::String cacheText (const PluginCatalogue& catalogue)
{
    return catalogue.getPluginListCacheFile().loadFileAsString();
}

/** Children of this process still running the helper, or left as zombies. */
int helperChildren()
{
    int count = 0;
    // Each process has a folder in /proc; the other folders there have no matching stat text and
    // drop out below. Zombies are still listed, so a helper that ended but was not waited for is
    // counted.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // The command name stands in brackets and may hold spaces or brackets itself, so the
        // fields are split after the last one. From "812 (TonariumPluginS) Z 700 ..." this leaves
        // "Z" as field 0, the state, and "700" as field 1, the parent's id.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        // Linux keeps 15 characters of a command name, so TonariumPluginScanner appears as
        // TonariumPluginS.
        if (stat.contains ("(TonariumPluginS)") && fields[1].getIntValue() == (int) getpid())
            ++count;
    }
    return count;
}

// Writes one 16-bit unit per character, low byte first, with no byte order mark: "A" becomes 41
// 00. Characters from U+10000 up would need two units, so the text must stay below that.
juce::MemoryBlock utf16le (const juce::String& text)
{
    juce::MemoryOutputStream out;
    for (auto t = text.getCharPointer(); ! t.isEmpty(); ++t)
        out.writeShort ((short) *t);
    return out.getMemoryBlock();
}

bool containsBytes (const juce::MemoryBlock& hay, const juce::MemoryBlock& needle)
{
    // std::search returns the end of the range when there is no match, which is what the
    // comparison tests for.
    const auto* h = static_cast<const char*> (hay.getData());
    return std::search (h, h + hay.getSize(), static_cast<const char*> (needle.getData()), static_cast<const char*> (needle.getData()) + needle.getSize())
           != h + hay.getSize();
}
} // namespace

TEST (PluginScan, AFullScanFindsExactlyTheGoodPluginsAndRecordsTheBadOnes)
{
    // Two good bundles, one that crashes, one that hangs and one without a plug-in. The last is
    // neither a known type nor a failure, so the counts below are 5 to load, 2 failed and 2
    // instruments.
    const auto folder = pluginFolder ("plugins", { FixturePaths::testSynth(), FixturePaths::testSynthMono(), FixturePaths::testSynthScanCrash(), FixturePaths::testSynthScanHang(), FixturePaths::testSynthEmpty() });
    const auto crash = folder.getChildFile ("TestSynthScanCrash.vst3").getFullPathName();
    const auto hang = folder.getChildFile ("TestSynthScanHang.vst3").getFullPathName();

    ScanHost host (folder, true);
    juce::MemoryBlock pedalWhileHanging;
    // Replaces the callback set by ScanHost, so it has to record progress itself. The pedal file
    // must be read while the hanging bundle is in flight, because its content changes once the
    // scan moves on.
    host.catalogue.onScanProgress = [&] (int done, int total, const juce::String& inFlight)
    {
        host.progress.emplace_back (done, total, inFlight);
        // Keeps the first copy that has content; a read that gave nothing is tried again at the
        // next progress call.
        if (inFlight.contains ("TestSynthScanHang.vst3") && pedalWhileHanging.isEmpty())
            host.pedalFile().loadFileAsData (pedalWhileHanging);
    };

    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Fast));

    EXPECT_EQ (host.knownNames(), juce::StringArray ("TestSynth", "TestSynth Mono"));
    auto blacklist = host.catalogue.knownPluginList.getBlacklistedFiles();
    // Sorted because either bad bundle may fail first; by name, crash comes before hang.
    blacklist.sort (false);
    EXPECT_EQ (blacklist, juce::StringArray (crash, hang));
    EXPECT_FALSE (host.catalogue.isScanInProgress());

    const auto log = catalogueLogText();
    EXPECT_TRUE (log.contains ("Scan started (fast): 5 to load, 0 cached, 0 skipped as non-instruments, 2 lanes"));
    EXPECT_TRUE (log.contains ("s (worker died (the plugin crashed it)): " + crash));
    EXPECT_TRUE (log.contains ("s (timed out): " + hang));
    EXPECT_TRUE (log.contains (" processed, 2 failed, 2 instruments available"));
    // The hanging file's place among the five depends on the lanes, so the text is matched from
    // "/5" on.
    EXPECT_TRUE (log.contains ("/5, budget " + secondsText (kBudgetMs) + "): " + hang));

    // Progress along the way, then all of it; the cache is marked complete.
    ASSERT_FALSE (host.progress.empty());
    EXPECT_EQ (host.progress.back(), std::make_tuple (5, 5, juce::String()));
    EXPECT_TRUE (cacheText (host.catalogue).contains ("tonariumScanCompleted=\"1\""));

    // The hanging file was named in the pedal while in flight; the failures stay named after it.
    ASSERT_GE (pedalWhileHanging.getSize(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16, the encoding utf16le() builds its
    // search bytes in.
    EXPECT_EQ ((juce::uint8) pedalWhileHanging[0], 0xFF);
    EXPECT_EQ ((juce::uint8) pedalWhileHanging[1], 0xFE);
    EXPECT_TRUE (containsBytes (pedalWhileHanging, utf16le (hang)));
    juce::MemoryBlock pedal;
    host.pedalFile().loadFileAsData (pedal);
    // The two lanes may record their failures in either order, so both are accepted.
    EXPECT_TRUE (containsBytes (pedal, utf16le (crash + "\r\n" + hang)) || containsBytes (pedal, utf16le (hang + "\r\n" + crash)));
    // Two line breaks in a row would mean an empty entry, such as one left where a finished file
    // was taken out.
    EXPECT_FALSE (containsBytes (pedal, utf16le ("\r\n\r\n")));
    // Two bytes of mark plus the two paths and the one line break between them; a line break at
    // the end would add four bytes.
    EXPECT_EQ (pedal.getSize(), 2 + utf16le (crash + "\r\n" + hang).getSize()); // no line break after the last

    // Every helper, the crashed and the overrunning one too, has ended and been waited for.
    EXPECT_TRUE (pumpUntil ([]
                            { return WorkerReaper::pendingCount() == 0; },
                            15000));
    // Asked after the reaper's pending count is zero, since a helper that is still being waited
    // for would be counted as a child here.
    EXPECT_EQ (helperChildren(), 0);

    // Once every file is known or blacklisted, a fast scan has nothing to do: no lanes, finished
    // once the folders are looked through, still complete. (A file that holds no plug-in is looked
    // at again every time.)
    folder.getChildFile ("TestSynthEmpty.vst3").deleteRecursively();
    // A length in characters, in spite of its name, used below to cut off the log of the first
    // scan.
    const int linesBefore = catalogueLogText().length();
    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Fast));
    EXPECT_FALSE (catalogueLogText().substring (linesBefore).contains ("Scan started"));
    EXPECT_TRUE (cacheText (host.catalogue).contains ("tonariumScanCompleted=\"1\""));
    EXPECT_EQ (helperChildren(), 0);
}

// The security check behind every way to a plug-in (a layout, the saved session): only the file a
// scan found loads, under the id the scan read from it, spelled as the scan found it.
TEST (PluginScan, APluginIsKnownOnlyByTheFileAndIdTheScanFound)
{
    const auto folder = pluginFolder ("known-plugins", { FixturePaths::testSynth(), FixturePaths::testSynthMono() });
    ScanHost host (folder, true);
    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Fast));
    juce::PluginDescription synth, mono;
    // Whatever isn't called "TestSynth" lands in mono, so the assertions that follow have to
    // confirm both before the cases build on them.
    for (const auto& type : host.catalogue.knownPluginList.getTypes())
        (type.name == "TestSynth" ? synth : mono) = type;
    ASSERT_EQ (synth.name, "TestSynth");
    ASSERT_EQ (mono.name, "TestSynth Mono");
    ASSERT_NE (synth.uniqueId, mono.uniqueId);
    ASSERT_NE (synth.fileOrIdentifier, mono.fileOrIdentifier);

    // The same bundle where no scan looked, and a link to the scanned one.
    const auto elsewhere = TestPaths::freshFolder ("unscanned-plugins");
    FixturePaths::testSynth().copyDirectoryTo (elsewhere.getChildFile ("TestSynth.vst3"));
    const auto link = elsewhere.getChildFile ("Linked.vst3");
    ASSERT_TRUE (juce::File (synth.fileOrIdentifier).createSymbolicLink (link, true));
    // The folder has to exist for the path through "sub/.." to lead to the real bundle; that way
    // the spelling is what gets it refused, not a missing file.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());

    // Changes file and id of a copy and leaves the rest as scanned, so a refusal can be put down
    // to those two values.
    const auto with = [] (juce::PluginDescription d, const juce::String& file, int id)
    {
        d.fileOrIdentifier = file;
        d.uniqueId = id;
        return d;
    };
    struct Case
    {
        const char* what;
        juce::PluginDescription description;
        bool known;
    };
    auto otherFormat = synth;
    otherFormat.pluginFormatName = "AudioUnit";
    // Two of the refused cases join a file and an id that are both known, but from different
    // plug-ins: the pair has to match one scanned entry, not each half some entry.
    const Case cases[] {
        { "as scanned", synth, true },
        { "the other as scanned", mono, true },
        { "its id with an unscanned copy's file", with (synth, elsewhere.getChildFile ("TestSynth.vst3").getFullPathName(), synth.uniqueId), false },
        { "its id with the other scanned file", with (synth, mono.fileOrIdentifier, synth.uniqueId), false },
        { "its file with the other's id", with (synth, synth.fileOrIdentifier, mono.uniqueId), false },
        { "its file spelled through ..", with (synth, folder.getFullPathName() + "/sub/../TestSynth.vst3", synth.uniqueId), false },
        { "its file through a symbolic link", with (synth, link.getFullPathName(), synth.uniqueId), false },
        { "another format", otherFormat, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (host.catalogue.knows (c.description), c.known) << c.what;
}

TEST (PluginScan, AFileLeftInThePedalIsSkippedFastAndRetriedThoroughly)
{
    const auto folder = pluginFolder ("retry", { FixturePaths::testSynth(), FixturePaths::testSynthMono() });
    const auto synth = folder.getChildFile ("TestSynth.vst3").getFullPathName();

    ScanHost host (folder, true);
    PluginScanController::writePedalFile (host.pedalFile(), { synth }); // an earlier run died on it

    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Fast));
    // The file named in the pedal is blacklisted without being loaded, which is why the log counts
    // 1 to load and not 2.
    EXPECT_EQ (host.knownNames(), juce::StringArray ("TestSynth Mono"));
    EXPECT_EQ (host.catalogue.knownPluginList.getBlacklistedFiles(), juce::StringArray (synth));
    EXPECT_TRUE (host.pedalFile().existsAsFile());
    EXPECT_TRUE (catalogueLogText().contains ("Scan started (fast): 1 to load, 0 cached, 0 skipped as non-instruments, 2 lanes"));

    // The thorough scan takes the blacklisted file up again with the longer budget, while the mono
    // synth counts as cached. Success clears both the blacklist and the pedal.
    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Thorough));
    EXPECT_EQ (host.knownNames(), juce::StringArray ("TestSynth", "TestSynth Mono"));
    EXPECT_TRUE (host.catalogue.knownPluginList.getBlacklistedFiles().isEmpty());
    const auto log = catalogueLogText();
    EXPECT_TRUE (log.contains ("Scan started (thorough): 1 to load, 1 cached, 0 skipped as non-instruments, 2 lanes"));
    EXPECT_TRUE (log.contains ("Scan: 1 of these failed before -- giving them a longer " + secondsText (kRetryBudgetMs) + " budget"));
    EXPECT_TRUE (log.contains ("(1/1, budget " + secondsText (kRetryBudgetMs) + ", RETRY of a previously-failed plugin): " + synth));
    EXPECT_EQ (PluginScanController::readPedalFile (host.pedalFile()), juce::StringArray());
}

TEST (PluginScan, FastScansSkipBundlesWhoseModuleInfoNamesNoInstrument)
{
    // No crashing or hanging bundle here: without the helper the modules load in this process, and
    // such a one would take the test program with it.
    const auto folder = pluginFolder ("moduleinfo", { FixturePaths::testSynth(), FixturePaths::testSynthMono(), FixturePaths::testSynthEmpty() });
    const auto resources = [&] (const char* bundle)
    { return folder.getChildFile (bundle).getChildFile ("Contents/Resources"); };
    resources ("TestSynthMono.vst3").createDirectory();
    // Names effects alone, so the fast scan leaves this bundle out although it does hold an
    // instrument; the thorough scan below finds it.
    resources ("TestSynthMono.vst3").getChildFile ("moduleinfo.json").replaceWithText ("{ \"Classes\": [ { \"Sub Categories\": [ \"Fx\", \"Delay\" ] } ] }");
    resources ("TestSynth.vst3").createDirectory();
    juce::String huge ("{ \"Sub Categories\": [ \"Fx\" ], \"Padding\": \"");
    // 0x400000 is 4194304, the size limit named in the log, so the padding alone reaches it and
    // the text around it goes past. Were the file read, its "Fx" would get the bundle skipped.
    huge << juce::String::repeatedString ("x", 0x400000) << "\" }"; // too big to read: stays a candidate
    resources ("TestSynth.vst3").getChildFile ("moduleinfo.json").replaceWithText (huge);
    // Module information is also looked for directly in Contents. This one promises an instrument,
    // so the bundle is loaded even though its module offers none.
    folder.getChildFile ("TestSynthEmpty.vst3/Contents/moduleinfo.json").replaceWithText ("{ \"Sub Categories\": [ \"Instrument|Synth\" ] }");

    // Without the helper the same timer scans here, one file per tick.
    ScanHost host (folder, false);
    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Fast));
    EXPECT_EQ (host.knownNames(), juce::StringArray ("TestSynth"));
    EXPECT_TRUE (catalogueLogText().contains ("Scan started (in-process fallback, no helper): 2 to load, 0 cached, 1 skipped as non-instruments"));
    EXPECT_TRUE (catalogueLogText().contains (" s (in-process): 1 instruments available"));
    // Two files were to load, TestSynth and the empty bundle; the skipped one isn't part of the
    // progress count.
    EXPECT_EQ (std::get<0> (host.progress.back()), 2);
    EXPECT_TRUE (cacheText (host.catalogue).contains ("tonariumScanCompleted=\"1\""));
    EXPECT_EQ (PluginScanController::readPedalFile (host.pedalFile()), juce::StringArray());

    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Thorough));
    EXPECT_EQ (host.knownNames(), juce::StringArray ("TestSynth", "TestSynth Mono"));
    // TestSynth is cached now. The mono synth is loaded because its module information no longer
    // counts, and the empty bundle because it left no entry to be cached by.
    EXPECT_TRUE (catalogueLogText().contains ("Scan started (in-process fallback, no helper): 2 to load, 1 cached, 0 skipped as non-instruments"));
}

TEST (PluginScan, ABrokenHelperStopsTheScanWithoutBlacklistingAnything)
{
    const auto folder = pluginFolder ("broken", { FixturePaths::testSynth(), FixturePaths::testSynthMono() });
    ScanHost host (folder, true);
    const auto notExecutable = TestPaths::freshFolder ("brokenhelper").getChildFile ("TonariumPluginScanner");
    // The file exists, so only the attempt to start it can show that it is no program.
    notExecutable.replaceWithText ("not a program");
    host.catalogue.helperExecutable = notExecutable;

    ASSERT_TRUE (host.scan (PluginCatalogue::ScanMode::Fast));
    EXPECT_TRUE (host.catalogue.knownPluginList.getBlacklistedFiles().isEmpty());
    EXPECT_EQ (host.catalogue.knownPluginList.getNumTypes(), 0);
    const auto log = catalogueLogText();
    EXPECT_TRUE (log.contains ("]: a freshly-spawned worker refused the message -- the scanner helper is broken, not the plugin."));
    EXPECT_TRUE (log.contains ("Scan: scanner helper failed to launch -- aborting scan without blacklisting anything."));
    // The aborted scan still reports its finish, but is saved as incomplete, and the empty pedal
    // keeps the next scan from blaming files that were not at fault.
    EXPECT_TRUE (cacheText (host.catalogue).contains ("tonariumScanCompleted=\"0\""));
    EXPECT_FALSE (host.catalogue.scanCompleted);
    EXPECT_EQ (PluginScanController::readPedalFile (host.pedalFile()), juce::StringArray());
}

TEST (PluginScan, DestroyingTheInstrumentMidScanStopsTheLanesAndKeepsWhatWasInFlight)
{
    const auto folder = pluginFolder ("teardown", { FixturePaths::testSynthScanHang() });
    const auto hang = folder.getChildFile ("TestSynthScanHang.vst3").getFullPathName();
    auto host = std::make_unique<ScanHost> (folder, true);
    // Longer than the teardown is allowed to take, so that the file is still in flight when the
    // host goes and has not already been failed for its time.
    host->catalogue.scanSettings.budgetMs = 20000;

    host->catalogue.startScan (PluginCatalogue::ScanMode::Fast);
    ASSERT_TRUE (host->catalogue.isScanInProgress());
    host->catalogue.startScan (PluginCatalogue::ScanMode::Thorough); // ignored while one runs
    // Waits until a lane has taken the file; before that there would be nothing in flight to keep.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! host->progress.empty() && std::get<2> (host->progress.back()).isNotEmpty(); }));
    EXPECT_TRUE (std::get<2> (host->progress.back()).startsWith ("TestSynthScanHang.vst3 ("));

    // Both paths are fetched now, since they come from the catalogue that is about to be
    // destroyed.
    const auto cache = host->catalogue.getPluginListCacheFile();
    const auto pedal = host->pedalFile();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    host.reset();
    // Teardown may wait for a lane still starting its helper, which starts slower instrumented.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, (double) Instrumented::scaledMs (2000));

    EXPECT_TRUE (cache.loadFileAsString().contains ("tonariumScanCompleted=\"0\""));
    // The hanging file stays named although nothing timed out, so the next fast scan passes over
    // it, as the test of a file left in the pedal shows.
    EXPECT_EQ (PluginScanController::readPedalFile (pedal), juce::StringArray (hang));
    EXPECT_EQ (host, nullptr);
}

// Whatever a plug-in folder holds, a scan starts without the message thread waiting on it, comes to
// its end, finds what the ordinary part of the folder holds, and says what it passed over.
TEST (PluginScan, AHostileFolderNeitherHoldsTheMessageThreadNorStopsTheScan)
{
    struct Case
    {
        const char* what;
        // Puts the odd entry in place. It gets the path of the bundle's module information, whose
        // folder exists and which is itself free at that point.
        std::function<void (const juce::File& folder, const juce::File& moduleInfo)> make;
        // The part of the log line that must tell what was passed over and why.
        const char* said;
    };

    const Case cases[] {
        { "a FIFO as module information", [] (const juce::File&, const juce::File& info)
          { ASSERT_EQ (::mkfifo (info.getFullPathName().toRawUTF8(), 0600), 0); },
          "moduleinfo.json -- not a readable regular file; its bundle stays a candidate" },
        { "module information linked to /dev/zero", [] (const juce::File&, const juce::File& info)
          { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (info, true)); },
          "moduleinfo.json -- not a readable regular file; its bundle stays a candidate" },
        { "5 MB of module information", [] (const juce::File&, const juce::File& info)
          { ASSERT_TRUE (info.replaceWithText ("{ \"Sub Categories\": [ \"Fx\" ] }" + juce::String::repeatedString (" ", 5 * 1024 * 1024))); },
          "moduleinfo.json -- larger than 4194304 bytes; its bundle stays a candidate" },
        { "a FIFO named like a bundle", [] (const juce::File& folder, const juce::File&)
          { ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.vst3").getFullPathName().toRawUTF8(), 0600), 0); },
          "Pipe.vst3 -- neither a folder nor a regular file" },
        { "two links back to the folder", [] (const juce::File& folder, const juce::File&)
          {
              // Two links, because following them would double the paths at each level: 2, 4, 8
              // and so on. One link would merely make a single long chain.
              ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("back1"), true));
              ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("back2"), true));
          },
          "back1 -- a folder already looked through" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = pluginFolder ("hostile", { FixturePaths::testSynth() });
        const auto info = folder.getChildFile ("TestSynth.vst3/Contents/Resources/moduleinfo.json");
        info.getParentDirectory().createDirectory();
        // mkfifo and the making of a link need a free path, so a file that came with the fixture
        // has to go first.
        info.deleteFile();
        c.make (folder, info);

        ScanHost host (folder, false);
        // The cases run in one process and write similar lines, so the checks look at the text
        // added from here on.
        const int logBefore = catalogueLogText().length();
        {
            // The inner block ends this guard with the call, so its 10 s apply to startScan alone
            // and not to the scan.
            const HangGuard guard (juce::String ("startScan over ") + c.what, 10000);
            host.catalogue.startScan (PluginCatalogue::ScanMode::Fast);
        }

        // startScan came back before the folder was looked through: nothing of it is applied yet,
        // and the message loop that applies it is free.
        EXPECT_TRUE (host.catalogue.isScanInProgress());
        // Finished must still be zero here: the results are applied by messages, and none have
        // been pumped since the call.
        EXPECT_EQ (host.finished, 0);
        EXPECT_FALSE (catalogueLogText().substring (logBefore).contains ("Scan started"));
        // Set by a message queued behind whatever startScan posted; it shows below that the loop
        // went on serving others.
        bool posted = false;
        juce::MessageManager::callAsync ([&posted]
                                         { posted = true; });

        // A second guard besides the timeout of the wait, because a handler that blocked this
        // thread would also keep the wait from looking at its clock.
        const HangGuard guard (juce::String ("the scan over ") + c.what, 60000);
        ASSERT_TRUE (pumpUntil ([&]
                                { return host.finished > 0; },
                                Instrumented::scaledMs (30000)));
        EXPECT_TRUE (posted);
        EXPECT_FALSE (host.catalogue.isScanInProgress());
        EXPECT_EQ (host.knownNames(), juce::StringArray ("TestSynth"));
        const auto log = catalogueLogText().substring (logBefore);
        // The odd entry doesn't change the count: one bundle to load, and none skipped even where
        // its module information can't be read.
        EXPECT_TRUE (log.contains ("Scan started (in-process fallback, no helper): 1 to load, 0 cached, 0 skipped as non-instruments"));
        EXPECT_TRUE (log.contains (c.said)) << log;
        EXPECT_GT (host.catalogue.getLastScanSkippedCount(), 0);
    }
}

// A folder that takes long to look through (here a link to a large system folder) holds neither
// the scan's owner's end nor anything after it.
TEST (PluginScan, DestroyingTheCatalogueWhileItLooksThroughTheFoldersStopsTheLook)
{
    const auto folder = pluginFolder ("huge", { FixturePaths::testSynth() });
    // A link and not a copy, so the folder is large at no cost; the look has to follow it to have
    // something to be interrupted in.
    ASSERT_TRUE (juce::File ("/usr").createSymbolicLink (folder.getChildFile ("usr"), true));
    auto host = std::make_unique<ScanHost> (folder, false);
    host->catalogue.startScan (PluginCatalogue::ScanMode::Fast);
    ASSERT_TRUE (host->catalogue.isScanInProgress());
    host->catalogue.startScan (PluginCatalogue::ScanMode::Thorough); // ignored while one runs

    // Timed around the destruction alone. No messages are pumped between startScan and here, so
    // the look can't have been applied before the catalogue goes.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    host.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, (double) Instrumented::scaledMs (1000));

    // Whatever the look had posted is delivered now, to no one (AddressSanitizer would see it).
    runPostedMessages();
}
