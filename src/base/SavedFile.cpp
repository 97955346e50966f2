#include "base/SavedFile.h"

#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"

namespace SavedFile
{
void removeStaleTemporaries (const juce::File& target)
{
    // juce::TemporaryFile names one "<stem>_temp<hex digits><extension>", with a dot in front when hidden.
    const auto prefix = target.getFileNameWithoutExtension() + "_temp";
    const auto extension = target.getFileExtension();
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (kStaleTemporaryMs);

    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*" + prefix + "*" + extension, juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto name = entry.getFile().getFileName();
        const auto plain = name.startsWithChar ('.') ? name.substring (1) : name;

        if (! plain.startsWith (prefix) || ! plain.endsWith (extension))
            continue;

        const auto digits = plain.substring (prefix.length(), plain.length() - extension.length());

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789abcdef") || entry.getModificationTime() > staleBefore)
            continue;

        if (entry.getFile().deleteFile())
            TonariumLog::write ("files: removed " + name + ", left by a write to " + target.getFileName() + " that was cut short");
    }
}

XmlRead readXml (const juce::File& file, juce::StringRef rootTag, juce::int64 maxBytes)
{
    XmlRead result;

    if (file.isDirectory())
    {
        result.isFolder = true;
        return result;
    }

    if (! file.exists())
        return result;

    juce::MemoryBlock bytes;

    switch (RegularFile::read (file, maxBytes, bytes))
    {
        case RegularFile::ReadOutcome::ok:
            break;
        case RegularFile::ReadOutcome::notRegular:
            result.problem = "it is not a regular file";
            return result;
        case RegularFile::ReadOutcome::tooLarge:
            result.problem = "it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes);
            return result;
        case RegularFile::ReadOutcome::unreadable:
            result.problem = "it could not be opened";
            return result;
    }

    // As JUCE reads a text file: a byte-order mark chooses UTF-16.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    const auto depth = SafeXml::nestingDepth (text);

    if (! depth.has_value() || *depth > SafeXml::kMaxDepth)
    {
        result.problem = "it holds XML this application does not read";
        return result;
    }

    try
    {
        juce::XmlDocument document (text);
        result.root = document.getDocumentElement();

        if (result.root == nullptr)
            result.problem = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("no XML in it");
    }
    catch (...)
    {
        result.root = nullptr;
        result.problem = "it is too large to read";
    }

    if (result.root != nullptr && rootTag.isNotEmpty() && ! result.root->getTagName().equalsIgnoreCase (rootTag))
    {
        result.problem = "its root element is " + result.root->getTagName();
        result.root = nullptr;
    }

    return result;
}

juce::File badCopyOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bad");
}

bool keepAside (const juce::File& file, const juce::String& problem, const juce::String& topic, const juce::String& then)
{
    auto badCopy = badCopyOf (file);
    const auto unread = topic + ": " + file.getFullPathName() + " could not be read (" + problem + ")";

    // An older bad copy gives way; one that cannot be removed is kept too, and this one named beside it.
    if (badCopy.exists() && ! badCopy.deleteRecursively())
        badCopy = badCopy.getNonexistentSibling();

    if (! file.moveFileTo (badCopy))
    {
        TonariumLog::write (unread + " nor kept as " + badCopy.getFileName() + "; the file is left as it is");
        return false;
    }

    TonariumLog::write (unread + "; kept it as " + badCopy.getFileName() + (then.isNotEmpty() ? " and " + then : juce::String()));
    return true;
}
} // namespace SavedFile
