#pragma once

#include "canvas/CarriedXml.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/LookContext.h"

#include <memory>

/** A widget that draws only its type's title and hands back, when the layout is written, every
    setting it was given: how a type stood on the canvas before its widget was built. Tests use it to
    write layouts as they were saved then, and to load layouts without the real widgets.
*/
class PendingWidget final : public VizWidget
{
public:
    PendingWidget (const juce::String& typeId, const juce::String& typeTitle)
        : type (typeId)
        , title (typeTitle)
    {
        setInterceptsMouseClicks (false, false);
    }

    /** `type` with a factory making its stand-in. */
    static WidgetType standIn (WidgetType type)
    {
        type.make = [id = type.id, title = type.title] (const WidgetContext&)
        { return std::make_unique<PendingWidget> (id, title); };
        return type;
    }

    const juce::String type;

    void readSettings (const juce::XmlElement& element) override { stored = std::make_unique<juce::XmlElement> (element); }

    /** Adds what was read and the canvas has not written itself; the live values win. */
    void writeSettings (juce::XmlElement& element) const override
    {
        if (stored != nullptr)
            CarriedXml::addMissing (*stored, element);
    }

    bool usesGlow() const override { return false; }
    bool usesAccent() const override { return false; }

    void paint (juce::Graphics& g) override
    {
        const auto& look = LookContext::of (*this);
        const auto box = getLocalBounds().toFloat().reduced (6.0f);
        g.setColour (juce::Colour (look.theme().bgSurface));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (juce::Colour (look.theme().border));
        g.drawRoundedRectangle (box, 8.0f, 1.0f);
        g.setColour (juce::Colour (look.theme().textTertiary));
        g.setFont (look.uiFont (14.0f, 500));
        g.drawText (title, box.toNearestInt(), juce::Justification::centred, true);
    }

private:
    const juce::String title;
    std::unique_ptr<juce::XmlElement> stored;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingWidget)
};
