/*
 * Keeps a camera feed running and draws its newest picture cropped into a rounded rectangle. The
 * frame tick drives everything: it asks for the first open, collects a finished one, then compares
 * the capture's frame count with the last one seen. A moved count pulls a picture, which is
 * mirrored, converted and kept for painting; an unmoved one adds to a stall time that ends in a
 * reopen. Once the camera is started, a capture is either held here or out with a pending open, so
 * the tick must collect the open before it touches the capture.
 */
#include "widgets/camera/CameraWidget.h"

#include "base/SettingText.h"
#include "base/TonariumLog.h"
#include "canvas/CarriedXml.h"
#include "canvas/FrameClock.h"
#include "canvas/SettingsStack.h"
#include "platform/CameraDevices.h"
#include "widgets/analysis/RowAction.h"

#include <cstring>
#include <utility>

namespace
{
constexpr const char* kCameraDeviceKey = "camDevice";
constexpr const char* kCameraMirrorKey = "camMirror";
constexpr const char* kCameraCornerKey = "camCorner";
constexpr float kCameraTextSize = 12.0f;
constexpr int kCameraTextWeight = 400;
constexpr int kCameraTextInset = 10;
constexpr int kCameraTextLines = 4;
constexpr double kCameraCornerStep = 0.02;

// Reverses each row pixel by pixel into a new image of the same format and size. The copy is a
// software image, so its pixels can be written directly in memory.
juce::Image mirroredCopy (const juce::Image& source)
{
    juce::Image flipped (source.getFormat(), source.getWidth(), source.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (flipped, juce::Image::BitmapData::writeOnly);
    // The copy below moves whole pixels of one size, so two images that space their pixels
    // differently cannot be matched; the picture then comes back unflipped.
    if (in.pixelStride != out.pixelStride)
        return source;

    const auto stride = (size_t) in.pixelStride;
    for (int y = 0; y < in.height; ++y)
    {
        const auto* from = in.getLinePointer (y);
        auto* to = out.getLinePointer (y);
        // In a row 4 pixels wide with 4 bytes each, pixel 0 goes to byte 12 and pixel 3 to byte 0.
        for (int x = 0; x < in.width; ++x)
            std::memcpy (to + (size_t) (in.width - 1 - x) * stride, from + (size_t) x * stride, stride);
    }
    return flipped;
}
} // namespace

CameraWidget::CameraWidget (CameraDevices& cameraDevices)
    : devices (cameraDevices)
    , capture (cameraDevices.create())
{
}

CameraWidget::~CameraWidget()
{
    // An open in flight is disposed of by the opener when it returns; nothing there points here.
    if (pendingOpen != nullptr)
        devices.retire (pendingOpen->abandon());
    devices.retire (std::move (capture));
}

WidgetType CameraWidget::widgetType()
{
    return { .id = "camera",
             .title = "Camera",
             .caption = "Camera",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 7,
             .defaultW = 4,
             .defaultH = 3,
             .minW = 2,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<CameraWidget> (context.cameras != nullptr ? *context.cameras : CameraDevices::system()); } };
}

void CameraWidget::audioTick()
{
    if (capture == nullptr && pendingOpen == nullptr)
        return;

    // The first tick only asks for the open. Settings read before it have merely stored the
    // camera's name, so the layout's choice is the one opened.
    if (! started)
    {
        started = true;
        startDevice (false);
        return;
    }

    if (pendingOpen != nullptr && ! collectOpened())
        return; // the time a camera takes to open is no stall of its feed

    // An open collected in this tick goes straight on to here. The count was noted before the
    // capture started, so a picture that arrived during the open is already seen as new.
    const auto count = capture->frameCount();
    if (count != lastFrameCount)
    {
        lastFrameCount = count;
        seenFrame = true;
        latestImage = capture->latestFrame();
        updateShownFrame();
        statusText.clear();
        stallTime = 0.0;
        // A picture ends the series of retries: the next stall is again measured against the short
        // pause.
        retryInterval = 0;
        repaint();
        return;
    }

    stallTime += FrameClock::stepsThisFrame (lookContext().framePace());
    // The interval counts only once it exceeds the base pause. After a picture the feed is
    // reopened at 240 units and the interval becomes 120; the next pauses are max (120, 480), max
    // (240, 480) and max (480, 480), then 960, then 1800, where it stays.
    const auto threshold = juce::jmax ((double) retryInterval, seenFrame ? kStallAfterPicture : kStallWithoutPicture);
    if (stallTime >= threshold)
    {
        stallTime = 0.0;
        retryInterval = retryInterval < kFirstRetry / 2 ? kFirstRetry : juce::jmin (retryInterval * 2, kLongestRetry);
        startDevice (true);
    }
}

// Clears everything that belonged to the old capture, so the status text shows until a new picture
// comes. The retry interval is left alone: the growing pauses depend on it surviving a reopen.
void CameraWidget::startDevice (bool reconnect)
{
    if (capture == nullptr && pendingOpen == nullptr)
        return;

    // Read before the flag is reset below; it decides whether the stop is logged.
    const bool hadFeed = seenFrame;
    devices.retire (std::move (capture));
    if (pendingOpen != nullptr)
        devices.retire (std::exchange (pendingOpen, nullptr)->abandon());
    auto fresh = devices.create();
    latestImage = {};
    mirroredImage = {};
    shownImage = {};
    // Counted before it starts, so that the first frame moves the count.
    lastFrameCount = fresh != nullptr ? fresh->frameCount() : 0;
    seenFrame = false;
    stallTime = 0.0;
    statusText = reconnect ? "Reconnecting to the camera..." : "";
    if (reconnect && hadFeed) // a camera that never sent a picture says why through its capture
        TonariumLog::write ("Camera: feed stopped; reopening " + (cameraName.isNotEmpty() ? "'" + cameraName + "'" : juce::String ("the default device")));
    repaint();

    // Without a new capture no open is pending either, and later ticks return at once.
    if (fresh != nullptr)
        pendingOpen = devices.opener().open (std::move (fresh), cameraName);
}

