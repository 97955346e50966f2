#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Opening files named by outside input (a saved setting, a layout, a drop, a pack) only when
    they are regular files. A device such as /dev/zero reads for ever while its size reads 0, a
    FIFO blocks at open and a directory reads nothing: each is refused at once, before any reader
    opens it. [[ any_thread ]]
*/
namespace RegularFile
{
/** True when the path (symbolic links followed) names an existing regular file. Opens nothing. */
bool check (const juce::File& file);

enum class ReadOutcome
{
    ok,
    notRegular, ///< missing, a directory, a device, a FIFO or a socket
    tooLarge,   ///< larger than the caller's limit
    unreadable
};

/** Reads a whole regular file of at most maxBytes. The file is opened without blocking and
    checked again through the open handle, so a path swapped for a FIFO or device in between is
    still refused. */
ReadOutcome read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& into);

/** A settings or layout file's text as JUCE reads text files (a byte-order mark chooses UTF-16),
    or nothing when read() would not give ok. */
std::optional<juce::String> readText (const juce::File& file, juce::int64 maxBytes);
} // namespace RegularFile
