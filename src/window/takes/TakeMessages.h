#pragma once

#include <juce_core/juce_core.h>

/** The words the main window uses about takes: refusals, empty takes, saved-file notes and the
    clipboard toast. Kept apart from the toggles so that every text can be checked as it reads. */
namespace TakeMessages
{

/** The empty MIDI take's note; playback means a MIDI file played and file playback is not
    recorded into MIDI takes. */
juce::String emptyMidiTake (bool playback);
juce::String emptyMidiTakeLogLine (bool playback);

/** The MIDI take whose file could not be written: the user hears where, the log says so too. */
juce::String midiWriteFailed (const juce::File& folder);
juce::String midiWriteFailedLogLine (const juce::File& folder);

/** An audio take that did not start, worded by the free space on its folder's volume (0 unknown). */
juce::String audioRefused (juce::int64 freeBytes);
juce::String audioRefusedLogLine (const juce::File& folder, juce::int64 freeBytes);

/** "Audio copied to clipboard", with " (3 stems)" when two or more files were copied. kind is
    0 audio, 1 video, 2 MIDI; a container names the file's ("Video (.mov) copied ..."). */
juce::String copiedToClipboard (int kind, int fileCount, const juce::String& container = {});

/** The video page's note about the saved take: the path whole up to 52 characters, else an
    ellipsis and its last 52. */
juce::String videoSavedNote (const juce::String& fullPath);

/** A video take the recorder finished whose movie is not there (it, or its folder, was deleted
    during the take): worded as a write that failed, as a full disk is. */
juce::String videoTakeLost (const juce::File& movie);

/** The video page's note about a take that stopped at its size limit. */
juce::String sizeLimitReached (int maxSizeMB);

/** The toast for an alpha take over an opaque window, and its log line. */
juce::String alphaOverOpaqueCanvas();
juce::String alphaOverOpaqueCanvasLogLine();
} // namespace TakeMessages
