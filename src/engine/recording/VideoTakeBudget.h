#pragma once

#include <juce_core/juce_core.h>

/** The video take settings the processor answers for: where takes go and the bitrate that keeps a
    take of the target length under the size limit. The processor's getVideoSaveDir and
    videoBudgetBitrateBps pass their members here.
*/
namespace VideoTakeBudget
{
/** The chosen folder, or the user's Movies (Videos) folder, child "Tonarium". */
juce::File saveFolder (const juce::String& videoSaveDir);

/** Bits per second for the video of a take; 0 when no budget applies (no size limit, or an alpha
    codec without bitrate control). alphaCodecIds lists the platform's alpha codecs in order; a
    chosen id that is not listed counts as the first. Only id 1 (HEVC with alpha) has bitrate
    control. */
juce::int64 bitrateBps (bool alpha, int alphaCodecId, const juce::Array<int>& alphaCodecIds, int maxSizeMB, int targetSeconds, int activeRecordTrackCount);
} // namespace VideoTakeBudget
