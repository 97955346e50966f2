// The ALSA driver lists the devices a user can open: the cards and "default", never the
// plug-ins the configuration describes. The configuration here is the test's own, without a
// card; a card's PCMs come as the hints a machine with cards gives.
#include "platform/AlsaDeviceType.h"

#include "base/OutsideText.h"
#include "platform/AudioThreadPriority.h"
#include "support/FakeAlsaConfig.h"
#include "support/FakeAudioDevices.h"
#include "support/ThreadScheduling.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <thread>

namespace
{
using Hint = AlsaDeviceType::Hint;

/** A desktop machine with two cards alike, one with HDMI, and the plug-ins of its packages. */
const std::vector<Hint> kMachineWithCards {
    { "default", "Playback/recording through the PulseAudio sound server", "" },
    { "lavrate", "Rate Converter Plugin Using Libav/FFmpeg Library", "" },
    { "pulse", "PulseAudio Sound Server", "" },
    { "upmix", "Plugin for channel upmix (4,6,8)", "" },
    { "twin", "Plugin Twin", "" },
    { "twin2", "Plugin Twin", "" },
    { "hw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect hardware device without any conversions", "" },
    { "plughw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nHardware device with all software conversions", "" },
    { "front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output / input", "" },
    { "dmix:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect sample mixing device", "" },
    { "dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect sample snooping device", "" },
    { "hdmi:CARD=HDMI,DEV=0", "HDA Intel HDMI, HDMI 0\nHDMI Audio Output", "Output" },
    { "hw:CARD=A,DEV=0", "USB Audio\nDirect hardware", "" },
    { "hw:CARD=B,DEV=0", "USB Audio\nDirect hardware", "" },
};

struct Case
{
    const char* what;
    bool inputs;
    juce::StringArray listed, kept;
};

TEST (AlsaDeviceType, KeepsTheCardsAndTheDefaultAndDropsThePlugIns)
{
    const juce::String pch = "HDA Intel PCH, ALC892 Analog; ";
    const Case cases[] {
        { "outputs, as JUCE lists them", false, { "Playback/recording through the PulseAudio sound server", "PulseAudio Sound Server", "Rate Converter Plugin Using Libav/FFmpeg Library", "Plugin for channel upmix (4,6,8)", "Plugin Twin (1)", "Plugin Twin (2)", pch + "Direct hardware device without any conversions", pch + "Front output / input", pch + "Direct sample mixing device", "HDA Intel HDMI, HDMI 0; HDMI Audio Output", "USB Audio; Direct hardware (1)", "USB Audio; Direct hardware (2)" }, { "Playback/recording through the PulseAudio sound server", pch + "Direct hardware device without any conversions", pch + "Front output / input", pch + "Direct sample mixing device", "HDA Intel HDMI, HDMI 0; HDMI Audio Output", "USB Audio; Direct hardware (1)", "USB Audio; Direct hardware (2)" } },
        { "inputs: no HDMI, dsnoop not dmix", true, { "Playback/recording through the PulseAudio sound server", "PulseAudio Sound Server", "Rate Converter Plugin Using Libav/FFmpeg Library", pch + "Direct hardware device without any conversions", pch + "Direct sample snooping device" }, { "Playback/recording through the PulseAudio sound server", pch + "Direct hardware device without any conversions", pch + "Direct sample snooping device" } },
        { "the names JUCE gives the default and the sound server it opened itself", false, { "Default ALSA Output", "Pulseaudio output" }, { "Default ALSA Output" } },
        { "a name no hint accounts for is not known to be a plug-in", true, { "Pulseaudio input", "Someone's Device (3)" }, { "Someone's Device (3)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (AlsaDeviceType::openable (c.listed, kMachineWithCards, c.inputs), c.kept);
    }
}

TEST (AlsaDeviceType, APcmOpensAsADeviceWhenItIsTheDefaultOrACards)
{
    for (const auto* name : { "default", "hw:0", "hw:CARD=PCH,DEV=0", "plughw:1,0", "front:CARD=PCH,DEV=0", "iec958:CARD=PCH,DEV=0" })
        EXPECT_TRUE (AlsaDeviceType::opensAsDevice (name)) << name;
    for (const auto* name : { "", "null", "pulse", "jack", "lavrate", "speexrate", "upmix", "vdownmix", "oss", "defaults" })
        EXPECT_FALSE (AlsaDeviceType::opensAsDevice (name)) << name;
}

TEST (AlsaDeviceType, WithoutACardListsTheDefaultAlone)
{
    const FakeAlsaConfig config (FakeAlsaConfig::Default::nullDevice);

    // JUCE's own type lists the plug-ins: the configuration shows the fault.
    const std::unique_ptr<juce::AudioIODeviceType> juceAlsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    juceAlsa->scanForDevices();
    EXPECT_TRUE (juceAlsa->getDeviceNames (false).contains (FakeAlsaConfig::pluginDescriptions()[0])) << juceAlsa->getDeviceNames (false).joinIntoString (" | ");

    AlsaDeviceType type;
    EXPECT_EQ (type.getTypeName(), "ALSA");
    type.scanForDevices();
    for (const bool inputs : { false, true })
    {
        SCOPED_TRACE (inputs ? "inputs" : "outputs");
        EXPECT_EQ (type.getDeviceNames (inputs), juce::StringArray { FakeAlsaConfig::kDefaultDescription });
        EXPECT_EQ (type.getDefaultDeviceIndex (inputs), 0);
    }

    // The default opens; a plug-in saved by name does not.
    EXPECT_EQ (type.createDevice (FakeAlsaConfig::pluginDescriptions()[0], {}), nullptr);
    const std::unique_ptr<juce::AudioIODevice> device (type.createDevice (FakeAlsaConfig::kDefaultDescription, FakeAlsaConfig::kDefaultDescription));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "ALSA");
    juce::BigInteger stereo;
    stereo.setRange (0, 2, true);
    EXPECT_EQ (device->open (stereo, stereo, 48000.0, 256), "");
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), true), 0);
    device->close();
}

