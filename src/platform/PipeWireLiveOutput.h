#pragma once

#include "platform/LiveOutput.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <thread>

struct spa_pod;
class VideoFrameSource;

/** The live output on PipeWire: the window's own snapshot, the one video takes paint, published
    as one or two video sources, "Tonarium" with straight alpha and "Tonarium Premultiplied" with
    the pixels as painted, BGRA at the picture's size and up to 60 frames a second.

    The streams live on a thread of their own (a PipeWire thread loop). The message thread hands
    that thread the newest picture through a one-deep slot and wakes it; nothing on the frame loop
    waits for the streams. Each stream has at most three buffers: a frame finding none free (its
    consumer still holds them) is skipped for that stream only. The window is painted for the
    streams only while a consumer is linked (updateGeometry, each frame, looks), and then only
    where it changed; a picture is offered only when something changed. A window rebuilt under a
    session (a new native view) is followed with the same streams. A daemon that goes away ends the
    session (isRunning false, failure() says why); a new start connects again. A stop returns at
    once: the streams are taken down on a thread of their own, which the next start and the
    destructor wait for.
    [[ message_thread ]] except where said. */
class PipeWireLiveOutput final : public LiveOutput
{
public:
    PipeWireLiveOutput();
    ~PipeWireLiveOutput() override;

    /** True when a PipeWire daemon accepts a connection and answers a round trip within the
        time. [[ any_thread ]] */
    static bool daemonAnswers (int timeoutMs = 1000);

    bool start (void* nativeView, int cropTop, const juce::String& name, AlphaMode alphaMode, juce::String& error) override;
    void stop() override;
    void updateGeometry (void* nativeView, int cropTop) override;

    bool isRunning() const override;
    bool isPublished() const override;
    bool canReportClients() const override { return true; }
    /** A stream is linked to a consumer and streaming. */
    bool hasClients() const override;
    juce::String failure() const override;

    /** Hands the newest picture (premultiplied ARGB, the published size) to the streams' thread,
        replacing one that was not taken yet. Never waits. The snapshot calls it. */
    void offer (const juce::Image& picture);

    /** The size the streams are offered in, in pixels; 0 × 0 without a session. */
    juce::Point<int> pictureSize() const;

    /** Frames one stream (0 straight, 1 premultiplied) published and skipped for want of a free
        buffer. [[ any_thread ]] */
    struct Counts
    {
        juce::uint64 published = 0, skipped = 0;
    };
    Counts counts (int stream) const;

    /** Pictures the streams' thread took in this session; the log names the first and every
        3600th. [[ any_thread ]] */
    juce::uint64 framesSeen() const;

    /** The picture size a negotiated format gives, or none, with one log line naming the stream,
        when it is not raw BGRA video of a usable size. [[ any_thread ]] */
    static std::optional<juce::Point<int>> acceptFormat (const spa_pod* format, const juce::String& streamName);

    /** The snapshot a start uses, for a given native view; tests give their own. */
    std::function<std::unique_ptr<VideoFrameSource> (void* nativeView)> makeFrameSource;

    struct Session;

private:
    std::unique_ptr<VideoFrameSource> frames;
    void* framesView = nullptr; // the native view frames paints
    std::unique_ptr<Session> session;
    std::thread teardown;       // takes down the last stopped session
    bool framesRunning = false; // the snapshot paints: only while a consumer is linked
    juce::Point<double> publishedSize;
    juce::Rectangle<double> publishedRect;
    double scale = 1.0;

    bool startFrames (juce::Rectangle<double> rect, juce::String& error);
    void finishTeardown();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PipeWireLiveOutput)
};
