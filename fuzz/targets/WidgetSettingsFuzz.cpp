// One widget's stored settings (a layout's Widget element, or its type's defaults in prefs.xml):
// the first byte picks the type, the rest is the element. Each widget reads it, writes it, and
// reads what it wrote.
#include "../FuzzTarget.h"
#include "../WidgetFuzzContext.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "canvas/VizWidget.h"
#include "widgets/BuiltInWidgetTypes.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto& types = builtInWidgetTypes().all();
    const auto& type = types[(size_t) data[0] % types.size()];
    // JUCE reads UTF-16 text in place as 16-bit units: the element's bytes, one past the type byte,
    // are copied to a buffer of their own, aligned as every file's bytes are when the widget reads them.
    const juce::MemoryBlock text (data + 1, size - 1);
    const auto element = SafeXml::parse (RegularFile::textOf (text.getData(), text.getSize()));
    if (element == nullptr)
        return 0;

    auto widget = builtInWidgetTypes().make (type.id, WidgetFuzzContext::get());
    if (widget == nullptr)
        return 0;

    widget->setSize (400, 300);
    widget->readSettings (*element);
    juce::XmlElement written ("Widget");
    widget->writeSettings (written);
    widget->readSettings (written);
    return 0;
}
