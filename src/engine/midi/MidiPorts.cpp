/*
 * Forwards the port interfaces to JUCE's own device classes. One shared instance, reached through
 * system(), lists the devices and opens them; a successful open gives the caller a wrapper that
 * solely owns the JUCE device, so destroying the wrapper closes it. Incoming messages go straight
 * to the callback given at opening, and the wrapper only switches their delivery on and off.
 */
#include "engine/midi/MidiPorts.h"

namespace
{
class SystemMidiInput final : public MidiInputPort
{
public:
    // Takes over an opened device. The methods use it without a null test, which openInput() makes
    // before it builds the wrapper.
    explicit SystemMidiInput (std::unique_ptr<juce::MidiInput> deviceToUse)
        : device (std::move (deviceToUse))
    {
    }

    void start() override { device->start(); }
    void stop() override { device->stop(); }
    juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }

private:
    std::unique_ptr<juce::MidiInput> device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemMidiInput)
};

class SystemMidiOutput final : public MidiOutputPort
{
public:
    explicit SystemMidiOutput (std::unique_ptr<juce::MidiOutput> deviceToUse)
        : device (std::move (deviceToUse))
    {
    }

    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double sampleRate) override
    {
        // JUCE sends these from its background thread, so startBackgroundThread() has to be called
        // first, and startMs has to be above zero.
        device->sendBlockOfMessages (buffer, startMs, sampleRate);
    }

    void startBackgroundThread() override { device->startBackgroundThread(); }
    void stopBackgroundThread() override { device->stopBackgroundThread(); }
    juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }

private:
    std::unique_ptr<juce::MidiOutput> device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemMidiOutput)
};

class SystemMidiPorts final : public MidiPorts
{
public:
    SystemMidiPorts() = default;

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return juce::MidiOutput::getAvailableDevices(); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback* callback) override
    {
        // JUCE returns the device stopped: the callback hears nothing until start() is called on
        // the wrapper.
        if (auto device = juce::MidiInput::openDevice (identifier, callback))
            return std::make_unique<SystemMidiInput> (std::move (device));

        return {};
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (auto device = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<SystemMidiOutput> (std::move (device));

        return {};
    }

private:
    // Lives until static destruction, after JUCE's leak counters are gone.
    JUCE_DECLARE_NON_COPYABLE (SystemMidiPorts)
};
} // namespace

MidiPorts& MidiPorts::system()
{
    // Built on the first call, even if threads race for it, and shared by all callers.
    static SystemMidiPorts ports;
    return ports;
}
