/*
 * Pins the byte layout of a binary scan request and the tolerance of the code that reads requests
 * and XML replies. A request goes out through toMessage and back through fromMessage, and its
 * bytes are also compared with a block built by hand, so that writer and reader cannot drift
 * together unnoticed. A reply goes from makeText through JUCE's XML parser to readTypes. The last
 * test feeds randomly damaged copies of both messages to the same readers.
 */
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"

#include <gtest/gtest.h>

TEST (ScanRequest, BytesAreTwoZeroEndedStringsAndAnOptionalLittleEndianBudget)
{
    const juce::String path ("/home/u/.vst3/Ünïcode Synth.vst3");
    const ScanRequest request { "VST3", path, 31500 };

    const auto withBudget = request.toMessage (ScanRequest::Budget::include);
    juce::MemoryOutputStream expected;
    expected.write ("VST3", 4);
    expected.writeByte (0);
    // getNumBytesAsUTF8 leaves out the terminator, hence the separate zero byte. Ü and ï take two
    // bytes each, so a count of characters would cut the path short.
    expected.write (path.toRawUTF8(), path.getNumBytesAsUTF8());
    expected.writeByte (0);
    // 31500 is 0x7B0C, so 0x0C comes first, then 0x7B and two zero bytes.
    const juce::uint8 budget[] { 0x0C, 0x7B, 0x00, 0x00 };
    expected.write (budget, 4);
    EXPECT_TRUE (withBudget == expected.getMemoryBlock());

    const auto without = request.toMessage (ScanRequest::Budget::omit);
    EXPECT_EQ (without.getSize(), withBudget.getSize() - 4);

    const auto back = ScanRequest::fromMessage (withBudget);
    EXPECT_EQ (back.formatName, juce::String ("VST3"));
    EXPECT_EQ (back.fileOrIdentifier, path);
    EXPECT_EQ (back.budgetMs, 31500);
    EXPECT_EQ (ScanRequest::fromMessage (without).budgetMs, 0);

    // Missing fields read as empty; three stray bytes are no budget.
    const auto truncated = ScanRequest::fromMessage (juce::MemoryBlock ("VST", 3));
    EXPECT_EQ (truncated.formatName, juce::String ("VST"));
    EXPECT_TRUE (truncated.fileOrIdentifier.isEmpty());
    juce::MemoryBlock stray (without);
    stray.append ("abc", 3);
    EXPECT_EQ (ScanRequest::fromMessage (stray).budgetMs, 0);
}

TEST (ScanReply, ReadsEveryPluginChildAndSkipsTheRest)
{
    juce::PluginDescription a;
    a.name = "Alpha";
    a.pluginFormatName = "VST3";
    a.fileOrIdentifier = "/x/Alpha.vst3";
    a.uniqueId = 0x1234;
    a.isInstrument = true;
    juce::OwnedArray<juce::PluginDescription> types;
    types.add (new juce::PluginDescription (a));

    const auto text = ScanReply::makeText (types);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), juce::String ("LIST"));

    struct Case
    {
        juce::String xml;
        int expected;
    };
    // The OTHER row shows that the root's tag is not checked by readTypes. The embedded elements
    // are written without a header because an XML declaration may stand only at the start of a
    // document.
    const Case cases[] {
        { "<LIST/>", 0 },
        { text, 1 },
        { "<LIST>" + a.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()) + "<FOREIGN name=\"x\"/></LIST>", 1 },
        { "<OTHER>" + a.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()) + "</OTHER>", 1 },
        { "<LIST><PLUGIN/></LIST>", 1 }, // JUCE's reader takes any PLUGIN element
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        juce::OwnedArray<juce::PluginDescription> found;
        ScanReply::readTypes (*xml, found);
        ASSERT_EQ (found.size(), c.expected);
        // The bare PLUGIN element also counts as one type but carries none of a's fields, so only
        // the rows holding Alpha are compared with it.
        if (c.expected == 1 && c.xml.contains ("Alpha"))
        {
            EXPECT_TRUE (found[0]->isDuplicateOf (a));
        }
    }
}

TEST (ScanMessages, MutatedMessagesNeverBreakTheReaders)
{
    juce::Random random (20261213);
    const auto request = ScanRequest { "VST3", "/some/path/Synth.vst3", 91500 }.toMessage (ScanRequest::Budget::include);
    juce::PluginDescription d;
    d.name = "Synth";
    d.fileOrIdentifier = "/some/path/Synth.vst3";
    juce::OwnedArray<juce::PluginDescription> types;
    types.add (new juce::PluginDescription (d));
    const auto reply = ScanReply::makeText (types);

    // At least kMinRounds, more while time allows: a loaded machine still runs the whole table.
    constexpr int kMinRounds = 100;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1000;
    int rounds = 0;

    while (rounds < kMinRounds || juce::Time::getMillisecondCounterHiRes() < until)
    {
        juce::MemoryBlock mutated (request);
        const int cuts = random.nextInt (4);
        for (int i = 0; i < cuts && mutated.getSize() > 0; ++i)
            mutated[random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        // The request is 31 bytes long, so the new size runs from 0 to 38: cut short anywhere, or
        // padded with up to seven zeros. The 8 also keeps nextInt's limit above zero.
        mutated.setSize ((size_t) random.nextInt ((int) mutated.getSize() + 8), true);
        const auto r = ScanRequest::fromMessage (mutated);
        // Bytes that are not valid UTF-8 may grow when held as text; the bound allows three bytes
        // for each one received.
        EXPECT_LE (r.fileOrIdentifier.getNumBytesAsUTF8(), mutated.getSize() * 3);

        auto text = reply;
        // The limit is drawn again before each pass, so there are one to five edits, with few
        // likelier than many.
        for (int i = 0; i < 1 + random.nextInt (5); ++i)
        {
            const int at = random.nextInt (text.length());
            text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95))) + text.substring (at + 1 + random.nextInt (3));
        }
        if (auto xml = juce::parseXML (text))
        {
            juce::OwnedArray<juce::PluginDescription> found;
            ScanReply::readTypes (*xml, found);
            EXPECT_LE (found.size(), 1);
        }
        ++rounds;
    }
}
