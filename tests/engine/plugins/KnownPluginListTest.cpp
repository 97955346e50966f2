/*
 * Exercises the catalogue's plug-in list without running a scan: the lane count for a number of
 * cores, the progress text, the instruments offered to menus, and the XML cache that saves the
 * list and reads it back. The entries come from type(), so no bundle has to exist on disk.
 * Catalogues share one cache path, which is how one saves and the next loads. Other tests feed
 * damaged, foreign or deeply nested text to the readers and check that the list stays within
 * bounds.
 */
#include "engine/plugins/ExternalInstrument.h"
#include "engine/plugins/PluginCatalogue.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
// Fills the description with fixed values, the two times included, so that the XML written for it
// is the same on each run and can be compared with the golden file.
juce::PluginDescription type (const juce::String& name, const juce::String& format, bool instrument, int uid)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = format;
    // Stays "Instrument" for the effect in the menu test too, so isInstrument alone marks that
    // entry as an effect.
    d.category = "Instrument";
    d.manufacturerName = "Maker";
    d.version = "1.0.0";
    d.fileOrIdentifier = "/plugins/" + name + "." + format;
    d.uniqueId = uid;
    d.deprecatedUid = uid;
    d.isInstrument = instrument;
    d.lastFileModTime = juce::Time (1700000000000);
    d.lastInfoUpdateTime = juce::Time (1700000001000);
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    return d;
}

// Gives each entry as name/format, such as "Keys/VST3", in list order, so that one string
// comparison checks choice and order together.
juce::StringArray namesAndFormats (const juce::Array<juce::PluginDescription>& list)
{
    juce::StringArray out;
    for (const auto& d : list)
        out.add (d.name + "/" + d.pluginFormatName);
    return out;
}
} // namespace

TEST (PluginCatalogue, LaneCountFollowsPhysicalCores)
{
    // The pairs follow cores minus 2, held between 2 and 6: one core would give -1 and gets 2,
    // five give 3, and sixteen would give 14 but get 6.
    const std::pair<int, int> cases[] { { 1, 2 }, { 3, 2 }, { 4, 2 }, { 5, 3 }, { 6, 4 }, { 7, 5 }, { 8, 6 }, { 16, 6 } };
    for (const auto& [cores, lanes] : cases)
        EXPECT_EQ (PluginCatalogue::laneCountForCores (cores), lanes) << cores;
}

TEST (PluginCatalogue, InFlightTextShowsTheFirstTwoByNameAndCountsTheRest)
{
    const double now = 100000;
    // Each entry pairs a file with the millisecond time its lane took it; an empty name is an idle
    // lane and is left out, however old. The text goes by name, not by lane or age: a.vst3 comes
    // first with 12500 ms shown as 12 s, then b.vst3, and c.vst3 is the one counted as "+1 more".
    const std::vector<PluginScanController::InFlight> lanes { { "/p/b.vst3", now - 3000 }, { "", now - 9000 }, { "/p/a.vst3", now - 12500 }, { "/p/c.vst3", now - 7000 } };
    EXPECT_EQ (PluginCatalogue::describeInFlight (lanes, now), juce::String ("a.vst3 (12 s), b.vst3 (3 s), +1 more"));
    EXPECT_EQ (PluginCatalogue::describeInFlight ({ lanes[0] }, now), juce::String ("b.vst3 (3 s)"));
    EXPECT_EQ (PluginCatalogue::describeInFlight ({ lanes[1] }, now), juce::String());
}

TEST (KnownPluginList, MenusListEachInstrumentOncePreferringVst3)
{
    PluginCatalogue catalogue;
    // Keys has its AudioUnit entry first and Pad its VST3 entry first, so VST3 has to win by
    // format and not by position. Bass exists as an AudioUnit alone and must stay in.
    const juce::PluginDescription inListOrder[] { type ("Keys", "AudioUnit", true, 1), type ("Pad", "VST3", true, 2), type ("Delay", "VST3", false, 3), // an effect
                                                  type ("Keys", "VST3", true, 4),
                                                  type ("Pad", "AudioUnit", true, 5),
                                                  type ("Bass", "AudioUnit", true, 6) };
    for (int i = (int) std::size (inListOrder); --i >= 0;)
        catalogue.knownPluginList.addType (inListOrder[i]); // JUCE's list puts each new type first
    // Confirms that the backwards loop gave the order of the array; otherwise the expectation
    // below would be about another input.
    ASSERT_EQ (catalogue.knownPluginList.getTypes()[0].name, juce::String ("Keys"));

    EXPECT_EQ (namesAndFormats (catalogue.getAvailableInstruments()).joinIntoString (","), juce::String ("Keys/VST3,Pad/VST3,Bass/AudioUnit"));
}

