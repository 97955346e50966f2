/*
 * Presents the platform's MIDI devices and an optional test input as one set. The identifier picks
 * the route: the test input's own goes to the TestMidiPipeInput, others to the device manager or
 * the system's ports. The test input is heard either by the shell's player, through
 * setInputEnabled, or by a callback given to a port opened from ports(); both become listeners on
 * the same object, which must outlive the hub.
 */
#include "window/sources/ShellMidiDeviceHub.h"

namespace
{
/** The system's ports with the test input added, so the silent-input collector can open it. */
class PortsWithTestInput final : public MidiPorts
{
public:
    explicit PortsWithTestInput (TestMidiPipeInput* input)
        : testInput (input)
    {
    }

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override
    {
        auto inputs = MidiPorts::system().getInputDevices();
        if (testInput != nullptr)
            inputs.add (TestMidiPipeInput::deviceInfo());
        return inputs;
    }

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return MidiPorts::system().getOutputDevices(); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        if (testInput != nullptr && identifier == TestMidiPipeInput::kIdentifier)
            return std::make_unique<TestPort> (*testInput, callback);

        return MidiPorts::system().openInput (identifier, callback);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        return MidiPorts::system().openOutput (identifier);
    }

private:
    // Gives the test input the shape of a platform port: start() and stop() add and remove the
    // callback as a listener. Destruction stops it too, so the input does not go on calling a
    // callback after its port is gone.
    class TestPort final : public MidiInputPort
    {
    public:
        TestPort (TestMidiPipeInput& i, juce::MidiInputCallback* c)
            : input (i)
            , callback (c)
        {
        }
        ~TestPort() override { stop(); }

        void start() override { input.addListener (callback); }
        void stop() override { input.removeListener (callback); }
        juce::MidiDeviceInfo getDeviceInfo() const override { return TestMidiPipeInput::deviceInfo(); }

    private:
        TestMidiPipeInput& input;
        juce::MidiInputCallback* callback;
    };

    TestMidiPipeInput* testInput;
};
} // namespace

ShellMidiDeviceHub::ShellMidiDeviceHub (juce::AudioDeviceManager& d, juce::MidiInputCallback* p, TestMidiPipeInput* t)
    : devices (d)
    , player (p)
    , testInput (t)
    , portsWithTestInput (std::make_unique<PortsWithTestInput> (t))
{
}

ShellMidiDeviceHub::~ShellMidiDeviceHub()
{
    // The test input is not owned here and may live on, so the player is taken off it.
    if (testInput != nullptr && player != nullptr)
        testInput->removeListener (player);
}

bool ShellMidiDeviceHub::isTestInput (const juce::String& identifier) const
{
    // True implies that testInput is not null, which lets the callers use the pointer without a
    // test of their own.
    return testInput != nullptr && identifier == TestMidiPipeInput::kIdentifier;
}

juce::Array<juce::MidiDeviceInfo> ShellMidiDeviceHub::getInputDevices()
{
    return portsWithTestInput->getInputDevices();
}

juce::Array<juce::MidiDeviceInfo> ShellMidiDeviceHub::getOutputDevices()
{
    return juce::MidiOutput::getAvailableDevices();
}

void ShellMidiDeviceHub::setInputEnabled (const juce::String& identifier, bool enabled)
{
    if (! isTestInput (identifier))
    {
        devices.setMidiInputDeviceEnabled (identifier, enabled);
        return;
    }

    // Without a player there is nothing to feed. The request is dropped and isInputEnabled keeps
    // answering false, which the caller takes for a failed open.
    if (player == nullptr)
        return;

    if (enabled)
        testInput->addListener (player);
    else
        testInput->removeListener (player);
}

bool ShellMidiDeviceHub::isInputEnabled (const juce::String& identifier) const
{
    if (isTestInput (identifier))
        return player != nullptr && testInput->hasListener (player);

    return devices.isMidiInputDeviceEnabled (identifier);
}

juce::String ShellMidiDeviceHub::getDefaultMidiOutput() const
{
    return devices.getDefaultMidiOutputIdentifier();
}

void ShellMidiDeviceHub::clearDefaultMidiOutput()
{
    devices.setDefaultMidiOutputDevice ({});
}
