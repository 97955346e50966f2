#include "app/StandaloneShell.h"

#include "app/ShellState.h"
#include "base/TonariumLog.h"
#include "engine/InstrumentLoadHold.h"
#include "look/LookContext.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace
{
StandaloneShell* current = nullptr;

/** The device settings, drawn in the look the processor's editor hands down: the dialog stands
    on the desktop, outside the editor's tree, and may outlive the editor. */
class DeviceSettings final : public juce::AudioDeviceSelectorComponent, public LookContext::Provider
{
public:
    DeviceSettings (juce::AudioDeviceManager& devices, juce::AudioProcessorEditor* look, int inputChannels, int outputChannels)
        : juce::AudioDeviceSelectorComponent (devices, 0, inputChannels, 0, outputChannels, true, true, true, false)
        , editor (look)
    {
    }

    const LookContext& providedLookContext() const override
    {
        const auto* provider = dynamic_cast<const LookContext::Provider*> (editor.getComponent());
        return provider != nullptr ? provider->providedLookContext() : LookContext::defaults();
    }

private:
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
};
} // namespace

StandaloneShell* StandaloneShell::getInstance() noexcept
{
    return current;
}

StandaloneShell::StandaloneShell()
{
    jassert (current == nullptr);
    current = this;

    processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
    // After the processor, which opens the log: a settings file that cannot be read is told there.
    settings = std::make_unique<ShellSettings> (ShellState::settingsFile());
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);
    deviceCallback = std::make_unique<DeviceInputRelay> (player, dynamic_cast<DeviceInputReceiver*> (processor.get()), &midiArrivals);

    // Reading the instrument's samples would compete with the window for the CPU; the synth
    // plays the keys until the first frame has shown.
    instrumentHold = dynamic_cast<InstrumentLoadHold*> (processor.get());
    if (instrumentHold != nullptr)
        instrumentHold->holdInstrumentLoad();

    deviceManager.addMidiInputDeviceCallback ({}, &midiArrivals);

    // The desktop is made before the device thread starts. Making it asks gsettings for the
    // theme through a child process, whose end closes its pipe's descriptor twice; a descriptor
    // the device thread opened in between (the sound server's pipes during a scan) would be
    // closed under it.
    juce::Desktop::getInstance();

    // Opening the device (a sound server's client, a scan of its type) takes as long as building
    // the window, so the two overlap. The processor is not the device's callback yet, so the
    // open touches nothing the message thread uses.
    deviceOpening = std::async (std::launch::async,
                                [this,
                                 inputs = processor->getMainBusNumInputChannels(),
                                 outputs = processor->getMainBusNumOutputChannels(),
                                 saved = std::shared_ptr<juce::XmlElement> (ShellState::savedDevices (*settings))]
                                { return shellDevices.open (inputs, outputs, saved.get()); });

    ShellState::restoreProcessor (*settings, *processor);
}

void StandaloneShell::finishOpeningDevice()
{
    if (! deviceOpening.valid())
        return;

    const auto error = deviceOpening.get();

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        TonariumLog::write ("audio: no device opened at start" + (error.isNotEmpty() ? ": " + error : juce::String()));

    // The processor plays from here on; the device may already be running into the player.
    player.setProcessor (processor.get());
    deviceManager.addAudioCallback (deviceCallback.get());

    // Without a device the keys still light and chords are named.
    midiPump.start();
}

void StandaloneShell::releaseInstrumentLoad()
{
    if (instrumentHold != nullptr)
        instrumentHold->releaseInstrumentLoad();
}

StandaloneShell::~StandaloneShell()
{
    saveState();

    deviceManager.removeAudioCallback (deviceCallback.get());
    player.setProcessor (nullptr);
    deviceManager.removeMidiInputDeviceCallback ({}, &midiArrivals);
    deviceManager.closeAudioDevice();
    processor = nullptr;

    settings->saveIfNeeded();
    current = nullptr;
}

void StandaloneShell::saveState()
{
    finishOpeningDevice();

    if (processor != nullptr)
        ShellState::saveProcessor (*settings, *processor);

    ShellState::saveDevices (*settings, deviceManager);
    settings->saveIfNeeded();
}

void StandaloneShell::showAudioSettings()
{
    completeDeviceTypes(); // after the open

    const auto channelsOf = [this] (bool isInput)
    {
        auto* bus = processor->getBus (isInput, 0);
        return bus != nullptr ? juce::jmax (0, bus->getDefaultLayout().size()) : 0;
    };

    auto selector = std::make_unique<DeviceSettings> (deviceManager, processor->getActiveEditor(), channelsOf (true), channelsOf (false));
    selector->setSize (500, 450);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}
