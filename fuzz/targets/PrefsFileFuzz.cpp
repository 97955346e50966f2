// prefs.xml as read at start: the engine's rows and the window's (accent and saved gradients,
// widget defaults, chord definitions), every number through the guarded reader. What one read
// keeps is written back and must read to the same text: a saved file keeps its form.
#include "../FuzzTarget.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "engine/settings/PrefsElement.h"
#include "uisettings/UiSettingsRows.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const bool registered = []
    {
        UiSettingsRows::registerOnce();
        return true;
    }();
    juce::ignoreUnused (registered);

    const auto xml = SafeXml::parse (RegularFile::textOf (data, size));
    if (xml == nullptr)
        return 0;

    Settings first;
    PrefsElement::read (*xml, first);
    const auto written = PrefsElement::write (first)->toString();

    Settings second;
    PrefsElement::read (*PrefsElement::write (first), second);
    if (PrefsElement::write (second)->toString() != written)
        std::abort();

    return 0;
}
