#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

/** The ALSA driver as JUCE's, listing only the devices a user can open: the sound cards' PCMs
    and "default". JUCE lists every PCM the configuration describes, so without a card the lists
    hold plug-ins that only convert for another device ("Rate Converter Plugin Using
    Libav/FFmpeg Library", "Plugin for channel upmix (4,6,8)"), and sound servers' bridges.
    JUCE's type names its devices by their descriptions alone; the configuration's hints pair
    each description with its PCM name, which says whether a card is behind it. Devices open
    through JUCE's type, by the names it gave them. A description that is not UTF-8 (a
    configuration written in Latin-1) reads with U+FFFD for each bad byte, here and in JUCE's
    type, whose own reader overruns the heap on such bytes. [[ message_thread ]]
*/
class AlsaDeviceType final : public juce::AudioIODeviceType
{
public:
    /** One PCM of the configuration, as snd_device_name_hint describes it. */
    struct Hint
    {
        juce::String name;        // the PCM's name: "default", "front:CARD=PCH,DEV=0", "lavrate"
        juce::String description; // lines joined as they come from ALSA; may be empty
        juce::String ioid;        // "Input", "Output", or empty for both
    };

    /** Wraps JUCE's ALSA type. */
    AlsaDeviceType();
    /** Wraps the given type, JUCE's ALSA type or null (then it lists nothing). */
    explicit AlsaDeviceType (std::unique_ptr<juce::AudioIODeviceType> juceAlsa);
    ~AlsaDeviceType() override;

    /** True for the PCMs a user opens as a device: "default" and those of a sound card. */
    static bool opensAsDevice (const juce::String& pcmName);

    /** The names of `listed` (as JUCE's type lists them, duplicates numbered "Name (2)") that
        are PCMs a user can open, in their order. A name no hint accounts for stays: only what
        is known to be a plug-in goes. */
    static juce::StringArray openable (const juce::StringArray& listed, const std::vector<Hint>& hints, bool inputs);

    /** The PCMs the current ALSA configuration describes, their fields read as OutsideText. */
    static std::vector<Hint> readHints();

    /** The recoveries from an xrun (an underrun, an overrun or a suspend) that every ALSA device
        of the process has made so far. A device counts those since it opened as its xruns: the
        application opens one ALSA device at a time, and an input device of its own beside it
        only rarely. [[ any_thread ]] */
    static int xrunRecoveries() noexcept;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    /** Opens only names this type lists; a name it does not list (a plug-in saved by an older
        build) counts as none. The device opens with its opener real-time for the while, so that
        the threads a sound server's bridge starts as it opens run real-time where the system
        lets them (see AudioThreadPriority). */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::unique_ptr<juce::AudioIODeviceType> inner;
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaDeviceType)
};
