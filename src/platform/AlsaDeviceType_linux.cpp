#include "platform/AlsaDeviceType.h"

#include "base/OutsideText.h"
#include "platform/AudioThreadPriority.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

// Every executable linking this library links with --wrap=snd_device_name_get_hint (see its
// CMakeLists.txt), so that JUCE's ALSA type, which reads the hints with a UTF-8 reader that
// trusts lead bytes, gets the same mended text as this file: a description in another encoding
// ("Carte son \xC0 la maison") otherwise overruns the heap on every start. JUCE's type stays the
// one that opens the devices, and it opens them only by the names its own scan gave them.
extern "C"
{
    char* __real_snd_device_name_get_hint (const void* hint, const char* id);
    char* __wrap_snd_device_name_get_hint (const void* hint, const char* id);
    int __real_snd_pcm_recover (snd_pcm_t* pcm, int error, int silent);
    int __wrap_snd_pcm_recover (snd_pcm_t* pcm, int error, int silent);
}

namespace
{
std::atomic<int> alsaXrunRecoveries { 0 };
} // namespace

/** Every recovery from an underrun, an overrun or a suspend that JUCE's ALSA devices make (also
    --wrap'ed): the stream is prepared again, and ALSA's bridge to a sound server makes a new one.
    [[ audio_thread ]] */
extern "C" int __wrap_snd_pcm_recover (snd_pcm_t* pcm, int error, int silent)
{
    if (error == -EPIPE || error == -ESTRPIPE)
        alsaXrunRecoveries.fetch_add (1, std::memory_order_relaxed);
    return __real_snd_pcm_recover (pcm, error, silent);
}

/** The field as ALSA gives it when it is well-formed UTF-8, else a copy with each bad byte
    replaced by U+FFFD; either way allocated with malloc, for the caller to free as ALSA's own. */
extern "C" char* __wrap_snd_device_name_get_hint (const void* hint, const char* id)
{
    char* value = __real_snd_device_name_get_hint (hint, id);
    if (value == nullptr || OutsideText::isValidUtf8 (value, std::strlen (value)))
        return value;

    const auto mended = OutsideText::fromUtf8 (value, std::strlen (value));
    std::free (value);
    return strdup (mended.toRawUTF8());
}

namespace
{
/** One field of a hint, freed as ALSA asks, read from the configuration's own bytes. */
juce::String hintField (const void* hint, const char* field)
{
    char* value = __real_snd_device_name_get_hint (hint, field);
    if (value == nullptr)
        return {};
    const auto text = OutsideText::fromUtf8 (value, std::strlen (value));
    std::free (value);
    return text;
}

/** The PCM names behind each name JUCE's type gives a device of one direction, by the rules it
    names and skips them with. */
std::map<juce::String, juce::StringArray> pcmsByListedName (const std::vector<AlsaDeviceType::Hint>& hints, bool inputs)
{
    std::map<juce::String, juce::StringArray> pcms;
    for (const auto& hint : hints)
    {
        const auto& pcm = hint.name;
        if (pcm.isEmpty() || pcm == "null" || pcm.startsWith ("default:") || pcm.startsWith ("sysdefault:") || pcm.startsWith ("plughw:"))
            continue;

        // JUCE offers dmix for output only and dsnoop for input only.
        const bool listed = inputs ? hint.ioid != "Output" && ! pcm.startsWith ("dmix")
                                   : hint.ioid != "Input" && ! pcm.startsWith ("dsnoop");
        if (listed)
            pcms[hint.description.isNotEmpty() ? hint.description.replace ("\n", "; ") : pcm].add (pcm);
    }

    // The names JUCE gives "default" and "pulse" when it finds them by opening them.
    pcms[inputs ? "Default ALSA Input" : "Default ALSA Output"].addIfNotAlreadyThere ("default");
    pcms[inputs ? "Pulseaudio input" : "Pulseaudio output"].addIfNotAlreadyThere ("pulse");
    return pcms;
}

/** JUCE's ALSA device, opened with the opening thread real-time for the while: ALSA's bridge to
    a sound server starts the thread that carries the device's sound as the device opens, and that
    thread runs as its opener does, where at normal priority a loaded machine stalls the device. */
class RealTimeOpenedDevice final : public juce::AudioIODevice
{
public:
    explicit RealTimeOpenedDevice (std::unique_ptr<juce::AudioIODevice> device)
        : juce::AudioIODevice (device->getName(), device->getTypeName())
        , inner (std::move (device))
    {
    }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int block) override
    {
        const AudioThreadPriority::ScopedRaise raise;
        recoveriesAtOpen = AlsaDeviceType::xrunRecoveries();
        return inner->open (inputs, outputs, rate, block);
    }

