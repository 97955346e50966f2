// The options pages that act on devices, over a set of fake audio devices: Devices with its MIDI
// inputs, lesson and sources; the Metronome page of a hosted build; Audio recording during a take.

#include "GalleryPage.h"

#include "engine/audio/Metronome.h"
#include "options/OptionsPanel.h"
#include "support/FakeAudioDevices.h"

namespace
{
constexpr int kDevicePagesWidth = 860, kDevicePagesHeight = 720, kTallDevicesHeight = 1160;

std::vector<AudioSourceDesc> gallerySources (bool recording)
{
    AudioSourceDesc app { "App audio (synth)", 0, true, true, 1.0f, 0b0001, recording, false, false };
    AudioSourceDesc desktop { "Desktop audio", 1, false, false, 1.0f, 0b0001, recording, false, false };
    AudioSourceDesc input { "Microphone / audio input", 2, true, true, 0.8f, 0b0011, recording, true, true };
    return { app, desktop, input };
}

/** What the page shows beside its devices. */
enum class DeviceScene
{
    running,
    lessonEnded, // a lesson ran and then ended by the partner, or a start failed
    noDevice     // the driver lists nothing that opens: no rate, no buffer
};

/** A panel over fake devices and a metronome of its own, which it outlives by nothing: the
    panel listens to the device manager and edits the metronome. */
class DevicePanelPage final : public juce::Component
{
public:
    explicit DevicePanelPage (int page, DeviceScene scene = DeviceScene::running)
    {
        devices.outputNames = { "Built-in Speakers", "USB Interface", "HDMI Display" };
        manager.addAudioDeviceType (devices.makeType ("ALSA"));
        manager.addAudioDeviceType (devices.makeType ("JACK"));
        manager.initialise (2, 0, nullptr, false, "USB Interface", nullptr);
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        manager.setAudioDeviceSetup (setup, true);
        if (scene == DeviceScene::noDevice)
            manager.closeAudioDevice();

        panel.fullSize = true;
        panel.midiInputRows = []
        {
            return std::vector<MidiInputsList::Row> {
                { juce::MidiDeviceInfo ("Digital Piano", "in:1"), true, false },
                { juce::MidiDeviceInfo ("Pad Controller", "in:2"), true, true },
                { juce::MidiDeviceInfo ("Drum Kit", "in:3"), false, false },
            };
        };
        panel.setInputDevices ({ "Default input", "Built-in Microphone", "USB Interface" }, "USB Interface");
        panel.setMidiOutputs ({ juce::MidiDeviceInfo ("Synth Module", "out:1") }, "out:1");
        panel.setPinnedOutput ("Studio Monitors");
        panel.setDeviceManager (&manager);
        panel.setLessonState (true, true);
        panel.setLessonStatus (juce::String::fromUTF8 ("Code K7Q2  \xc2\xb7  Connected"), 120);
        if (scene == DeviceScene::lessonEnded)
        {
            panel.setLessonState (false, true);
            panel.setLessonStatus ("The other person left the lesson.", 120);
        }
        panel.setAudioSources (gallerySources (false));
        panel.setMetronome (&metronome, OptionsPanel::Build::plugin, true);
        panel.setRecordTracks ({ 0, 1 });
        panel.setRecordingConfig (30, 24, juce::File ("/home/user/Music/Tonarium Recordings"));
        panel.setRecordingState (true);
        panel.setCaptureSync (35);
        panel.setCopyToClipboard (true);
        panel.showPage (page);
        addAndMakeVisible (panel);
    }

    ~DevicePanelPage() override { panel.setDeviceManager (nullptr); }

    void resized() override { panel.setBounds (getLocalBounds()); }

private:
    FakeAudioDevices devices;
    juce::AudioDeviceManager manager;
    Metronome metronome;
    OptionsPanel panel;
};
} // namespace

std::vector<GalleryPage> optionsDevicePages()
{
    return {
        { "options-devices-fake-devices", kDevicePagesWidth, kTallDevicesHeight, []() -> std::unique_ptr<juce::Component>
          { return std::make_unique<DevicePanelPage> (OptionsNav::devices); } },
        { "options-devices-lesson-ended", kDevicePagesWidth, kTallDevicesHeight, []() -> std::unique_ptr<juce::Component>
          { return std::make_unique<DevicePanelPage> (OptionsNav::devices, DeviceScene::lessonEnded); } },
        { "options-devices-no-device", kDevicePagesWidth, kDevicePagesHeight, []() -> std::unique_ptr<juce::Component>
          { return std::make_unique<DevicePanelPage> (OptionsNav::devices, DeviceScene::noDevice); } },
        { "options-metronome-plugin", kDevicePagesWidth, kDevicePagesHeight, []() -> std::unique_ptr<juce::Component>
          { return std::make_unique<DevicePanelPage> (OptionsNav::metronome); } },
        { "options-audio-recording-take", kDevicePagesWidth, kDevicePagesHeight, []() -> std::unique_ptr<juce::Component>
          { return std::make_unique<DevicePanelPage> (OptionsNav::audioRecording); } },
    };
}
