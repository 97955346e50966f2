#include "platform/DisplayRate.h"

#include <cmath>

namespace DisplayRate
{
bool isUsable (std::optional<double> rate)
{
    return rate.has_value() && std::isfinite (*rate) && *rate > 0.0;
}

int nameUnknownRates (juce::Displays& displays, double hz)
{
    int changed = 0;
    for (auto& display : displays.displays)
    {
        if (! isUsable (display.verticalFrequencyHz))
        {
            display.verticalFrequencyHz = hz;
            ++changed;
        }
    }
    return changed;
}

int nameUnknownRates (double hz)
{
    // The desktop hands its display list out read-only, but owns it as a plain object; the rates
    // are the only field written, and only where JUCE found none.
    return nameUnknownRates (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()), hz);
}
} // namespace DisplayRate
