#include "CanvasTestSupport.h"

namespace
{
class NoMidiPorts final : public MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback*) override { return {}; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return {}; }
};
} // namespace

MidiPorts& TestWidget::noPorts()
{
    static NoMidiPorts ports;
    return ports;
}
