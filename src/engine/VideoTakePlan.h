#pragma once

#include "engine/settings/Settings.h"
#include "platform/VideoRecorder.h"

#include <juce_core/juce_core.h>

/** What a video take is started with: the recorder's configuration and output file from the
    video settings, the disk check before the start, and the texts the user and the log get.
    Pure functions; the processor's startVideoRecording applies them. */
namespace VideoTakePlan
{
/** Below this much free space a take does not start. */
constexpr juce::int64 kDiskFloorBytes = 2000000000;
/** Free space under this plus one minute of the take gets a warning in the log. */
constexpr juce::int64 kHeadroomBytes = 5000000000;
/** The one alpha codec with bitrate control (HEVC with alpha), where a platform offers it. */
constexpr int kBitratedAlphaCodec = 1;

/** The ids of the platform's alpha codecs, in menu order. */
juce::Array<int> alphaCodecIds();

/** The chosen alpha codec when the platform offers it, else the first offered (0 when none). */
int effectiveAlphaCodec (int chosen, const juce::Array<int>& ids);

/** Whether a size cap limits the take: a cap is set and the codec has bitrate control. */
bool sizeCapApplies (const VideoSettings& video, const juce::Array<int>& ids);

/** The take's configuration. The output file is left empty (see outputFile). */
VideoRecorder::Config makeConfig (const VideoSettings& video, const juce::Array<int>& ids, double sampleRate, int recordTrackCount, int titleBarPoints, juce::int64 budgetBitrateBps);

/** "Tonarium_" + the local time, ".mp4" or ".mov" (always ".mov" for an alpha take), in folder;
    a name already taken gets a number in brackets. */
juce::File outputFile (const juce::File& folder, const VideoSettings& video, const juce::Array<int>& ids, juce::Time when);

/** The container a take will have, as the record menu and the saved toast name it: ".mp4",
    ".mov", or ".mov, ProRes 4444" for an alpha take in that codec. */
juce::String containerLabel (const VideoSettings& video, const juce::Array<int>& ids);

/** Estimated bytes a minute of the take writes, for the low-disk warning. */
juce::int64 bytesPerMinute (const VideoSettings& video, const juce::Array<int>& ids, juce::int64 budgetBitrateBps);

/** What the disk check says about freeBytes before a take. */
enum class DiskVerdict
{
    unknown, // 0 or less: the volume did not say; no check
    refused, // below the floor
    low,     // above the floor but under the headroom: starts, with a warning
    enough
};
DiskVerdict judgeDisk (juce::int64 freeBytes, juce::int64 bytesPerMinute);

/** "Not enough disk space to record: only 1.5 GB free. Free up at least 0.5 GB to start recording." */
juce::String diskFloorMessage (juce::int64 freeBytes);
juce::String diskFloorLogLine (juce::int64 freeBytes, const juce::File& folder);
juce::String lowDiskLogLine (juce::int64 freeBytes, const juce::File& folder, juce::int64 bytesPerMinute);

/** Whether a recorder's error text is one the user is told about as it stands; any other text
    also asks for the capture prompt. */
bool explainsItself (const juce::String& errorText);

/** Whether a recorder's text warns of a take whose file is whole all the same (pictures left
    out): the log tells it as a warning, not as a failure. */
bool isWarning (const juce::String& errorText);
} // namespace VideoTakePlan
