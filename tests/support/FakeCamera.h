#pragma once

#include "platform/CameraDevices.h"
#include "platform/CameraFrameSlot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** What a test learns of one fake capture; it outlives the capture, which the opener destroys. */
struct FakeCameraRecord
{
    std::atomic<int> startIndex { -2 }; // -2: never started
    std::atomic<int> starts { 0 };
    std::atomic<bool> stopped { false };
    std::atomic<bool> destroyed { false };
    std::atomic<int> countReads { 0 };
    std::atomic<int> pictureReads { 0 };
    std::atomic<bool> inStart { false };        // held in start by a closed gate
    std::atomic<bool> gateWaitRanOut { false }; // the gate stayed closed past its bound
    std::atomic<size_t> startThread { 0 };      // std::hash of the id of the thread that started it
    std::atomic<size_t> destroyThread { 0 };    // and of the one that destroyed it
};

/** A slow camera: while closed, the start of every capture made from it waits, as a driver
    that takes long to open a node would. The wait is bounded, so that a test whose starts run on
    the thread that should open the gate fails instead of hanging. */
struct FakeCameraGate
{
    static constexpr auto kLongestHold = std::chrono::seconds (20);

    void close()
    {
        const std::scoped_lock held (lock);
        closed = true;
    }

    void open()
    {
        {
            const std::scoped_lock held (lock);
            closed = false;
        }
        changed.notify_all();
    }

    /** Waits while closed; false when the wait ran out. */
    bool passThrough()
    {
        std::unique_lock held (lock);
        return changed.wait_for (held, kLongestHold, [this]
                                 { return ! closed; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
};

/** A camera behind the capture interface: it starts (or fails with `startError`), publishes what a
    test hands it through the same frame slot the real capture uses, and can feed itself from a
    thread of its own until stopped. */
class FakeCameraCapture final : public CameraCapture
{
public:
    FakeCameraCapture (std::shared_ptr<FakeCameraRecord> sharedRecord, juce::String errorToGive, std::shared_ptr<FakeCameraGate> startGate)
        : record (std::move (sharedRecord))
        , startError (std::move (errorToGive))
        , gate (std::move (startGate))
    {
    }

    ~FakeCameraCapture() override
    {
        stop();
        record->destroyThread = std::hash<std::thread::id>() (std::this_thread::get_id());
        record->destroyed = true;
    }

    bool start (int deviceIndex, ErrorCallback onError) override
    {
        record->startThread = std::hash<std::thread::id>() (std::this_thread::get_id());
        record->inStart = true;
        if (! gate->passThrough())
            record->gateWaitRanOut = true;
        record->inStart = false;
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
    const std::shared_ptr<FakeCameraGate> gate;
    CameraFrameSlot frames;
    std::atomic<bool> feeding { false };
    std::thread feeder;
    bool running = false;
};

/** Cameras for a test: the names it lists, every capture made (newest last), a gate that holds
    their starts, and an opener of its own, so a test can wait for opens to finish and retired
    captures to be gone. */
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
        auto capture = std::make_unique<FakeCameraCapture> (made, startError, gate);
        newestCapture = capture.get();
        return capture;
    }

    juce::StringArray deviceNames() override { return CameraCapture::displayNames (names); }

    void retire (std::unique_ptr<CameraCapture> capture) override
    {
        if (capture.get() == newestCapture)
            newestCapture = nullptr;
        CameraDevices::retire (std::move (capture));
    }

    CameraOpener& opener() override { return cameraOpener; }

    /** Waits until every open asked for has finished; false after 5 s. */
    bool opensFinished()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (cameraOpener.waiting() > 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    /** The capture made last, while nobody retired it and the opener did not dispose of it. */
    FakeCameraCapture* newest() const { return newestCapture != nullptr && ! records.back()->destroyed ? newestCapture : nullptr; }

    juce::StringArray names;
    juce::String startError; // given by every capture made from now on
    std::vector<std::shared_ptr<FakeCameraRecord>> records;
    std::shared_ptr<FakeCameraGate> gate = std::make_shared<FakeCameraGate>();

private:
    FakeCameraCapture* newestCapture = nullptr;
    CameraOpener cameraOpener { [this]
                                { return deviceNames(); } }; // last: stops before what it lists from
};
