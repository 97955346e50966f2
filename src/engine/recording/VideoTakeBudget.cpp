/*
 * Works out where a take is saved and how many bits per second its picture may use once the
 * container's share and the sound are paid for.
 */
#include "engine/recording/VideoTakeBudget.h"

namespace VideoTakeBudget
{
namespace
{
    constexpr juce::int64 kAudioBitsPerTrack = 128000;
    constexpr juce::int64 kMaxBitrate = 40000000;
    constexpr juce::int64 kMinBitrate = 200000;
    constexpr double kContainerShare = 0.92; // what the movie's own structures leave of the size
    constexpr int kBitratedAlphaCodec = 1;
} // namespace

juce::File saveFolder (const juce::String& videoSaveDir)
{
    if (videoSaveDir.isNotEmpty())
        return juce::File (videoSaveDir);

    return juce::File::getSpecialLocation (juce::File::userMoviesDirectory).getChildFile ("Tonarium");
}

juce::int64 bitrateBps (bool alpha, int alphaCodecId, const juce::Array<int>& alphaCodecIds, int maxSizeMB, int targetSeconds, int activeRecordTrackCount)
{
    // With an empty codec list an alpha take skips this test and is budgeted by size like any
    // other.
    if (alpha && ! alphaCodecIds.isEmpty())
    {
        const int codec = alphaCodecIds.contains (alphaCodecId) ? alphaCodecId : alphaCodecIds.getFirst();

        if (codec != kBitratedAlphaCodec)
            return 0;
    }

    if (maxSizeMB < 1)
        return 0;

    // For 100 MB, 60 s and one track, 92,000,000 bytes are 736,000,000 bits or 12,266,666 a
    // second; less 128,000 for sound, that gives 12,138,666.
    const auto bits = (juce::int64) ((double) maxSizeMB * 1000000.0 * kContainerShare) * 8;
    const auto rate = bits / juce::jmax (1, targetSeconds) - juce::jmax (1, activeRecordTrackCount) * kAudioBitsPerTrack;
    const auto capped = juce::jmin (rate, kMaxBitrate);
    // A negative rate ends here too: 10 MB over 600 s gives 122,666 minus 128,000, so 200,000 is
    // returned.
    return capped <= kMinBitrate ? kMinBitrate : capped;
}
} // namespace VideoTakeBudget
