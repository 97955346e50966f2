#pragma once

#include "platform/CameraCapture.h"
#include "platform/CameraFrameReader.h"
#include "platform/CameraFrameSlot.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

/** A camera of this computer through libv4l2: a video capture node of /dev, streamed through
    memory-mapped buffers on a thread of its own, each frame (YUYV or Motion-JPEG) turned into an
    ARGB picture and published in the frame slot. 1280 × 720 where the camera offers it, else its
    default size; a frame of any other size than the one agreed is refused.
*/
class V4l2CameraCapture final : public CameraCapture
{
public:
    /** One video node: its path, the driver's name for the camera, and why it could not be read
        (empty when it could). */
    struct Node
    {
        juce::String path;
        juce::String name;
        juce::String openError;
    };

    /** The capture nodes of `folder` ("video" and a number), in number order. Nodes that may not be
        opened are listed (a start on them says why); nodes that are no video capture device are
        not. */
    static std::vector<Node> listNodes (const juce::File& folder);

    /** The nodes a user may choose (listNodes without the ones that may not be opened), whose
        names CameraDevices offers; a device index counts these. */
    static std::vector<Node> usableNodes (const std::vector<Node>& nodes);

    /** Which of `nodes` a start with deviceIndex opens, trying them with `open` (empty: it opened
        and streams; else why not): the index-th usable node when the index is in range, else the
        first node in order that opens. Returns its position in `nodes`, or -1 with the first
        problem met in `problem`. */
    static int chooseNode (const std::vector<Node>& nodes, int deviceIndex, const std::function<juce::String (const Node&)>& open, juce::String& problem);

    /** A failure is logged once until a camera starts or the failure differs (a missing camera
        retried every few seconds would fill the log); this forgets the last one told. */
    static void forgetToldFailure();

    explicit V4l2CameraCapture (juce::File deviceFolder = juce::File ("/dev"));
    ~V4l2CameraCapture() override;

    bool start (int deviceIndex, ErrorCallback onError) override;
    void requestStop() override;
    void stop() override;
    bool isRunning() const override { return running; }
    juce::uint64 frameCount() const override { return frames.count(); }
    juce::Image latestFrame() const override { return frames.latest(); }

private:
    struct Mapped
    {
        void* start = nullptr;
        size_t length = 0;
    };

    bool fail (const juce::String& message);
    juce::String open (const Node& node);
    void readFrames();
    void release();

    const juce::File folder;
    ErrorCallback onError;
    CameraFrameSlot frames;
    int fd = -1;
    juce::uint32 pixelFormat = 0;
    int width = 0, height = 0, bytesPerLine = 0;
    std::vector<Mapped> buffers;
    std::optional<CameraFrameReader> frameReader; // while the frame thread runs
    std::atomic<bool> stopRequested { false };
    std::thread reader;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V4l2CameraCapture)
};
