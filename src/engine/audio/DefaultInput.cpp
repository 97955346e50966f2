/*
 * Picks one input name from the driver's device list.
 */
#include "engine/audio/DefaultInput.h"

namespace DefaultInput
{
juce::String of (juce::AudioIODeviceType& type)
{
    const auto names = type.getDeviceNames (true);
    if (type.getTypeName() == "JACK" && names.contains ("system"))
        return "system";

    const int index = type.getDefaultDeviceIndex (true);
    // An index of -1 falls to names[0], which is an empty string when the list is empty.
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : names[0];
}
} // namespace DefaultInput
