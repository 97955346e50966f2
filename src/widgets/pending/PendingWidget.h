#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"

#include <memory>

/** Stands on the canvas for a registered type whose widget this build does not have yet: draws the
    type's title and hands back, when the layout is written, every setting it was given, so a layout
    saved meanwhile loses nothing. [[ message_thread ]]
*/
class PendingWidget final : public VizWidget
{
public:
    PendingWidget (const juce::String& typeId, const juce::String& title);

    /** `type` with a factory making its stand-in: how a type not built yet registers. */
    static WidgetType standIn (WidgetType type);

    const juce::String type;

    void readSettings (const juce::XmlElement& element) override;
    /** Adds what was read and the canvas has not written itself; the live values win. */
    void writeSettings (juce::XmlElement& element) const override;
    bool usesGlow() const override { return false; }
    bool usesAccent() const override { return false; }

    void paint (juce::Graphics& g) override;

private:
    const juce::String title;
    std::unique_ptr<juce::XmlElement> stored;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingWidget)
};
