#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

/** An ALSA configuration of the test's own in place of the system's (ALSA_CONFIG_PATH), as on
    a machine without a sound card: no card, the plug-in PCMs a desktop system describes, a
    "null" PCM, and optionally "default" as a null device (it opens, discards what it plays and
    captures silence). Further PCMs may carry descriptions of any bytes, as a user's own
    configuration may (one written in Latin-1). Set before the process first asks ALSA anything;
    each test runs in a process of its own. */
class FakeAlsaConfig
{
public:
    enum class Default
    {
        none,
        nullDevice
    };

    static constexpr const char* kDefaultDescription = "Default Audio Device";

    /** The descriptions of the plug-ins it defines, as ALSA's own configuration gives them. */
    static juce::StringArray pluginDescriptions()
    {
        return { "Rate Converter Plugin Using Libav/FFmpeg Library",
                 "Plugin using Speex DSP (resample, agc, denoise, echo, dereverb)",
                 "Plugin for channel upmix (4,6,8)",
                 "PulseAudio Sound Server",
                 "JACK Audio Connection Kit" };
    }

    /** A null PCM under a name of its own, described by these bytes as they stand. */
    struct RawPcm
    {
        std::string name, description;
    };

    explicit FakeAlsaConfig (Default withDefault, const std::vector<RawPcm>& rawPcms = {})
    {
        // Each PCM is a null device under the plug-in's name and words: what the lists show is
        // the point, and a null device needs nothing installed.
        const juce::StringArray names { "lavrate", "speex", "upmix", "pulse", "jack" };
        std::string text;
        if (withDefault == Default::nullDevice)
            text += entry ("!default", kDefaultDescription);
        text += entry ("null", "Discard all samples (playback) or generate zero samples (capture)");
        for (int i = 0; i < names.size(); ++i)
            text += entry (names[i].toStdString(), pluginDescriptions()[i].toStdString());
        for (const auto& pcm : rawPcms)
            text += entry (pcm.name, pcm.description);

        file.getFile().replaceWithData (text.data(), text.size());
        const char* previous = std::getenv ("ALSA_CONFIG_PATH");
        hadPrevious = previous != nullptr;
        if (hadPrevious)
            saved = previous;
        ::setenv ("ALSA_CONFIG_PATH", file.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~FakeAlsaConfig()
    {
        if (hadPrevious)
            ::setenv ("ALSA_CONFIG_PATH", saved.toRawUTF8(), 1);
        else
            ::unsetenv ("ALSA_CONFIG_PATH");
    }

private:
    static std::string entry (const std::string& name, const std::string& description)
    {
        return "pcm." + name + " { type null hint { show on description \"" + description + "\" } }\n";
    }

    juce::TemporaryFile file { ".conf" };
    juce::String saved;
    bool hadPrevious = false;

    JUCE_DECLARE_NON_COPYABLE (FakeAlsaConfig)
};
