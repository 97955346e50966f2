#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading and writing the canvas's layout files (the working layout and named presets) and the
    small name and marker files beside them. A user's layouts are their work: a write goes to a
    temporary file beside the target, which replaces the target only once it was written whole,
    so a crash or a full disk never leaves half a file. Reading goes through the guarded XML
    reader, since these are files a user may edit or copy from elsewhere. [[ message_thread ]]
*/
namespace LayoutFile
{
/** A layout keeps at most this many widgets; later ones are skipped. */
constexpr int kMaxWidgets = 512;

/** The document element of every layout the canvas writes. */
inline constexpr const char* kRootTag = "TonariumLayout";

/** Writes the text whole as UTF-8 without byte-order mark, every line end as CR LF, through
    SavedFile::write: a temporary file that replaces the target once it is written whole and
    synced, and no write at all when the target holds that text already. False, with the target
    untouched and the failure logged and reported, when it could not be written whole. */
bool writeText (const juce::File& file, const juce::String& text);

/** The document element of a layout file, or null when it is missing, not a regular file, too
    large, refused by the guarded reader or not XML; a file that is there but unreadable is logged. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** The working layout, read as read() does, whose document element must be a kRootTag (in any
    case). One that is there but cannot be read, or holds another kind of document, is moved aside
    as layout.xml.bad (SavedFile::keepAside) at once, since the layout that opens instead is saved
    in its place. */
std::unique_ptr<juce::XmlElement> readWorking (const juce::File& file);

/** A name file's text, trimmed, or empty when it is not a regular file. */
juce::String readName (const juce::File& file);

/** The file name stem of a preset name: the characters no file name may hold removed, cut to 128
    characters, then trimmed. The same rule names a preset when it is saved, loaded, deleted and
    looked for. */
juce::String presetStem (const juce::String& name);
} // namespace LayoutFile
