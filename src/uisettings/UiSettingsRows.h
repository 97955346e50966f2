#pragma once

#include "engine/settings/SettingsTable.h"

/** Where the session and prefs.xml keep the UI settings: their rows, each group at its fixed place
    among the engine's, and the widget defaults, chord definitions and gradients prefs.xml holds
    as elements. [[ message_thread ]] */
namespace UiSettingsRows
{
/** What the settings table carries for UiSettings. */
SettingsTable::Carried carried();

/** Gives the settings table these rows; later calls do nothing. Each program that reads or
    writes the UI settings calls it before it makes its first processor, which already loads
    prefs.xml: settings read or written before it lack the rows. */
void registerOnce();
} // namespace UiSettingsRows