TEST (KnownPluginList, CacheIsJucesListWithACompletionFlag)
{
    PluginCatalogue catalogue;
    const auto file = catalogue.getPluginListCacheFile();
    EXPECT_EQ (file, TestPaths::homeFolder().getChildFile (".config/Tonarium/pluginList.xml"));

    // An empty list still writes its root element with the flag, so a scan that was cut short can
    // be told from one that found nothing.
    catalogue.savePluginListCache (false);
    EXPECT_EQ (file.loadFileAsString(),
               juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KNOWNPLUGINS tonariumScanCompleted=\"0\"/>\r\n"));

    catalogue.knownPluginList.addType (type ("Keys", "VST3", true, 0x1234));
    catalogue.knownPluginList.addToBlacklist ("/plugins/Broken.vst3");
    catalogue.savePluginListCache (true);
    EXPECT_TRUE (catalogue.scanCompleted);

    // The whole text is compared, so a changed attribute, order or number format shows up here,
    // before it meets caches already on disk.
    const auto golden = TestPaths::sourceFolder().getChildFile ("tests/engine/plugins/golden/pluginList.xml").loadFileAsString();
    EXPECT_EQ (file.loadFileAsString(), golden);

    // A second catalogue has nothing in memory, so what it holds after loading came from the file.
    PluginCatalogue next;
    next.loadPluginListCache();
    EXPECT_TRUE (next.scanCompleted);
    ASSERT_EQ (next.knownPluginList.getNumTypes(), 1);
    EXPECT_TRUE (next.knownPluginList.getTypes()[0].isDuplicateOf (type ("Keys", "VST3", true, 0x1234)));
    EXPECT_EQ (next.knownPluginList.getBlacklistedFiles(), juce::StringArray ("/plugins/Broken.vst3"));
}

