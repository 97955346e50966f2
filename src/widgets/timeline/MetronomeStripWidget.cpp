/*
 * Puts one metronome bar on the canvas: the type entry builds the widget on the metronome found
 * for the context, and the widget hands its font family and its inset size to the bar. Settings
 * read from a layout are held as a copy and merged back on writing.
 */
#include "widgets/timeline/MetronomeStripWidget.h"

#include "canvas/CarriedXml.h"
#include "widgets/timeline/IdleMetronome.h"

WidgetType MetronomeStripWidget::widgetType()
{
    return { .id = "metronome",
             .title = "Metronome",
             .caption = "Metronome",
             .category = WidgetCategory::rhythmAndTiming,
             .paletteOrder = 0,
             .defaultW = 5,
             .defaultH = 1,
             .minW = 1,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<MetronomeStripWidget> (metronomeOf (context)); } };
}

MetronomeStripWidget::MetronomeStripWidget (Metronome& metronome)
    : bar (metronome)
{
    // The flag still being false here gets past the early return, even when both families are
    // empty.
    fontFamilyChanged();
    addAndMakeVisible (bar);
}

MetronomeStripWidget::~MetronomeStripWidget() = default;

void MetronomeStripWidget::writeSettings (juce::XmlElement& element) const
{
    // The strip has no settings of its own; what a layout gave it goes back as it came.
    if (carried != nullptr)
        CarriedXml::addMissing (*carried, element);
}

void MetronomeStripWidget::readSettings (const juce::XmlElement& element)
{
    // A deep copy, since the caller's element need not outlive this call.
    carried = std::make_unique<juce::XmlElement> (element);
}

void MetronomeStripWidget::fontFamilyChanged()
{
    // The strip sets its text in the widget fonts, never the interface's.
    if (bar.fontFamily == fontFamily && bar.useWidgetFonts)
        return;
    bar.fontFamily = fontFamily;
    bar.useWidgetFonts = true;
    bar.resized();
    bar.repaint();
}

void MetronomeStripWidget::resized()
{
    // Height 60 gives a margin of 5; under 36 it stays 2. The clamps below stop a tiny widget from
    // giving the bar a negative size.
    const int m = juce::jmax (getHeight() / 12, 2);
    bar.setBounds (m, m, juce::jmax (getWidth() - 2 * m, 0), juce::jmax (getHeight() - 2 * m, 0));
}
