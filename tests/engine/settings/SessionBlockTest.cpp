/*
 * Checks how session state becomes the binary block a plug-in host stores, how it is read back,
 * and which input is refused. The two helpers build a small XML state and its block; the first
 * tests compare that block with JUCE's own output and then damage it one way at a time. The
 * remaining tests run tables through the root-tag check, with its log line for newer schemas, and
 * the saved-path check.
 */
#include "engine/settings/SessionBlock.h"

#include "support/CapturedLog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> stateWith (const juce::String& text)
{
    auto state = std::make_unique<juce::XmlElement> (SessionBlock::kRootTag);
    state->setAttribute ("schemaVersion", SessionBlock::kSchemaVersion);
    state->setAttribute ("text", text);
    return state;
}

juce::MemoryBlock blockOf (const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    SessionBlock::write (state, block);
    return block;
}
} // namespace

TEST (SessionBlock, WritesTheLayoutHostsExpectAndReadsItBack)
{
    // The third text mixes multi-byte UTF-8 with characters that XML has to escape, so an encoding
    // slip shows up as differing bytes or a changed attribute.
    const juce::String texts[] { "", "plain", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x80\x94 <&>\"")) };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto state = stateWith (text);

        juce::MemoryBlock expected;
        juce::AudioProcessor::copyXmlToBinary (*state, expected);

        // Starts with 25 bytes in it, so a write that appended instead of replacing would fail the
        // comparison.
        juce::MemoryBlock block ("old contents are replaced", 25);
        SessionBlock::write (*state, block);
        EXPECT_TRUE (block == expected);

        const auto back = SessionBlock::read (block.getData(), (int) block.getSize());
        ASSERT_NE (back, nullptr);
        EXPECT_TRUE (back->isEquivalentTo (state.get(), false));
    }
}

TEST (SessionBlock, DamagedBlocksGiveNothing)
{
    const auto whole = blockOf (*stateWith ("some text"));
    const auto* bytes = static_cast<const juce::uint8*> (whole.getData());
    const auto size = (int) whole.getSize();

    auto withLength = [&] (juce::uint32 length)
    {
        juce::MemoryBlock copy (whole);
        // The length is little-endian at bytes 4 to 7, after the magic. It counts the text alone,
        // which is the block size less 9 (eight header bytes and the closing zero), so storing the
        // full size claims 9 bytes too many.
        const auto stored = juce::ByteOrder::swapIfBigEndian (length);
        copy.copyFrom (&stored, 4, 4);
        return copy;
    };
    auto withByte = [&] (int index, juce::uint8 value)
    {
        juce::MemoryBlock copy (whole);
        static_cast<juce::uint8*> (copy.getData())[index] = value;
        return copy;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case cases[] {
        { "cut before the text ends", juce::MemoryBlock (bytes, (size_t) size - 10) },
        { "header only", juce::MemoryBlock (bytes, 8) },
        { "other magic", withByte (0, 0x22) },
        { "length beyond the block", withLength ((juce::uint32) size) },
        { "length past int", withLength (0x80000000u) },
        { "zero length", withLength (0) },
        { "no zero byte after the text", withByte (size - 1, 'x') },
        { "not XML", []
          {
              juce::MemoryBlock b;
              juce::MemoryOutputStream out (b, false);
              // Magic, length 5 and closing zero all agree here, which leaves only the text itself
              // to refuse: it does not parse.
              out.writeInt (0x21324356);
              out.writeInt (5);
              out.write ("<<<<<", 5);
              out.writeByte (0);
              return b;
          }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SessionBlock::read (c.block.getData(), (int) c.block.getSize()), nullptr);
    }

    EXPECT_EQ (SessionBlock::read (nullptr, size), nullptr);

    // The exact length without the trailing zero byte is still whole.
    EXPECT_NE (SessionBlock::read (bytes, size - 1), nullptr);
}

TEST (SessionBlock, StateIsTheRootInAnyCaseAndANewerSchemaIsLogged)
{
    CapturedLog log;

    struct Case
    {
        const char* xml;
        bool isState;
        bool logsNewer;
    };
    const Case cases[] {
        { "<TonariumState schemaVersion=\"1\"/>", true, false },
        { "<tonariumstate/>", true, false },
        { "<TonariumState schemaVersion=\"2\"/>", true, true },
        { "<TonariumPrefs schemaVersion=\"9\"/>", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        // One captured log serves all the rows, so each row asks only whether the count grew from
        // here on.
        const auto before = log.lines().size();
        const auto element = juce::parseXML (c.xml);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (SessionBlock::isState (*element), c.isState);
        EXPECT_EQ (log.lines().size() > before, c.logsNewer);
    }
}

// JUCE expects an absolute path when a File is built from a string, so other text must give an
// empty File. The rows assume a POSIX system, where a leading slash or ~ counts as absolute and a
// drive letter does not.
TEST (SessionBlock, SavedPathsMustBeAbsolute)
{
    struct Case
    {
        const char* text;
        juce::File expected;
    };
    const Case cases[] {
        { "", juce::File() },
        { "/home/someone/Takes", juce::File ("/home/someone/Takes") },
        { "~/Takes", juce::File ("~/Takes") },
        { "C:\\Users\\someone\\Takes", juce::File() },
        { "relative/Takes", juce::File() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SessionBlock::fileFromState (c.text), c.expected);
    }
}
