#include "platform/VideoRecorder.h"

// The FFmpeg-based recorder of the window arrives with the video take work; until then video
// takes are unavailable and the main window says so.
std::unique_ptr<VideoRecorder> VideoRecorder::create()
{
    return nullptr;
}

std::vector<VideoRecorder::AlphaCodec> VideoRecorder::alphaCodecs()
{
    return {
        { 0, "ProRes 4444 (universal)", "Opens with alpha in every editor, but has no bitrate control at all -- roughly 4 GB per minute at a native high-DPI window." },
    };
}