// Moves the capture back from the opener. A failed open changes only the status text: the stall
// count then runs as for a silent camera, and the next reopen comes after at least 480 frame
// units.
bool CameraWidget::collectOpened()
{
    auto opened = pendingOpen->take();
    if (! opened.has_value())
        return false;
    pendingOpen = nullptr;
    capture = std::move (opened->capture);
    stallTime = 0.0;
    if (opened->error.isNotEmpty())
    {
        statusText = opened->error;
        repaint();
    }
    return true;
}

// Derives the drawn image from the latest one, which is kept unflipped so that the mirror switch
// takes effect without waiting for a new picture. The conversion to the native type happens here,
// once a picture, and not in each paint.
void CameraWidget::updateShownFrame()
{
    mirroredImage = mirror && latestImage.isValid() ? mirroredCopy (latestImage) : latestImage;
    shownImage = mirroredImage.isValid() ? juce::NativeImageType().convert (mirroredImage) : juce::Image();
}

void CameraWidget::setMirror (bool on)
{
    if (on == mirror)
        return;
    mirror = on;
    updateShownFrame();
    repaint();
}

void CameraWidget::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto half = juce::jmin (w, h) / 2.0f;
    // An area of 400 by 200 has a half of 100, so a corner of 0.05 gives a radius of 5. A stored
    // corner above 1 is held at 100, one below 0 at 0.
    const auto radius = juce::jlimit (0.0f, half, corner * half);
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, radius);

    const auto& look = lookContext();
    g.setColour (juce::Colour (look.theme().bgDeepest));
    g.fillPath (shape);

    if (shownImage.isValid())
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        const auto iw = (float) shownImage.getWidth(), ih = (float) shownImage.getHeight();
        // A 640 by 480 picture in 400 by 200 takes max (0.625, 0.417), becomes 400 by 300 and
        // loses 50 pixels at the top and at the bottom.
        const auto scale = juce::jmax (w / iw, h / ih); // covers the whole area; the rest is cut evenly
        g.drawImageTransformed (shownImage, juce::AffineTransform::scale (scale).translated (w / 2.0f - iw * scale / 2.0f, h / 2.0f - ih * scale / 2.0f));
        return;
    }

    g.setColour (juce::Colour (look.theme().textSecondary)); // a message to read, on the darkest ground
    g.setFont (look.widgetFont (fontFamily, kCameraTextSize, kCameraTextWeight));
    g.drawFittedText (statusText.isNotEmpty() ? statusText : juce::String ("Starting camera..."),
                      juce::Rectangle<int> (kCameraTextInset, kCameraTextInset, juce::jmax (0, getWidth() - 2 * kCameraTextInset), juce::jmax (0, getHeight() - 2 * kCameraTextInset)),
                      juce::Justification::centred,
                      kCameraTextLines);
}

void CameraWidget::writeSettings (juce::XmlElement& element) const
{
    // Carried attributes go in first, so the current values set below win over what the layout
    // held under the same keys.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute (kCameraDeviceKey, cameraName);
    element.setAttribute (kCameraMirrorKey, SettingText::fromBool (mirror));
    element.setAttribute (kCameraCornerKey, (double) corner);
}

void CameraWidget::readSettings (const juce::XmlElement& element)
{
    fromLayout = std::make_unique<juce::XmlElement> (element);
    const auto previousDevice = cameraName;
    if (element.hasAttribute (kCameraDeviceKey))
        cameraName = element.getStringAttribute (kCameraDeviceKey);
    setMirror (SettingText::readBool (element, kCameraMirrorKey, mirror));
    corner = SettingText::readFloat (element, kCameraCornerKey, corner);
    repaint();
    // Before the first tick the new name is enough; afterwards the running camera has to be
    // replaced, but only if the name really changed.
    if (cameraName != previousDevice && started)
        startDevice (false);
}

std::unique_ptr<juce::Component> CameraWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    juce::Component::SafePointer<CameraWidget> self (this);

    const auto names = devices.deviceNames();
    juce::StringArray items { "Default" };
    items.addArray (names);
    // Item 0 is the default camera, so names sit one place later in the list. A stored name that
    // is not listed gives −1 and shows as "Default", yet stays stored until the user picks
    // something.
    const auto position = cameraName.isNotEmpty() ? names.indexOf (cameraName) : -1;

    stack->addGroup ("Source");
    // The callback holds its own copy of the names, so an item number still refers to the list the
    // editor was built with.
    stack->addChoice ("Device", items, position + 1, rowAction (self, onChanged, [names] (CameraWidget& w, int item)
                                                                {
                                                                       w.cameraName = item >= 1 && item <= names.size() ? names[item - 1] : juce::String();
                                                                       w.startDevice (false); }));
    stack->addGroup ("Look");
    stack->addToggle ("Mirror", mirror, rowAction (self, onChanged, [] (CameraWidget& w, bool on)
                                                   { w.setMirror (on); }));
    // The value callback just updates the picture; the second callback is the one that reports the
    // change. Both check the widget, which may be gone before the editor.
    stack->addSlider (
        "Corners", 0.0, 1.0, kCameraCornerStep, corner, [self] (double value)
        {
            if (self == nullptr)
                return;
            self->corner = (float) value;
            self->repaint(); },
        [self, onChanged]
        {
            if (self != nullptr && onChanged != nullptr)
                onChanged(); },
        {});
    return stack;
}
