/*
 * Supplies the V4L2 cameras of a Linux machine: new captures are handed out unstarted, and one
 * opener, kept for the whole process, looks names up through the same deviceNames that callers
 * see.
 */
#include "platform/CameraDevices.h"

#include "platform/V4l2CameraCapture.h"

namespace
{
class V4l2CameraDevices final : public CameraDevices
{
public:
    std::unique_ptr<CameraCapture> create() override { return std::make_unique<V4l2CameraCapture>(); }

    juce::StringArray deviceNames() override
    {
        juce::StringArray names;
        for (const auto& node : V4l2CameraCapture::usableNodes (V4l2CameraCapture::listNodes (juce::File ("/dev"))))
            names.add (node.name);
        return CameraCapture::displayNames (names);
    }

    CameraOpener& opener() override { return cameraOpener; }

private:
    // The lambda holds this object's address, so the object must not move.
    CameraOpener cameraOpener { [this]
                                { return deviceNames(); } };
};
} // namespace

CameraDevices& CameraDevices::system()
{
    static V4l2CameraDevices devices;
    return devices;
}
