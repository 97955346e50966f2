#pragma once

#include "platform/CameraDevices.h"
#include "platform/CameraFrameSlot.h"
#include "platform/CaptureReaper.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

/** What a test learns of one fake capture; it outlives the capture, which the reaper destroys. */
struct FakeCameraRecord
{
    std::atomic<int> startIndex { -2 }; // -2: never started
    std::atomic<int> starts { 0 };
    std::atomic<bool> stopped { false };
    std::atomic<bool> destroyed { false };
    std::atomic<int> countReads { 0 };
    std::atomic<int> pictureReads { 0 };
};

/** A camera behind the capture interface: it starts (or fails with `startError`), publishes what a
    test hands it through the same frame slot the real capture uses, and can feed itself from a
    thread of its own until stopped. */
class FakeCameraCapture final : public CameraCapture
{
public:
    FakeCameraCapture (std::shared_ptr<FakeCameraRecord> sharedRecord, juce::String errorToGive)
        : record (std::move (sharedRecord))
        , startError (std::move (errorToGive))
    {
    }

    ~FakeCameraCapture() override
    {
        stop();
        record->destroyed = true;
    }

    bool start (int deviceIndex, ErrorCallback onError) override
    {
        record->startIndex = deviceIndex;
        ++record->starts;
        if (startError.isNotEmpty())
        {
            onError (startError);
            return false;
        }
        running = true;
        return true;
    }

    void requestStop() override { feeding = false; }

    void stop() override
    {
        feeding = false;
        if (feeder.joinable())
            feeder.join();
        running = false;
        frames.clear();
        record->stopped = true;
    }

    bool isRunning() const override { return running; }

    juce::uint64 frameCount() const override
    {
        ++record->countReads;
        return frames.count();
    }

    juce::Image latestFrame() const override
    {
        ++record->pictureReads;
        return frames.latest();
    }

    /** Publishes one picture, as a frame thread would. */
    void deliver (const juce::Image& picture) { frames.publish (picture); }

    /** Publishes fresh pictures from a thread of its own until stopped. */
    void feedFromOwnThread (int width, int height)
    {
        feeding = true;
        feeder = std::thread ([this, width, height]
                              {
                                  for (juce::uint8 shade = 0; feeding.load(); ++shade)
                                  {
                                      juce::Image picture (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
                                      picture.clear (picture.getBounds(), juce::Colour (shade, 0, 0));
                                      frames.publish (picture);
                                  } });
    }

private:
    std::shared_ptr<FakeCameraRecord> record;
    const juce::String startError;
    CameraFrameSlot frames;
    std::atomic<bool> feeding { false };
    std::thread feeder;
    bool running = false;
};

/** Cameras for a test: the names it lists, every capture made (newest last) and a reaper of its
    own, so a test can wait for retired captures to be gone. */
class FakeCameraDevices final : public CameraDevices
{
public:
    explicit FakeCameraDevices (juce::StringArray rawNames = { "Fake Camera" })
        : names (std::move (rawNames))
    {
    }

    std::unique_ptr<CameraCapture> create() override
    {
        auto made = std::make_shared<FakeCameraRecord>();
        records.push_back (made);
        auto capture = std::make_unique<FakeCameraCapture> (made, startError);
        newestCapture = capture.get();
        return capture;
    }

    juce::StringArray deviceNames() override { return CameraCapture::displayNames (names); }

    void retire (std::unique_ptr<CameraCapture> capture) override
    {
        if (capture.get() == newestCapture)
            newestCapture = nullptr;
        reaper.retire (std::move (capture));
    }

    /** The capture made last, while nobody retired it. */
    FakeCameraCapture* newest() const { return newestCapture; }

    juce::StringArray names;
    juce::String startError; // given by every capture made from now on
    std::vector<std::shared_ptr<FakeCameraRecord>> records;
    CaptureReaper reaper;

private:
    FakeCameraCapture* newestCapture = nullptr;
};
