#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "widgets/timeline/MetronomeBar.h"

/** A metronome bar on the canvas, so tempo, meter, Tap and the run switch can be edited there.
    The bar takes the widget's font family, inset by a twelfth of the height. [[ message_thread ]]
*/
class MetronomeStripWidget : public VizWidget
{
public:
    static WidgetType widgetType();

    explicit MetronomeStripWidget (Metronome& metronome);
    ~MetronomeStripWidget() override;

    MetronomeBar& metronomeBar() noexcept { return bar; }

    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    void fontFamilyChanged() override;
    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    MetronomeBar bar;
    std::unique_ptr<juce::XmlElement> carried; // the element last read, kept whole

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeStripWidget)
};
