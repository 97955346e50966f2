/*
 * Builds the take's sentences that need a number, a reason or a path filled in. The longer
 * writeFailed extends the text of the shorter one, so both word the failure and the disk note
 * alike.
 */
#include "platform/video/VideoTakeTexts.h"

#include "platform/video/VideoTake.h"

namespace VideoTakeTexts
{
juce::String cannotAddAudioTrack (int number, int count)
{
    return "Could not add audio track " + juce::String (number) + " of " + juce::String (count) + ".";
}

juce::String writeFailed (const juce::String& reason, juce::int64 freeBytes)
{
    const auto note = VideoTake::diskSpaceNote (freeBytes);
    // The reason loses its own full stops because the sentence is closed here, by "." or by the
    // disk note: "disk error." still ends in just one. An empty reason becomes unknownReason.
    return "Writing the video file failed: " + (reason.isNotEmpty() ? reason.trimCharactersAtEnd (".") : unknownReason) + (note.isEmpty() ? "." : note);
}

juce::String writeFailed (const juce::String& reason, juce::int64 freeBytes, const juce::File& movie, bool kept)
{
    const auto path = movie.getFullPathName();
    return writeFailed (reason, freeBytes) + (kept ? " The unfinished movie is kept in " + path + "." : " Nothing was recorded; " + path + " was removed.");
}

juce::String picturesDropped (juce::int64 count)
{
    // Only a count of exactly 1 takes the singular wording.
    return picturesDroppedLead + " the encoder could not keep up, so " + juce::String (count)
           + (count == 1 ? " frame of the movie shows the picture before in place of its own" : " frames of the movie show the picture before in place of their own")
           + ". The sound is whole.";
}

juce::StringArray examples()
{
    // The list is kept by hand, so a new sentence must be added here too. The empty reason
    // exercises unknownReason.
    return { noWindow, windowNotFound, cannotStartCapture, cannotCreateFile, cannotAddVideoTrack, cannotEncodeAlpha, cannotStartWriting, cannotAddAudioTrack (2, 3), writeFailed (frameOutOfOrder, -1), writeFailed (noSuchAudioTrack, -1), writeFailed (fileNotOpen, -1), writeFailed ({}, -1), writeFailed ("No space left on device", 1000000), writeFailed ("File too large", -1), writeFailed ("No space left on device", 1000000, juce::File ("/tmp/Tonarium_20260101_000000.mp4"), true), picturesDropped (147) };
}
} // namespace VideoTakeTexts
