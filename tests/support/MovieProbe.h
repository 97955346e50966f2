#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What ffprobe, an independent reader, finds in a movie file: its streams with their frames
    counted by decoding. Empty when ffprobe does not accept the file. */
struct MovieProbe
{
    struct Stream
    {
        juce::String type; // "video" or "audio"
        juce::String codec, pixelFormat, frameRate, title;
        juce::int64 frames = 0;
        juce::int64 durationTicks = 0; // in the stream's time base: samples, for audio
        double seconds = 0.0;
        // A fragmented movie counts the encoder's priming in the track and places it before 0.
        juce::int64 startTicks = 0;
        double startSeconds = 0.0;
        juce::int64 endTicks() const { return startTicks + durationTicks; }
        double endSeconds() const { return startSeconds + seconds; }
        int channels = 0, sampleRate = 0;
    };

    std::vector<Stream> streams;

    static MovieProbe of (const juce::File& file)
    {
        MovieProbe probe;
        juce::ChildProcess ffprobe;
        if (! ffprobe.start (juce::StringArray { "ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", file.getFullPathName() }))
            return probe;
        const auto json = juce::JSON::parse (ffprobe.readAllProcessOutput());
        if (ffprobe.getExitCode() != 0)
            return probe;

        if (const auto* list = json["streams"].getArray())
            for (const auto& s : *list)
            {
                Stream stream;
                stream.type = s["codec_type"].toString();
                stream.codec = s["codec_name"].toString();
                stream.pixelFormat = s["pix_fmt"].toString();
                stream.frameRate = s["r_frame_rate"].toString();
                stream.frames = s["nb_read_frames"].toString().getLargeIntValue();
                stream.seconds = s["duration"].toString().getDoubleValue();
                stream.durationTicks = s["duration_ts"].toString().getLargeIntValue();
                stream.startTicks = s["start_pts"].toString().getLargeIntValue();
                stream.startSeconds = s["start_time"].toString().getDoubleValue();
                stream.channels = (int) s["channels"];
                stream.sampleRate = s["sample_rate"].toString().getIntValue();
                const auto tags = s["tags"];
                stream.title = tags["title"].toString().isNotEmpty() ? tags["title"].toString() : tags["handler_name"].toString();
                probe.streams.push_back (stream);
            }
        return probe;
    }

    const Stream* video() const
    {
        for (const auto& s : streams)
            if (s.type == "video")
                return &s;
        return nullptr;
    }

    std::vector<Stream> audio() const
    {
        std::vector<Stream> found;
        for (const auto& s : streams)
            if (s.type == "audio")
                found.push_back (s);
        return found;
    }

    /** Whether ffmpeg decodes every packet of the file without a complaint. */
    static bool playsThrough (const juce::File& file)
    {
        juce::ChildProcess ffmpeg;
        if (! ffmpeg.start (juce::StringArray { "ffmpeg", "-v", "error", "-i", file.getFullPathName(), "-f", "null", "-" }))
            return false;
        const auto complaints = ffmpeg.readAllProcessOutput();
        return ffmpeg.getExitCode() == 0 && complaints.trim().isEmpty();
    }

    struct H264Packet
    {
        int bytes = 0;
        bool key = false;              // a sync sample, where playing may start
        bool idr = false;              // a slice that starts the numbering again
        std::vector<int> frameNumbers; // of each slice
    };

    /** The video packets of an H.264 movie as FFmpeg's syntax tracer reads them, and the count
        of frame numbers its sequence allows (0 when no sequence was read). */
    static std::vector<H264Packet> h264Packets (const juce::File& file, int& maxFrameNumber)
    {
        std::vector<H264Packet> packets;
        maxFrameNumber = 0;
        juce::ChildProcess ffmpeg;
        if (! ffmpeg.start (juce::StringArray { "ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(), "-map", "0:v", "-c:v", "copy", "-bsf:v", "trace_headers", "-f", "null", "-" }))
            return packets;
        juce::StringArray lines;
        lines.addLines (ffmpeg.readAllProcessOutput());
        for (const auto& line : lines)
        {
            const auto value = line.fromLastOccurrenceOf ("=", false, false).trim().getIntValue();
            if (line.contains ("] Packet: "))
            {
                H264Packet packet;
                packet.bytes = line.fromFirstOccurrenceOf ("Packet: ", false, false).getIntValue();
                packet.key = line.contains ("key frame");
                packets.push_back (packet);
            }
            else if (line.contains (" nal_unit_type ") && value == 5 && ! packets.empty())
                packets.back().idr = true;
            else if (line.contains (" log2_max_frame_num_minus4 "))
                maxFrameNumber = 1 << (value + 4);
            else if (line.contains (" frame_num ") && ! packets.empty())
                packets.back().frameNumbers.push_back (value);
        }
        return packets;
    }

    /** Every frame of the video decoded as 8-bit RGBA, one after the other. */
    static juce::MemoryBlock rgbaFrames (const juce::File& file)
    {
        return decoded (file, { "-map", "0:v" }, "rgba");
    }

    /** Decodes frame number index of the video as 8-bit RGBA rows (or the planes of another
        pixel format); empty when ffmpeg cannot. */
    static juce::MemoryBlock rgbaFrame (const juce::File& file, int index, const juce::String& pixelFormat = "rgba")
    {
        return decoded (file, { "-vf", "select=eq(n\\," + juce::String (index) + ")", "-frames:v", "1" }, pixelFormat);
    }

private:
    /** The pictures ffmpeg decodes with these options, as raw pixels; empty when it cannot. */
    static juce::MemoryBlock decoded (const juce::File& file, const juce::StringArray& options, const juce::String& pixelFormat)
    {
        const juce::TemporaryFile raw (".raw");
        juce::StringArray command { "ffmpeg", "-v", "error", "-y", "-i", file.getFullPathName() };
        command.addArray (options);
        command.addArray ({ "-f", "rawvideo", "-pix_fmt", pixelFormat, raw.getFile().getFullPathName() });
        juce::ChildProcess ffmpeg;
        if (! ffmpeg.start (command))
            return {};
        ffmpeg.waitForProcessToFinish (60000);
        juce::MemoryBlock pixels;
        if (ffmpeg.getExitCode() == 0)
            raw.getFile().loadFileAsData (pixels);
        return pixels;
    }
};
