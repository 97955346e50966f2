/*
 * Builds the sentences shown or logged about takes, as plain functions of the values passed in.
 * Nothing here keeps state or touches the disk, so callers measure free space and check files
 * first. Most user-facing texts have a log-line twin taking the same facts, and the two should
 * change together.
 */
#include "window/takes/TakeMessages.h"

#include "platform/video/VideoTakeTexts.h"

namespace TakeMessages
{
namespace
{
    constexpr juce::int64 kLowDiskLimitBytes = 999999999; // below a gigabyte, free space is named
    constexpr int kNotePathChars = 52;

    // Literals with bytes above 127 go through here, because juce::String's plain char constructor
    // expects ASCII and would garble the ellipsis, dash and arrows.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

juce::String emptyMidiTake (bool playback)
{
    return playback ? "Nothing recorded - MIDI file playback isn't recorded, only what you play"
                    : "Nothing recorded - no MIDI notes were played during the take";
}

juce::String emptyMidiTakeLogLine (bool playback)
{
    return juce::String ("MIDI take empty -- nothing saved") + (playback ? " (MIDI file playback is not recorded)" : "");
}

juce::String midiWriteFailed (const juce::File& folder)
{
    return "Could not save the MIDI take in " + folder.getFullPathName() + ". Check the save folder and the free disk space.";
}

juce::String midiWriteFailedLogLine (const juce::File& folder)
{
    return "MIDI take lost: the file could not be written in " + folder.getFullPathName();
}

juce::String videoTakeLost (const juce::File& movie)
{
    return VideoTakeTexts::writeFailed ("the movie or its folder was deleted during the take", -1) + " The take is lost: "
           + movie.getFullPathName() + " no longer exists.";
}

juce::String audioRefused (juce::int64 freeBytes)
{
    // Zero or less means the free space is unknown, so it falls through to the general wording.
    // 400000000 bytes gives "only 0.4 GB free".
    if (freeBytes >= 1 && freeBytes <= kLowDiskLimitBytes)
        return "Not enough disk space to record: only " + juce::String ((double) freeBytes / 1.0e9, 1) + " GB free. Free up space to start recording.";

    return "Could not start recording - the audio file could not be created. Check the save folder in Settings.";
}

juce::String audioRefusedLogLine (const juce::File& folder, juce::int64 freeBytes)
{
    // Negative counts are logged as 0.00; 400000000 bytes is logged as 0.40.
    return "Audio take refused: could not open the recording files in " + folder.getFullPathName() + " ("
           + juce::String ((double) juce::jmax ((juce::int64) 0, freeBytes) / 1.0e9, 2) + " GB free).";
}

juce::String copiedToClipboard (int kind, int fileCount, const juce::String& container)
{
    // Any kind other than 1 or 2 reads as audio.
    const char* word = kind == 1 ? "Video" : kind == 2 ? "MIDI"
                                                       : "Audio";
    return juce::String (word) + (container.isNotEmpty() ? " (" + container + ")" : juce::String()) + " copied to clipboard" + (fileCount >= 2 ? " (" + juce::String (fileCount) + " stems)" : juce::String());
}

juce::String videoSavedNote (const juce::String& fullPath)
{
    // Length is counted in characters, not bytes. A 60-character path loses its first 8 and keeps
    // the end, where the file name is.
    if (fullPath.length() <= kNotePathChars)
        return "Saved to " + fullPath;
    return "Saved to " + utf8 ("\xe2\x80\xa6") + fullPath.getLastCharacters (kNotePathChars);
}

juce::String sizeLimitReached (int maxSizeMB)
{
    return "Stopped at the " + juce::String (maxSizeMB) + " MB size limit";
}

juce::String alphaOverOpaqueCanvas()
{
    return utf8 ("Alpha take, but the canvas is opaque \xe2\x80\x94 turn on Theme \xe2\x86\x92 Backdrop \xe2\x86\x92 Transparent background");
}

juce::String alphaOverOpaqueCanvasLogLine()
{
    return utf8 ("Video: alpha take started over an OPAQUE canvas (turn on Theme \xe2\x86\x92 Backdrop \xe2\x86\x92 Transparent background) "
                 "\xe2\x80\x94 its alpha plane will be entirely opaque.");
}
} // namespace TakeMessages
