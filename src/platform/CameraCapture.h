#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

/** The picture of one camera, for the camera widget to poll.

    A capture is stopped when made, runs after `start`, and publishes each frame it receives as
    the latest frame (a picture never changed once published) and counts it, so the widget pulls a
    new picture only when the count moved. Captures no longer wanted are retired: stopped and
    destroyed off the message thread, never waited for. `start` runs on the camera opener's thread
    (it may take long), `requestStop` on the message thread, `stop` on whichever thread disposes
    of the capture, one at a time; frames arrive on the capture's own thread.
*/
class CameraCapture
{
public:
    using ErrorCallback = std::function<void (const juce::String& message)>;

    virtual ~CameraCapture() = default;

    /** Opens the camera at that position of the device list, or the default camera when the index
        is negative or beyond the list. Returns true when capture runs; false after reporting one
        sentence through onError, on the calling thread before it returns. */
    virtual bool start (int deviceIndex, ErrorCallback onError) = 0;

    /** Asks the capture to stop without waiting for its frame thread. */
    virtual void requestStop() = 0;

    /** Stops and releases everything, waiting for the frame thread; safe at any time. */
    virtual void stop() = 0;

    virtual bool isRunning() const = 0;

    /** Frames received since the object was made; never goes back. [[ any_thread ]] */
    virtual juce::uint64 frameCount() const = 0;

    /** The latest picture (ARGB), null before the first frame and after `stop`. [[ any_thread ]] */
    virtual juce::Image latestFrame() const = 0;

    /** Names as offered to the user: an empty name is "Camera", and the k-th repeat of a name
        (k from 1) gets " (k + 1)", so index i of the result still means device i. */
    static juce::StringArray displayNames (const juce::StringArray& deviceNames);
};
