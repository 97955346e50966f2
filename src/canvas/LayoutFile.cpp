#include "canvas/LayoutFile.h"

#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "base/SavedFile.h"
#include "base/TonariumLog.h"

namespace LayoutFile
{
bool writeText (const juce::File& file, const juce::String& text)
{
    return SavedFile::writeText (file, text, "layout", "\r\n");
}

namespace
{
    SavedFile::XmlRead readLayout (const juce::File& file, juce::StringRef rootTag = {})
    {
        auto found = SavedFile::readXml (file, rootTag, SafeXml::kMaxFileBytes);

        if (found.isFolder)
            TonariumLog::write ("layout: " + file.getFullPathName() + " is a folder, not a layout; left as it is");

        return found;
    }
} // namespace

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    auto found = readLayout (file);

    if (found.problem.isNotEmpty())
        TonariumLog::write ("layout: " + file.getFileName() + " could not be read (" + found.problem + "); left unused");

    return std::move (found.root);
}

std::unique_ptr<juce::XmlElement> readWorking (const juce::File& file)
{
    // Another kind of XML document in its place (a web page saved over it, say) is not a layout:
    // applied, it would open as an empty canvas that is then saved over it.
    auto found = readLayout (file, kRootTag);

    if (found.problem.isNotEmpty())
        SavedFile::keepAside (file, found.problem, "layout", "opened another layout");

    return std::move (found.root);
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
