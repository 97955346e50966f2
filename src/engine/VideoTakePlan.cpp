/*
 * Turns the video settings into what a take needs before it starts: the recorder's configuration,
 * the output file, the expected bytes per minute, a disk verdict and the wording for user and log.
 * The caller fetches the alpha codec ids once and passes the same list on, so that configuration,
 * file extension and estimate agree on the codec. One test of the size cap decides both the limits
 * handed to the recorder and the rate the estimate uses. The functions keep no state between
 * calls.
 */
#include "engine/VideoTakePlan.h"

#include "platform/video/VideoTakeTexts.h"

namespace VideoTakePlan
{
namespace
{
    constexpr juce::int64 kBytesPerTenthGB = 100000000;
    constexpr double kCapShare = 0.97; // of the size cap given to the recorder as its file limit
    constexpr int kCappedAudioBitrate = 128000;

    juce::String gigabytes (juce::int64 bytes, int decimals)
    {
        return juce::String ((double) bytes / 1.0e9, decimals);
    }
} // namespace

juce::Array<int> alphaCodecIds()
{
    juce::Array<int> ids;
    for (const auto& codec : VideoRecorder::alphaCodecs())
        ids.add (codec.id);
    return ids;
}

int effectiveAlphaCodec (int chosen, const juce::Array<int>& ids)
{
    if (ids.contains (chosen))
        return chosen;
    return ids.isEmpty() ? 0 : ids.getFirst();
}

bool sizeCapApplies (const VideoSettings& video, const juce::Array<int>& ids)
{
    if (video.videoMaxSizeMB <= 0)
        return false;

    // Alpha counts only where the platform offers a codec; otherwise the take is treated as
    // opaque, and an opaque take always honours the cap. An alpha take does so only if the
    // effective codec, not the stored choice, is kBitratedAlphaCodec.
    const bool alpha = video.videoAlpha && ! ids.isEmpty();
    return ! alpha || effectiveAlphaCodec (video.videoAlphaCodec, ids) == kBitratedAlphaCodec;
}

VideoRecorder::Config makeConfig (const VideoSettings& video, const juce::Array<int>& ids, double sampleRate, int recordTrackCount, int titleBarPoints, juce::int64 budgetBitrateBps)
{
    VideoRecorder::Config config;
    config.maxShortSidePx = video.videoRes == VideoResolution::p1080 ? 1080 : video.videoRes == VideoResolution::p720 ? 720
                                                                                                                      : 0;
    config.titleBarPoints = juce::jmax (0, titleBarPoints);
    // Any rate other than 30 becomes 60; bytesPerMinute follows the same rule, so the estimate
    // matches the take.
    config.fps = video.videoFps == 30 ? 30 : 60;
    config.includeAudio = true;
    config.audioSampleRate = sampleRate;
    config.numAudioTracks = juce::jmax (1, recordTrackCount);
    config.alphaChannel = video.videoAlpha && ! ids.isEmpty();
    config.alphaCodec = effectiveAlphaCodec (video.videoAlphaCodec, ids);

    // Without a cap these three fields keep the defaults of Config. The cap counts decimal
    // megabytes: 500 MB gives a file limit of about 485,000,000 bytes.
    if (sizeCapApplies (video, ids))
    {
        config.maxFileBytes = (juce::int64) ((double) video.videoMaxSizeMB * 1000000.0 * kCapShare);
        config.videoBitrateBps = (int) budgetBitrateBps;
        config.audioBitrateBps = kCappedAudioBitrate;
    }

    return config;
}

juce::File outputFile (const juce::File& folder, const VideoSettings& video, const juce::Array<int>& ids, juce::Time when)
{
    // The label may carry a codec name after a comma; cut there, ".mov, ProRes 4444" leaves
    // ".mov".
    const auto extension = containerLabel (video, ids).upToFirstOccurrenceOf (",", false, false);
    return folder.getNonexistentChildFile ("Tonarium_" + when.formatted ("%Y%m%d_%H%M%S"), extension, true);
}

juce::String containerLabel (const VideoSettings& video, const juce::Array<int>& ids)
{
    if (! (video.videoAlpha && ! ids.isEmpty()))
        return video.videoFormat == VideoContainer::mp4 ? ".mp4" : ".mov";

    // The codec's name without its note in brackets.
    const auto codec = effectiveAlphaCodec (video.videoAlphaCodec, ids);
    for (const auto& row : VideoRecorder::alphaCodecs())
        if (row.id == codec)
            return ".mov, " + row.name.upToFirstOccurrenceOf (" (", false, false);
    return ".mov";
}

juce::int64 bytesPerMinute (const VideoSettings& video, const juce::Array<int>& ids, juce::int64 budgetBitrateBps)
{
    double bitsPerSecond = (double) budgetBitrateBps;

    // A capped take is estimated from the budget alone. Otherwise the rate is pixels times bits
    // per pixel times frame rate: an opaque 1080 take at 60 fps comes to about 10.8 million bits
    // per second, or some 80.7 million bytes a minute.
    if (! sizeCapApplies (video, ids))
    {
        const double pixels = video.videoRes == VideoResolution::p1080 ? 1749600.0 : video.videoRes == VideoResolution::p720 ? 921600.0
                                                                                                                             : 3250080.0;
        double bitsPerPixel = 0.10256157797141403;
        if (video.videoAlpha && ! ids.isEmpty())
            bitsPerPixel = effectiveAlphaCodec (video.videoAlphaCodec, ids) == kBitratedAlphaCodec ? 0.047844976123664645 : 2.717881816242472;
        const double fps = video.videoFps == 30 ? 30.0 : 60.0;
        bitsPerSecond = pixels * bitsPerPixel * fps;
    }

    return (juce::int64) (bitsPerSecond * 60.0 / 8.0);
}

DiskVerdict judgeDisk (juce::int64 freeBytes, juce::int64 perMinute)
{
    // Tested first, because 0 or a negative count would otherwise fall below the floor and refuse
    // the take.
    if (freeBytes <= 0)
        return DiskVerdict::unknown;
    if (freeBytes < kDiskFloorBytes)
        return DiskVerdict::refused;
    // Exactly kDiskFloorBytes free gets past the floor check. At 80 million bytes a minute, less
    // than 5.08 billion bytes free is low.
    return freeBytes < kHeadroomBytes + perMinute ? DiskVerdict::low : DiskVerdict::enough;
}

juce::String diskFloorMessage (juce::int64 freeBytes)
{
    // The shortfall is rounded up to the next tenth, so freeing what it says is always enough.
    const auto shortfall = juce::jmax ((juce::int64) 0, kDiskFloorBytes - freeBytes);
    // With 1,450,000,000 bytes free the shortfall is 550,000,000, which rounds up to 6 tenths and
    // prints as 0.6. An exact multiple is not raised: 500,000,000 stays 5 tenths.
    const auto tenths = (shortfall + kBytesPerTenthGB - 1) / kBytesPerTenthGB;
    return "Not enough disk space to record: only " + gigabytes (freeBytes, 1) + " GB free. Free up at least "
           + juce::String (tenths / 10) + "." + juce::String (tenths % 10) + " GB to start recording.";
}

juce::String diskFloorLogLine (juce::int64 freeBytes, const juce::File& folder)
{
    return "Video: refused to start -- " + gigabytes (freeBytes, 2) + " GB free on " + folder.getFullPathName() + ", floor is "
           + gigabytes (kDiskFloorBytes, 1) + " GB.";
}

juce::String lowDiskLogLine (juce::int64 freeBytes, const juce::File& folder, juce::int64 perMinute)
{
    return "Video: starting a take with only " + gigabytes (freeBytes, 1) + " GB free on " + folder.getFullPathName()
           + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 the take may end by itself when the disk fills. ")) + gigabytes (kHeadroomBytes + perMinute, 1) + " GB recommended.";
}

bool explainsItself (const juce::String& errorText)
{
    // Matched against the start of the text, ignoring case. A text that matches none of these
    // makes the processor's onError report the screen recording permission, so a new failure that
    // has nothing to do with permission needs its lead in this list.
    static constexpr const char* kExplained[] {
        "Recording stopped mid-take:",
        "Writing the video file failed:",
        "Alpha video:",
        "Low disk space:",
        "Not enough disk space",
        "Pictures dropped:",
        // The Linux recorder's own failures: none of them is about a permission.
        "No window to capture",
        "Could not find the Tonarium window to capture",
        "Could not start screen capture",
        "Could not create the video file",
        "Could not add the video track",
        "Could not add audio track",
        "Could not start writing the video file",
    };
    for (const auto* prefix : kExplained)
        if (errorText.startsWithIgnoreCase (prefix))
            return true;
    return false;
}

bool isWarning (const juce::String& errorText)
{
    // In onError this picks only the prefix of the log line. Case counts here, unlike in
    // explainsItself.
    return errorText.startsWith (VideoTakeTexts::picturesDroppedLead);
}
} // namespace VideoTakePlan
