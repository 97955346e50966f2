#pragma once

#include "base/OutsideText.h"

/** Device names come from drivers and may hold bytes that are not UTF-8. */
namespace DeviceNames
{
/** The name as drawn: such bytes become replacement marks and no text walk runs past its end.
    Code that matches a device keeps the stored name and never reads this back. */
inline juce::String shown (const juce::String& stored)
{
    return OutsideText::fromUtf8 (stored.toRawUTF8(), OutsideText::rawSize (stored));
}
} // namespace DeviceNames
