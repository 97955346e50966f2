#pragma once

#include <juce_core/juce_core.h>

/** The standalone application's settings file, as the set of named values the shell keeps in it.
    Its form is the one JUCE's properties files give and every earlier release wrote: a
    "PROPERTIES" element holding one "VALUE" element per key, with the value in its "val"
    attribute, or as its child when the value is XML.

    The file is outside input when read back. It is read as a regular file of at most
    kMaxFileBytes through the guarded XML reader, in time that grows with its size alone, so a
    FIFO, a device, a huge or deeply nested file cannot hold up the start. One that cannot be read
    is kept beside it as Tonarium.settings.bad before anything is written in its place; a folder
    at its path is left alone and nothing is written there. Values are written only when
    saveIfNeeded is called. [[ message_thread ]]
*/
class ShellSettings final : public juce::PropertySet
{
public:
    /** Far more than the shell writes (a few kilobytes); a larger file is not one of ours. */
    static constexpr juce::int64 kMaxFileBytes = 4 * 1024 * 1024;

    /** Reads the file (see above). */
    explicit ShellSettings (const juce::File& file);

    const juce::File& getFile() const noexcept { return file; }

    /** Whether a value changed since the file was read or last written. */
    bool needsToBeSaved() const;

    /** Writes the file when a value changed since it was read or last written, through a
        temporary file that replaces it (removing stale ones of earlier writes). True when nothing
        needed writing or the write succeeded. */
    bool saveIfNeeded();

private:
    void propertyChanged() override;
    void read();

    juce::File file;
    bool changed = false;
    bool writable = true; // false while a folder, or a file that could not be kept aside, holds the path
};
