#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Files the application writes and reads back (its settings, preferences and layouts). Read
    back, each is outside input: a user, a sync tool or a full disk may have damaged it. Each is
    written whole through a temporary file beside it (which a kill may leave behind), and one that
    cannot be read is kept beside it as <name>.bad before anything writes over it. [[ any_thread ]]
*/
namespace SavedFile
{
/** A temporary file of an interrupted write is removed by a later write to the same target once
    it is this old; a younger one may belong to a write another instance is making now. */
constexpr juce::int64 kStaleTemporaryMs = 60 * 1000;

/** Deletes the temporary files beside the target that a write to it cut short by a kill or a crash
    left behind: those named as JUCE names a temporary file for the target, hidden or not, and
    last changed at least kStaleTemporaryMs ago. Each removal is logged. */
void removeStaleTemporaries (const juce::File& target);

/** Writes the bytes whole over the target, or not at all: they go to a temporary file beside it
    (named as removeStaleTemporaries expects, removing stale ones first), every write's count is
    checked, the data is synced to the disk and only then renamed over the target. When anything
    fails (a full disk, a size limit, a folder that cannot be written) the temporary file is
    removed, the previous target is left byte for byte, "<topic>: could not save <path> (<why>);
    the previous file is kept" is logged and the failure is reported (setFailureListener). A target
    that already holds exactly these bytes is not written again. False only on failure. */
bool write (const juce::File& target, const void* data, size_t numBytes, const juce::String& topic);

/** write() of the text as UTF-8 without a byte-order mark; with a lineEnding ("\n" or "\r\n")
    every line end becomes it, as juce::OutputStream::writeText makes them. */
bool writeText (const juce::File& target, const juce::String& text, const juce::String& topic, const char* lineEnding = nullptr);

/** Called with one sentence for the user when a save fails while every file saved before it was
    saved whole: a file that keeps failing, or a second one failing with it, is only logged, until
    every file that failed has been saved again. A failure before any listener is set is handed to
    the first one set. Called on the thread that wrote; an empty function removes the listener. */
void setFailureListener (std::function<void (const juce::String& message)> listener);

/** What reading one of these files as XML found. */
struct XmlRead
{
    std::unique_ptr<juce::XmlElement> root; ///< the document element; null when it was not read
    juce::String problem;                   ///< why a file that is there was not read; empty otherwise
    bool isFolder = false;                  ///< a folder stands at the path (neither read nor a problem)
};

/** Reads a regular file of at most maxBytes through the guarded XML reader (SafeXml). With a
    rootTag, a document element of another name (compared ignoring case) is a problem. A missing
    path or a folder gives no element and no problem. */
XmlRead readXml (const juce::File& file, juce::StringRef rootTag, juce::int64 maxBytes);

/** Where a file that could not be read is kept: beside it, under its own name + ".bad". */
juce::File badCopyOf (const juce::File& file);

/** Moves a file that could not be read to badCopyOf (file), in place of an older bad copy (or
    beside it, numbered, when that cannot be removed), and logs "<topic>: <path> could not be read
    (<problem>); kept it as <name>.bad[ and <then>]". False, logged, when it could not be moved (a
    folder that cannot be written): the file is then left as it is. */
bool keepAside (const juce::File& file, const juce::String& problem, const juce::String& topic, const juce::String& then);
} // namespace SavedFile
