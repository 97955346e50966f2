#pragma once

#include <juce_core/juce_core.h>

class AudioPluginAudioProcessor;

/** The lesson partner's notes, which the audio thread plays into the instrument. Handed out by
    the processor, which outlives it.
*/
class LessonService
{
public:
    explicit LessonService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonService)
};
