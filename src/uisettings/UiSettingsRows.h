#pragma once

#include "engine/settings/SettingsTable.h"

/** Where the session and prefs.xml keep the UI settings: their rows, each group at its fixed place
    among the engine's, and the widget defaults, chord definitions and gradients prefs.xml holds
    as elements. [[ message_thread ]] */
namespace UiSettingsRows
{
/** What the settings table carries for UiSettings; UiSettings registers it once per program. */
SettingsTable::Carried carried();
} // namespace UiSettingsRows