// A sound server's bridge starts the thread that carries a device's sound as the device opens, at
// its opener's priority: it runs real-time where the system lets it, the opener (the message
// thread) as before once the device is open, and the device stays the type's own to index.
TEST (AlsaDeviceType, ThreadsStartedAsADeviceOpensRunRealTime)
{
    if (! ThreadScheduling::realTimeGranted())
        GTEST_SKIP() << "this system grants no real-time scheduling";

    FakeAudioDevices devices;
    devices.outputNames = { "Bridge" };
    ThreadScheduling started;
    devices.duringOpen = [&started]
    {
        std::thread carrier ([&started]
                             { started = ThreadScheduling::ofThisThread(); });
        carrier.join();
    };
    AlsaDeviceType type (devices.makeType());
    type.scanForDevices();
    const std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Bridge", {}));
    ASSERT_NE (device, nullptr);

    const auto before = ThreadScheduling::ofThisThread();
    EXPECT_EQ (device->open ({}, 3, 48000.0, 256), "");
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (started.policy, SCHED_FIFO);
    EXPECT_EQ (started.priority, AudioThreadPriority::kPriority);
    const auto after = ThreadScheduling::ofThisThread();
    EXPECT_EQ (after.policy, before.policy);
    EXPECT_EQ (after.priority, before.priority);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    device->close();
    EXPECT_FALSE (device->isOpen());
}

/** A PCM that plays nowhere, from a configuration of its own: a stream to recover as JUCE's
    devices recover theirs. */
class NowherePcm
{
public:
    NowherePcm()
    {
        snd_input_t* input = nullptr;
        if (snd_config_top (&config) == 0 && snd_input_buffer_open (&input, "pcm.nowhere { type null }", -1) == 0)
        {
            snd_config_load (config, input);
            snd_input_close (input);
            snd_pcm_open_lconf (&pcm, "nowhere", SND_PCM_STREAM_PLAYBACK, 0, config);
        }
    }

    ~NowherePcm()
    {
        if (pcm != nullptr)
            snd_pcm_close (pcm);
        if (config != nullptr)
            snd_config_delete (config);
    }

    snd_pcm_t* pcm = nullptr;

private:
    snd_config_t* config = nullptr;
};

