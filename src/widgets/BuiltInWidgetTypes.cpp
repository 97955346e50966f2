/*
 * Builds the registry of widget types from the list each widget class contributes to through its
 * widgetType(). The first call to builtInWidgetTypes() fills it; later calls return the same
 * object, read-only.
 */
#include "widgets/BuiltInWidgetTypes.h"

#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"
#include "widgets/camera/CameraWidget.h"
#include "widgets/harmony/ChordNameWidget.h"
#include "widgets/harmony/ChromaticStripWidget.h"
#include "widgets/harmony/CircleOfFifthsWidget.h"
#include "widgets/harmony/KeyBadgeWidget.h"
#include "widgets/harmony/NotePillsWidget.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "widgets/timeline/BeatBarWidget.h"
#include "widgets/timeline/MetronomeStripWidget.h"
#include "widgets/timeline/MusicStaffWidget.h"
#include "widgets/timeline/PadGridWidget.h"
#include "widgets/timeline/PianoRollWidget.h"

namespace
{

// The array's order becomes the catalogue order, so a new type goes where it should appear, not
// simply at the end.
void addEveryType (WidgetTypeRegistry& types)
{
    const WidgetType all[] {
        KeyboardWidget::widgetType(),
        PianoRollWidget::widgetType(),
        ChordNameWidget::widgetType(),
        CircleOfFifthsWidget::widgetType(),
        NotePillsWidget::widgetType(),
        ChromaticStripWidget::widgetType(),
        KeyBadgeWidget::widgetType(),
        MusicStaffWidget::widgetType(),
        PadGridWidget::widgetType(),
        MetronomeStripWidget::widgetType(),
        BeatBarWidget::widgetType(),
        SpectrumWidget::widgetType(),
        SpectrogramWidget::widgetType(),
        OscilloscopeWidget::widgetType(),
        WaveformWidget::widgetType(),
        VuMeterWidget::widgetType(),
        LoudnessWidget::widgetType(),
        StereometerWidget::widgetType(),
        CameraWidget::widgetType(),
    };

    for (const auto& type : all)
    {
        // The call stays outside the assertion because jassert does not evaluate its expression in
        // a normal release build, where the registry would then stay empty. There the result goes
        // unread, hence maybe_unused.
        [[maybe_unused]] const bool added = types.add (type);
        jassert (added); // a duplicate id or impossible sizes: a programming error
    }
}
} // namespace

const WidgetTypeRegistry& builtInWidgetTypes()
{
    // The registry is filled before the static is set, so no caller sees it half made, and
    // references to it stay valid until the program's statics are destroyed.
    static const auto types = []
    {
        auto made = std::make_unique<WidgetTypeRegistry>();
        addEveryType (*made);
        return made;
    }();
    return *types;
}
