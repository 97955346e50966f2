#include "platform/video/VideoTakeTexts.h"

namespace VideoTakeTexts
{
namespace
{
    // Below this much free space a failed write also says how much is left.
    constexpr juce::int64 kLowDiskNoteBytes = 20001000000;
} // namespace

juce::String cannotAddAudioTrack (int number, int count)
{
    return "Could not add audio track " + juce::String (number) + " of " + juce::String (count) + ".";
}

juce::String writeFailed (const juce::String& reason, juce::int64 freeBytes)
{
    auto text = "Writing the video file failed: " + reason.trimCharactersAtEnd (".");
    if (freeBytes >= 0 && freeBytes < kLowDiskNoteBytes)
        return text + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 only ")) + juce::String (freeBytes / 1000000) + " MB free on disk.";
    return text + ".";
}

juce::StringArray examples()
{
    return { windowNotFound, cannotCreateFile, cannotAddVideoTrack, cannotEncodeAlpha, cannotStartWriting, frameOutOfOrder, noSuchAudioTrack, fileNotOpen, cannotAddAudioTrack (2, 3), writeFailed ("No space left on device", 1000000), writeFailed ("File too large", -1) };
}
} // namespace VideoTakeTexts
