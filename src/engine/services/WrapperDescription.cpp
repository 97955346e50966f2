/*
 * Maps JUCE's wrapper type to a short fixed label with a single switch and no state.
 */
#include "engine/services/WrapperDescription.h"

juce::String wrapperDescription (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_Undefined:
            return "Undefined";
        case juce::AudioProcessor::wrapperType_VST:
            return "VST";
        case juce::AudioProcessor::wrapperType_VST3:
            return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:
            return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
            return "AUv3";
        case juce::AudioProcessor::wrapperType_AAX:
            return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:
            return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity:
            return "Unity";
        case juce::AudioProcessor::wrapperType_LV2:
            return "LV2";
        // A type without a case gives empty text, not "Undefined". This default also quiets the
        // usual compiler warning about unhandled enum values, so a new wrapper type has to be
        // added by hand.
        default:
            return {};
    }
}
