#include "canvas/LayoutFile.h"

#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"

namespace LayoutFile
{
bool writeText (const juce::File& file, const juce::String& text)
{
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (out.failedToOpen() || ! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    if (! file.exists())
        return nullptr;

    auto element = SafeXml::parse (file);

    if (element == nullptr)
        TonariumLog::write ("layout: " + file.getFileName() + " is not a readable layout; left unused");

    return element;
}

juce::String readName (const juce::File& file)
{
    // A name is one short line; anything longer, or a device or FIFO, is not ours.
    return RegularFile::readText (file, 4096).value_or (juce::String()).trim();
}

juce::String presetStem (const juce::String& name)
{
    return juce::File::createLegalFileName (name).trim();
}
} // namespace LayoutFile
