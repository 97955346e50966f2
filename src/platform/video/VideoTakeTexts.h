#pragma once

#include <juce_core/juce_core.h>

/** The sentences a video take ends with when the window's pictures or the movie file fail. Each
    explains itself to the user, so the processor never mistakes one for a missing capture
    permission (which has no meaning on Linux). A movie writer's write and finish report a bare
    reason; the take words it with writeFailed. */
namespace VideoTakeTexts
{
inline const juce::String noWindow = "No window to capture.";
inline const juce::String windowNotFound = "Could not find the Tonarium window to capture.";
inline const juce::String cannotStartCapture = "Could not start screen capture.";
inline const juce::String cannotCreateFile = "Could not create the video file.";
inline const juce::String cannotAddVideoTrack = "Could not add the video track.";
inline const juce::String cannotEncodeAlpha = "Alpha video: this system's FFmpeg libraries cannot encode ProRes 4444 with alpha.";
inline const juce::String cannotStartWriting = "Could not start writing the video file.";
inline const juce::String unknownReason = "unknown error";

// Reasons a movie writer gives.
inline const juce::String frameOutOfOrder = "a frame arrived out of order";
inline const juce::String noSuchAudioTrack = "audio for a track the movie does not have";
inline const juce::String fileNotOpen = "the file is not open";

/** "Could not add audio track 2 of 3." */
juce::String cannotAddAudioTrack (int number, int count);

/** "Writing the video file failed: " with the reason and, when the disk is nearly full, how
    much is left (VideoTake::diskSpaceNote). */
juce::String writeFailed (const juce::String& reason, juce::int64 freeBytes);

/** writeFailed, then where the take's movie went: "The unfinished movie is kept in <file>."
    or, when nothing was, "Nothing was recorded; <file> was removed." */
juce::String writeFailed (const juce::String& reason, juce::int64 freeBytes, const juce::File& movie, bool kept);

/** The warning a take whose file is whole ends with when its encoder could not keep up: "Pictures
    dropped: the encoder could not keep up, so 147 frames of the movie show the picture before ..." */
juce::String picturesDropped (juce::int64 count);
inline const juce::String picturesDroppedLead = "Pictures dropped:";

/** One example of every sentence, for the tests that prove each is understood. */
juce::StringArray examples();
} // namespace VideoTakeTexts