    juce::StringArray getOutputChannelNames() override { return inner->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return inner->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return inner->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return inner->getDefaultBufferSize(); }
    void close() override { inner->close(); }
    bool isOpen() override { return inner->isOpen(); }
    void start (juce::AudioIODeviceCallback* callback) override { inner->start (callback); }
    void stop() override { inner->stop(); }
    bool isPlaying() override { return inner->isPlaying(); }
    juce::String getLastError() override { return inner->getLastError(); }
    int getCurrentBufferSizeSamples() override { return inner->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return inner->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return inner->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return inner->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return inner->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return inner->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return inner->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return inner->hasControlPanel(); }
    bool showControlPanel() override { return inner->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool enabled) override { return inner->setAudioPreprocessingEnabled (enabled); }
    /** The xruns recovered from since the device opened. */
    int getXRunCount() const noexcept override { return AlsaDeviceType::xrunRecoveries() - recoveriesAtOpen; }

    const std::unique_ptr<juce::AudioIODevice> inner;
    int recoveriesAtOpen = 0;
};

/** A name JUCE numbered as one of several alike ("Name (2)") without its number. */
juce::String unnumbered (const juce::String& name)
{
    if (! name.endsWithChar (')'))
        return name;
    const int open = name.lastIndexOf (" (");
    const auto number = name.substring (open + 2, name.length() - 1);
    return open > 0 && number.isNotEmpty() && number.containsOnly ("0123456789") ? name.substring (0, open) : name;
}
} // namespace

int AlsaDeviceType::xrunRecoveries() noexcept
{
    return alsaXrunRecoveries.load (std::memory_order_relaxed);
}

AlsaDeviceType::AlsaDeviceType()
    : AlsaDeviceType (std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA()))
{
}

AlsaDeviceType::AlsaDeviceType (std::unique_ptr<juce::AudioIODeviceType> juceAlsa)
    : juce::AudioIODeviceType ("ALSA")
    , inner (std::move (juceAlsa))
{
}

AlsaDeviceType::~AlsaDeviceType() = default;

bool AlsaDeviceType::opensAsDevice (const juce::String& pcmName)
{
    return pcmName == "default" || pcmName.startsWith ("hw:") || pcmName.startsWith ("plughw:") || pcmName.contains ("CARD=");
}

juce::StringArray AlsaDeviceType::openable (const juce::StringArray& listed, const std::vector<Hint>& hints, bool inputs)
{
    const auto pcms = pcmsByListedName (hints, inputs);
    const auto behind = [&pcms] (const juce::String& name)
    {
        const auto found = pcms.find (name);
        return found != pcms.end() ? found->second : juce::StringArray();
    };

    juce::StringArray kept;
    for (const auto& name : listed)
    {
        auto names = behind (name);
        if (names.isEmpty())
            names = behind (unnumbered (name));

        bool opens = names.isEmpty(); // unaccounted for: not known to be a plug-in
        for (const auto& pcm : names)
            opens = opens || opensAsDevice (pcm);
        if (opens)
            kept.add (name);
    }
    return kept;
}

std::vector<AlsaDeviceType::Hint> AlsaDeviceType::readHints()
{
    std::vector<Hint> hints;
    void** found = nullptr;
    if (snd_device_name_hint (-1, "pcm", &found) != 0 || found == nullptr)
        return hints;

    for (auto** hint = found; *hint != nullptr; ++hint)
        hints.push_back ({ hintField (*hint, "NAME"), hintField (*hint, "DESC"), hintField (*hint, "IOID") });
    snd_device_name_free_hint (found);
    return hints;
}

void AlsaDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();
    if (inner == nullptr)
        return;

    inner->scanForDevices();
    const auto hints = readHints();
    inputNames = openable (inner->getDeviceNames (true), hints, true);
    outputNames = openable (inner->getDeviceNames (false), hints, false);
}

juce::StringArray AlsaDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int AlsaDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    const auto& names = forInput ? inputNames : outputNames;
    if (names.isEmpty())
        return 0;

    // JUCE's default ("default" when listed, else its first), or the first device kept.
    const auto listed = inner->getDeviceNames (forInput);
    const int index = names.indexOf (listed[inner->getDefaultDeviceIndex (forInput)]);
    return juce::jmax (0, index);
}

int AlsaDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (inner == nullptr || device == nullptr)
        return -1;
    if (auto* opened = dynamic_cast<RealTimeOpenedDevice*> (device))
        device = opened->inner.get();
    const int index = inner->getIndexOfDevice (device, asInput);
    return index < 0 ? -1 : getDeviceNames (asInput).indexOf (inner->getDeviceNames (asInput)[index]);
}

juce::AudioIODevice* AlsaDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto output = outputNames.contains (outputDeviceName) ? outputDeviceName : juce::String();
    const auto input = inputNames.contains (inputDeviceName) ? inputDeviceName : juce::String();
    if (inner == nullptr || (output.isEmpty() && input.isEmpty()))
        return nullptr;
    std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (output, input));
    return device != nullptr ? new RealTimeOpenedDevice (std::move (device)) : nullptr;
}
