/*
 * Builds, on first use, the shared registry with two widget types, both made as TestWidgets; the
 * static keeps it alive, so the returned reference stays valid between tests.
 */
#include "CanvasTestSupport.h"

const WidgetTypeRegistry& testTypes()
{
    static const auto types = []
    {
        auto made = std::make_unique<WidgetTypeRegistry>();
        auto make = [] (const WidgetContext&) -> std::unique_ptr<VizWidget>
        { return std::make_unique<TestWidget>(); };
        made->add ({ "keyboard", "Keyboard", "Keyboard", WidgetCategory::notesAndTheory, 0, 12, 1, 4, 1, make });
        made->add ({ "chordName", "Chord Name", "Chord Name", WidgetCategory::notesAndTheory, 1, 4, 2, 2, 1, make });
        return made;
    }();
    return *types;
}
