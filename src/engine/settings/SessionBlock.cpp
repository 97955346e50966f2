#include "engine/settings/SessionBlock.h"

#include "base/OutsideText.h"
#include "base/SafeXml.h"
#include "base/SettingText.h"
#include "base/TonariumLog.h"

#include <limits>

namespace SessionBlock
{
namespace
{
    constexpr juce::uint32 kMagic = 0x21324356; // JUCE's XML-in-binary marker
    constexpr int kHeaderBytes = 8;             // the magic and the text's length

    /** True when the block has the magic and holds as many bytes of text as its length says,
        followed by the zero byte when anything follows. JUCE's parser accepts an element cut short
        after any attribute, so a truncated block would otherwise apply half a session. */
    bool isWholeBlock (const juce::uint8* data, int sizeInBytes)
    {
        if (sizeInBytes <= kHeaderBytes || juce::ByteOrder::littleEndianInt (data) != kMagic)
            return false;

        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (data + 4);
        const auto end = kHeaderBytes + length;
        return length > 0 && length <= std::numeric_limits<int>::max() && end <= sizeInBytes
               && (end == sizeInBytes || data[end] == 0);
    }
} // namespace

void write (const juce::XmlElement& state, juce::MemoryBlock& block)
{
    // The layout of juce::AudioProcessor::copyXmlToBinary, which hosts and older blocks use.
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) kMagic);
        out.writeInt (0);
        state.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (block.getSize() - kHeaderBytes - 1));
    block.copyFrom (&length, 4, sizeof (length));
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! isWholeBlock (static_cast<const juce::uint8*> (data), sizeInBytes))
        return nullptr;

    // The text goes through the guarded parser: a damaged block must not exhaust the stack or
    // hang the parser.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    return SafeXml::parse (OutsideText::fromUtf8 (static_cast<const char*> (data) + kHeaderBytes, (size_t) length));
}

bool isState (const juce::XmlElement& state)
{
    if (! state.getTagName().equalsIgnoreCase (kRootTag))
        return false;

    if (state.hasAttribute ("schemaVersion"))
    {
        const auto version = SettingText::readInt (state.getStringAttribute ("schemaVersion"));
        if (version > kSchemaVersion)
            TonariumLog::write ("Processor state was written by a newer Tonarium (schema " + juce::String (version) + " > "
                                + juce::String (kSchemaVersion) + "); reading what is understood and ignoring the rest.");
    }

    return true;
}

juce::File fileFromState (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    if (text.startsWithChar ('/') || text.startsWithChar ('~'))
        return juce::File (text);

    TonariumLog::write ("State: ignoring a non-absolute saved path '" + text + "' (written on another platform?)");
    return {};
}
} // namespace SessionBlock
