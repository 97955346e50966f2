// An empty window and an audio device whose callback writes silence: what JUCE's own display
// refresh, its timer thread and the audio server's period cost on this machine with no work done.
// tools/measure-idle-cpu.sh measures it beside the application, so that an idle figure can be read
// against what any JUCE application with a running device pays here.
//   tonarium_idle_floor [device type, default JACK]

#include "platform/DisplayRate.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Silence final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

class IdleFloor final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Idle Floor"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String& commandLine) override
    {
        // The refresh rate the application gives a display that names none, read as its window is made.
        DisplayRate::nameUnknownRates();
        window = std::make_unique<juce::DocumentWindow> ("Idle Floor", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new juce::Component(), false);
        window->centreWithSize (1280, 800);
        window->setVisible (true);

        const auto type = commandLine.trim().isEmpty() ? juce::String ("JACK") : commandLine.trim();
        devices.initialiseWithDefaultDevices (0, 2);
        devices.setCurrentAudioDeviceType (type, true);
        devices.addAudioCallback (&silence);
        auto* device = devices.getCurrentAudioDevice();
        std::printf ("idle floor: %s\n", device != nullptr ? (type + " device '" + device->getName() + "' running").toRawUTF8() : ("no " + type + " device").toRawUTF8());
        std::fflush (stdout);
    }

    void shutdown() override
    {
        devices.removeAudioCallback (&silence);
        window.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    juce::AudioDeviceManager devices;
    Silence silence;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (IdleFloor)
