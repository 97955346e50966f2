#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "platform/CameraOpener.h"

#include <memory>

class CameraDevices;

/** The live picture of a camera, mirrored if asked, covering a rounded rectangle.

    The capture opens the first time the widget is shown; each frame the widget reads the
    capture's frame count and pulls the picture only when it moved. When pictures stop coming it
    reopens the camera with growing pauses: 4 s after the last picture (8 s when none came since
    the capture was opened), then 8 s three times, 16 s, and 30 s from then on. Cameras are listed
    and opened on the devices' opener thread: the widget asks, then looks once a frame whether the
    open finished, and counts no stall while it waits. Retired captures stop and die on that
    thread too, never here. `devices` outlives the widget. [[ message_thread ]]
*/
class CameraWidget final : public VizWidget
{
public:
    static constexpr float kDefaultCorner = 0.05f;
    // Reopen pauses in frame units (1/60 s).
    static constexpr double kStallAfterPicture = 240.0, kStallWithoutPicture = 480.0;
    static constexpr int kFirstRetry = 120, kLongestRetry = 1800;

    explicit CameraWidget (CameraDevices& devices);
    ~CameraWidget() override;

    static WidgetType widgetType();

    /** Starts the camera on the first call; then pulls a new picture, or counts the stall and
        reopens the camera when it is long enough. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesGlow() const override { return false; }

    /** Retires the capture (and gives up an open still in flight) and asks for a new one on the
        chosen camera (the default one when its name is not listed). */
    void startDevice (bool reconnect);

    /** Whether an open was asked for and its capture has not come back yet. */
    bool opening() const noexcept { return pendingOpen != nullptr; }

    /** The picture as drawn, flipped left to right when mirroring. */
    const juce::Image& shownFrame() const noexcept { return shownImage; }
    const juce::String& status() const noexcept { return statusText; }
    const juce::String& device() const noexcept { return cameraName; }
    bool mirrored() const noexcept { return mirror; }
    float cornerAmount() const noexcept { return corner; }

private:
    /** Takes the capture of a finished open, with its failure as the status. False while it
        is still opening. */
    bool collectOpened();
    void updateShownFrame();
    void setMirror (bool on);

    CameraDevices& devices;
    std::unique_ptr<CameraCapture> capture;
    std::shared_ptr<CameraOpener::Opening> pendingOpen; // asked for, not yet collected
    std::unique_ptr<juce::XmlElement> fromLayout;       // what the layout gave, saved back where it stood
    juce::String cameraName;                            // a display name; empty: the default camera
    bool mirror = true;
    float corner = kDefaultCorner; // of half the shorter side; kept as read, limited when drawn
    juce::Image latestImage, mirroredImage, shownImage;
    juce::uint64 lastFrameCount = ~juce::uint64 { 0 };
    juce::String statusText;
    bool started = false;
    double stallTime = 0.0; // frame units
    int retryInterval = 0;  // frame units
    bool seenFrame = false; // since the current capture was made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CameraWidget)
};