TEST (KnownPluginList, CacheReadingRules)
{
    struct Case
    {
        const char* text;
        bool completed;
        int types;
        int blacklisted;
    };
    // Written without the XML header, because it is placed inside a root element further down.
    const juce::String plugin = type ("Keys", "VST3", true, 7).createXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    // A lower-case root is accepted as a list: its one blacklisted entry shows that, since the
    // flag would read false for a refused file as well. Another root or text that is no XML leaves
    // a fresh catalogue empty and incomplete.
    const Case cases[] {
        { "<KNOWNPLUGINS/>", true, 0, 0 }, // older caches have no flag: complete
        { "<knownplugins tonariumScanCompleted=\"0\"><blacklisted id=\"/x\"/></knownplugins>", false, 0, 1 },
        { "<OTHER tonariumScanCompleted=\"0\"/>", false, 0, 0 },
        { "not xml at all", false, 0, 0 },
        { "", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PluginCatalogue catalogue;
        catalogue.getPluginListCacheFile().replaceWithText (c.text);
        catalogue.loadPluginListCache();
        EXPECT_EQ (catalogue.scanCompleted, c.completed);
        EXPECT_EQ (catalogue.knownPluginList.getNumTypes(), c.types);
        EXPECT_EQ (catalogue.knownPluginList.getBlacklistedFiles().size(), c.blacklisted);
    }

    PluginCatalogue withType;
    // An element the list doesn't know is passed over and doesn't cost the plug-in before it.
    withType.getPluginListCacheFile().replaceWithText ("<KNOWNPLUGINS tonariumScanCompleted=\"1\">" + plugin + "<FOREIGN/></KNOWNPLUGINS>");
    withType.loadPluginListCache();
    EXPECT_EQ (withType.knownPluginList.getNumTypes(), 1);

    PluginCatalogue missing;
    // The catalogues above left a file at this same path, so it has to go before the missing case
    // can be tried.
    missing.getPluginListCacheFile().deleteFile();
    missing.loadPluginListCache();
    EXPECT_FALSE (missing.scanCompleted);
}

TEST (KnownPluginList, MutatedCacheAndPedalFilesNeverBreakTheReaders)
{
    PluginCatalogue source;
    source.knownPluginList.addType (type ("Keys", "VST3", true, 0x1234));
    source.knownPluginList.addType (type ("Pad", "VST3", true, 0x99));
    source.knownPluginList.addToBlacklist ("/plugins/Broken.vst3");
    source.savePluginListCache (true);
    juce::MemoryBlock cache;
    source.getPluginListCacheFile().loadFileAsData (cache);

    const auto pedalFile = TestPaths::freshFolder ("pedalfuzz").getChildFile ("deadMansPedal.txt");
    PluginScanController::writePedalFile (pedalFile, { "/a/One.vst3", "/b/Två.vst3" });
    juce::MemoryBlock pedal;
    pedalFile.loadFileAsData (pedal);

    // The fixed seed makes the sequence of mutations repeat from run to run; the clock decides
    // just how far into it a run gets.
    juce::Random random (424242);
    // Works on its own copy: overwrites one to six bytes at random places, then cuts the block to
    // a random length. nextInt excludes its bound, so the + 1 lets the full length occur as well
    // as zero. The size check keeps nextInt from getting a bound of zero.
    auto mutate = [&random] (juce::MemoryBlock block)
    {
        for (int i = 0, n = 1 + random.nextInt (6); i < n && block.getSize() > 0; ++i)
            block[random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        block.setSize ((size_t) random.nextInt ((int) block.getSize() + 1), true);
        return block;
    };

    // At least kMinRounds, more while time allows: a loaded machine still runs the whole table.
    constexpr int kMinRounds = 20;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1500;
    int rounds = 0;
    while (rounds < kMinRounds || juce::Time::getMillisecondCounterHiRes() < until)
    {
        PluginCatalogue reader;
        const auto m = mutate (cache);
        reader.getPluginListCacheFile().replaceWithData (m.getData(), m.getSize());
        reader.loadPluginListCache();
        // The cache held two types, and damage may lose entries but must not add to them.
        EXPECT_LE (reader.knownPluginList.getNumTypes(), 2);

        const auto p = mutate (pedal);
        pedalFile.replaceWithData (p.getData(), p.getSize());
        EXPECT_LE (PluginScanController::readPedalFile (pedalFile).size(), 64);

        // The length of 7 covers "Keys", the line break and "12", and leaves out the terminating
        // zero of the literal.
        const auto guard = mutate (juce::MemoryBlock ("Keys\n12", 7));
        ExternalInstrument instrument { reader };
        instrument.getLoadingPedalFile().replaceWithData (guard.getData(), guard.getSize());
        juce::PluginDescription none;
        none.name = "Keys";
        none.pluginFormatName = "NoSuchFormat";
        reader.knownPluginList.addType (none); // scanned, so that the guard is what is read
        instrument.loadPlugin (none);          // the guard is read; creation fails without a format
        ++rounds;
    }
}

TEST (PluginCatalogue, CatalogueSetUpFindsTheHelperAndReadsTheCache)
{
    {
        PluginCatalogue first;
        first.knownPluginList.addType (type ("Keys", "VST3", true, 3));
        // Saved as incomplete, so that the flag read after setUp() below is known to come from
        // this file.
        first.savePluginListCache (false);
    }

    PluginCatalogue withHelper;
    withHelper.setUp (TestPaths::appFolder().getChildFile ("TonariumPluginScanner"));
    EXPECT_TRUE (withHelper.helperAvailable);
    EXPECT_EQ (withHelper.formatManager.getNumFormats(), 1);
    EXPECT_EQ (withHelper.formatManager.getFormat (0)->getName(), juce::String ("VST3"));
    EXPECT_EQ (withHelper.knownPluginList.getNumTypes(), 1);
    EXPECT_FALSE (withHelper.scanCompleted);

    PluginCatalogue withoutHelper;
    withoutHelper.setUp (TestPaths::appFolder()); // a folder is no helper
    EXPECT_FALSE (withoutHelper.helperAvailable);
    EXPECT_EQ (PluginCatalogue::defaultHelperExecutable().getFileName(), juce::String ("TonariumPluginScanner"));
}

TEST (KnownPluginList, CacheNestedDeeperThanAnyListIsRefusedInsteadOfOverflowingTheStack)
{
    // The reader recurses once per element level; a damaged or hostile file must not take the
    // program down at every start.
    constexpr int kLevels = 200000;
    // Each level is closed again, so the text is well formed and its depth is the one reason to
    // refuse it.
    const auto deep = "<KNOWNPLUGINS tonariumScanCompleted=\"1\">" + juce::String::repeatedString ("<a>", kLevels)
                      + juce::String::repeatedString ("</a>", kLevels) + "</KNOWNPLUGINS>";

    PluginCatalogue catalogue;
    catalogue.knownPluginList.addType (type ("Keys", "VST3", true, 7));
    catalogue.getPluginListCacheFile().replaceWithText (deep);
    catalogue.loadPluginListCache();
    // The root says completed, yet the flag stays false: nothing of a refused file is applied, not
    // even its first attribute.
    EXPECT_FALSE (catalogue.scanCompleted);
    EXPECT_EQ (catalogue.knownPluginList.getNumTypes(), 1) << "an unreadable cache changes nothing";
}
