#include "window/layout/LookController.h"

#include "look/HarmoFonts.h"
#include "window/layout/ProcessWideSettings.h"

LookController::LookController (PrefsService& prefsService)
    : prefs (prefsService)
{
}

bool LookController::applyStored()
{
    return applyProcessWideSettings (prefs, look);
}

void LookController::reapply()
{
    applyStored();
    HarmoFonts::setWidgetFamily (font);
}

void LookController::setInterface (const juce::String& noteFont, int uiSize, float uiScale)
{
    font = noteFont;
    size = uiSize;
    scale = uiScale;
    look.values().widgetFamily = noteFont;
    look.values().uiScale = uiScale;
}