// JUCE's devices count only the underruns a write reports; one found as the device waits for room
// is recovered from at once, and ALSA's bridge to a sound server then makes a new stream, which
// the audio watchdog must know of. A device counts every such recovery since it opened.
TEST (AlsaDeviceType, ADeviceCountsTheXrunsItRecoveredFromSinceItOpened)
{
    FakeAudioDevices devices;
    devices.outputNames = { "Bridge" };
    AlsaDeviceType type (devices.makeType());
    type.scanForDevices();
    const std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Bridge", {}));
    ASSERT_NE (device, nullptr);
    NowherePcm nowhere;
    ASSERT_NE (nowhere.pcm, nullptr);

    snd_pcm_recover (nowhere.pcm, -EPIPE, 1); // before the device opened
    ASSERT_EQ (device->open ({}, 3, 48000.0, 256), "");
    EXPECT_EQ (device->getXRunCount(), 0);

    struct Case
    {
        const char* what;
        int error;
        int counted;
    };
    const Case cases[] {
        { "an underrun or an overrun", -EPIPE, 1 },
        { "a suspend", -ESTRPIPE, 1 },
        { "an interrupted wait", -EINTR, 0 },
        { "another failure", -EIO, 0 },
        { "an underrun again", -EPIPE, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = device->getXRunCount();
        snd_pcm_recover (nowhere.pcm, c.error, 1);
        EXPECT_EQ (device->getXRunCount() - before, c.counted);
    }
    device->close();
}

TEST (AlsaDeviceType, WithoutACardOrADefaultListsNothingAndOpensNothing)
{
    const FakeAlsaConfig config (FakeAlsaConfig::Default::none);
    AlsaDeviceType type;
    type.scanForDevices();
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty()) << type.getDeviceNames (false).joinIntoString (" | ");
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty()) << type.getDeviceNames (true).joinIntoString (" | ");
    EXPECT_EQ (type.createDevice ({}, {}), nullptr);
    for (const auto& plugIn : FakeAlsaConfig::pluginDescriptions())
        EXPECT_EQ (type.createDevice (plugIn, plugIn), nullptr) << plugIn;
}

TEST (AlsaDeviceType, DescriptionsThatAreNotUtf8AreListedWithTheirBadBytesReplaced)
{
    // A lead byte JUCE's own reader decodes as a zero once shortened its count of a description
    // and then copied the raw bytes past the end of the string it made (a heap overrun).
    const juce::String u (juce::CharPointer_UTF8 ("\xef\xbf\xbd")); // U+FFFD
    struct Pcm
    {
        std::string name, description;
        juce::String read;
    };
    std::vector<Pcm> pcms {
        { "latin1", "Carte son \xc0 la maison", "Carte son " + u + " la maison" },
        { "lone", "\x80" + std::string (300, 'x'), u + juce::String::repeatedString ("x", 300) },
    };
    // And a few rounds of random bytes from 0x80 to 0xff, 1 to 300 of them.
    std::mt19937 bytes (7);
    for (int round = 0; round < 8; ++round)
    {
        std::string random ((size_t) (1 + bytes() % 300), '\0');
        for (auto& b : random)
            b = (char) (0x80 + bytes() % 0x80);
        pcms.push_back ({ "random" + std::to_string (round), random, OutsideText::fromUtf8 (random.data(), random.size()) });
    }
    std::vector<FakeAlsaConfig::RawPcm> raw;
    for (const auto& pcm : pcms)
        raw.push_back ({ pcm.name, pcm.description });
    const FakeAlsaConfig config (FakeAlsaConfig::Default::nullDevice, raw);

    const auto hints = AlsaDeviceType::readHints();
    const std::unique_ptr<juce::AudioIODeviceType> juceAlsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    juceAlsa->scanForDevices();
    for (const auto& pcm : pcms)
    {
        SCOPED_TRACE (pcm.name);
        ASSERT_TRUE (pcm.read.contains (u));
        const auto hint = std::find_if (hints.begin(), hints.end(), [&] (const Hint& h)
                                        { return h.name == juce::String (pcm.name); });
        ASSERT_NE (hint, hints.end());
        EXPECT_EQ (hint->description, pcm.read);
        EXPECT_EQ (OutsideText::rawSize (hint->description), pcm.read.getNumBytesAsUTF8());
        // JUCE's type, which opens the devices, names them from the same text.
        EXPECT_TRUE (juceAlsa->getDeviceNames (false).contains (pcm.read)) << juceAlsa->getDeviceNames (false).joinIntoString (" | ");
    }

    AlsaDeviceType type;
    type.scanForDevices();
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray { FakeAlsaConfig::kDefaultDescription });
    EXPECT_EQ (type.getDeviceNames (true), juce::StringArray { FakeAlsaConfig::kDefaultDescription });
}
} // namespace
