#pragma once

#include "platform/video/VideoTakeSeams.h"

#include <memory>

/** Writes a video take's movie with FFmpeg's libraries: H.264 (libx264) with AAC in .mp4 or .mov,
    or ProRes 4444 with alpha (prores_aw) in .mov, each audio track stereo AAC titled as asked.

    The file is written through its own descriptor so that every failed write is seen with the
    system's reason (a full disk, a file-size limit) and the byte count is exact. After the first
    failure every call returns false with that reason, and finish never calls such a file whole.
    A failed open gives a whole sentence; writes and finish give the bare reason. Opening encodes
    nothing: the encoders are made by open, not by the constructor. Pictures and sound may be
    written from their two threads at once: each encodes without waiting for the other, and only
    the packets' way into the file is taken in turn. Pictures are encoded on a thread of the
    writer's own, by every core the encoder wants; readyForVideo is false while a few new
    pictures still wait for it, and a repeat of the last picture is taken at any time. A repeat
    costs no conversion again, and in ProRes, whose frames stand alone, no encoding either: its
    slot gets a copy of that picture's packet. */
class FfmpegMovieWriter final : public MovieWriter
{
public:
    FfmpegMovieWriter();
    ~FfmpegMovieWriter() override;

    bool open (const Settings& settings, juce::String& error) override;
    bool writeVideoFrame (const juce::Image& picture, juce::int64 frameIndex, juce::String& error) override;
    bool writeAudio (int track, const float* interleavedStereo, int frames, juce::int64 startFrame, juce::String& error) override;
    bool readyForVideo() override;
    juce::int64 bytesWritten() const override;
    bool finish (juce::String& error) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FfmpegMovieWriter)
};
