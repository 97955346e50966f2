// A layout file as a user keeps or shares it: the guarded parse, then the canvas with every real
// widget type reads it (grid, frames, styles, each widget's own settings) and writes it back.
#include "../FuzzTarget.h"
#include "../WidgetFuzzContext.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetCanvas.h"
#include "widgets/BuiltInWidgetTypes.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& context = WidgetFuzzContext::get();
    static auto* canvas = new WidgetCanvas ([&context] (const juce::String& type)
                                            { return builtInWidgetTypes().make (type, context); },
                                            builtInWidgetTypes());

    if (const auto layout = SafeXml::parse (RegularFile::textOf (data, size)))
    {
        canvas->setSize (1200, 800);
        canvas->applyLayoutXml (*layout, true);
        juce::ignoreUnused (canvas->buildLayoutXml (true));
    }

    return 0;
}
