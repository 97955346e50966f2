#include "platform/VideoRecorder.h"

#include "platform/video/FfmpegMovieWriter.h"
#include "platform/video/LinuxVideoRecorder.h"
#include "platform/video/WindowFrameSource.h"

// Making the recorder opens nothing: the window is looked for and the encoders made only when a
// take starts.
std::unique_ptr<VideoRecorder> VideoRecorder::create()
{
    // A take paints only what changed into its kept pictures, as live output does.
    return std::make_unique<LinuxVideoRecorder> ([] (void* nativeView)
                                                 {
                                                     auto source = std::make_unique<WindowFrameSource> (nativeView);
                                                     source->onlyChanges = true;
                                                     source->repeatUnchanged = true;
                                                     return source; },
                                                 []
                                                 { return std::make_unique<FfmpegMovieWriter>(); });
}

std::vector<VideoRecorder::AlphaCodec> VideoRecorder::alphaCodecs()
{
    return {
        { 0, "ProRes 4444 (universal)", "Opens with alpha in every editor, but has no bitrate control at all -- roughly 4 GB per minute at a native high-DPI window." },
    };
}
