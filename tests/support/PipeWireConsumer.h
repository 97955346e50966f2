#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** A video consumer of the test's own: an input stream on the daemon XDG_RUNTIME_DIR names,
    which links itself to the source node of the given name (there is no session manager to do
    it) and keeps the last frame it received. With holdBuffers it never gives a buffer back, as a
    stuck receiver would. [[ message_thread ]] */
class PipeWireConsumer
{
public:
    explicit PipeWireConsumer (const juce::String& sourceName, bool holdBuffers = false);
    ~PipeWireConsumer();

    /** Connects and links; false with the reason when the source is not found within the time. */
    bool connect (juce::String& error, int timeoutMs = 5000);
    /** Unlinks and disconnects. */
    void disconnect();

    /** A received frame: BGRA bytes of width × height, rows 4 × width apart. */
    struct Frame
    {
        int width = 0, height = 0;
        std::vector<juce::uint8> bytes;
        juce::uint32 pixel (int x, int y) const; // 0xAARRGGBB
    };

    /** Runs the message loop until count frames more than now were received, or the time is up. */
    bool waitForFrames (int count, int timeoutMs = 5000);
    int framesReceived() const;
    Frame lastFrame() const;
    /** The size of the last negotiated format. */
    juce::Point<int> formatSize() const;
    /** Frames that arrived with a chunk not matching the format (short, or a stride too small). */
    int malformedFrames() const;

    struct State;

private:
    std::unique_ptr<State> state;
};
