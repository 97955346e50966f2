#pragma once

#include <juce_core/juce_core.h>

/** The sentences a video take ends with when the window's pictures or the movie file fail. Each
    explains itself to the user, so the processor never mistakes one for a missing capture
    permission (which has no meaning on Linux). */
namespace VideoTakeTexts
{
inline const juce::String windowNotFound = "Could not find the Tonarium window to capture.";
inline const juce::String cannotCreateFile = "Could not create the video file.";
inline const juce::String cannotAddVideoTrack = "Could not add the video track.";
inline const juce::String cannotEncodeAlpha = "Alpha video: this system's FFmpeg libraries cannot encode ProRes 4444 with alpha.";
inline const juce::String cannotStartWriting = "Could not start writing the video file.";
inline const juce::String frameOutOfOrder = "Writing the video file failed: a frame arrived out of order.";
inline const juce::String noSuchAudioTrack = "Writing the video file failed: audio for a track the movie does not have.";
inline const juce::String fileNotOpen = "Writing the video file failed: the file is not open.";

/** "Could not add audio track 2 of 3." */
juce::String cannotAddAudioTrack (int number, int count);

/** A failed write: the system's reason and, when the disk is nearly full, how much is left.
    freeBytes below 0 means unknown. */
juce::String writeFailed (const juce::String& reason, juce::int64 freeBytes);

/** One example of every sentence, for the tests that prove each is understood. */
juce::StringArray examples();
} // namespace VideoTakeTexts
