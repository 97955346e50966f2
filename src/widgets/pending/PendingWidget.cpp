/*
 * Draws a titled placeholder box and carries its settings from one load to the next save.
 * standIn() swaps a type's factory for one making this widget; readSettings() keeps a deep copy of
 * the element, which writeSettings() merges into the output.
 */
#include "widgets/pending/PendingWidget.h"

#include "canvas/CarriedXml.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"

PendingWidget::PendingWidget (const juce::String& typeId, const juce::String& typeTitle)
    : type (typeId)
    , title (typeTitle)
{
    setInterceptsMouseClicks (false, false);
}

WidgetType PendingWidget::standIn (WidgetType type)
{
    // The id and title are copied into the factory, which can outlive the `type` argument.
    type.make = [id = type.id, title = type.title] (const WidgetContext&)
    { return std::make_unique<PendingWidget> (id, title); };
    return type;
}

void PendingWidget::readSettings (const juce::XmlElement& element)
{
    stored = std::make_unique<juce::XmlElement> (element);
}

void PendingWidget::writeSettings (juce::XmlElement& element) const
{
    // Null until something was read; there is then nothing to hand back.
    if (stored != nullptr)
        CarriedXml::addMissing (*stored, element);
}

void PendingWidget::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const auto box = getLocalBounds().toFloat().reduced (6.0f);
    g.setColour (juce::Colour (theme.bgSurface));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (juce::Colour (theme.border));
    g.drawRoundedRectangle (box, 8.0f, 1.0f);

    g.setColour (juce::Colour (theme.textTertiary));
    g.setFont (LookContext::of (*this).uiFont (14.0f, 500));
    g.drawText (title, box.toNearestInt(), juce::Justification::centred, true);
}
