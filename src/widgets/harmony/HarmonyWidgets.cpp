/*
 * Compares the type id with one literal after another and hands the caller's MIDI ports to the
 * matching widget's constructor, so a new harmony widget needs its own branch here before the null
 * return.
 */
#include "widgets/harmony/HarmonyWidgets.h"

#include "widgets/harmony/ChromaticStripWidget.h"
#include "widgets/harmony/CircleOfFifthsWidget.h"
#include "widgets/harmony/KeyBadgeWidget.h"
#include "widgets/harmony/NotePillsWidget.h"

std::unique_ptr<VizWidget> makeHarmonyWidget (const juce::String& type, MidiPorts& ports)
{
    if (type == "circleOfFifths")
        return std::make_unique<CircleOfFifthsWidget> (ports);
    if (type == "notePills")
        return std::make_unique<NotePillsWidget> (ports);
    if (type == "chromaticStrip")
        return std::make_unique<ChromaticStripWidget> (ports);
    if (type == "keyBadge")
        return std::make_unique<KeyBadgeWidget> (ports);
    return nullptr;
}
