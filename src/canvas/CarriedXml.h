#pragma once

#include <juce_core/juce_core.h>

/** Settings a layout holds that nothing reads yet, carried from a layout loaded into
    the next one it writes. */
namespace CarriedXml
{
/** Adds to `to` each attribute of `from` that `to` lacks, and each child of `from` whose tag
    `to` had no child of before the call; what `to` holds already wins. */
void addMissing (const juce::XmlElement& from, juce::XmlElement& to);
} // namespace CarriedXml
