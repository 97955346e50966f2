#include "uisettings/UiSettingsRows.h"

#include "engine/settings/Settings.h"
#include "engine/settings/SettingsTable.h"

#include <gtest/gtest.h>

#include <algorithm>

// This program registers the rows in its main, as the application does in its entry point: from
// then on the table both files walk holds each of them once, and the writers write them.
TEST (UiSettingsRows, RegisteredRowsAreInTheTableOnceAndWritten)
{
    const auto tableKeys = []
    {
        juce::StringArray keys;
        for (const auto& row : SettingsTable::rows())
            keys.add (row.key);
        return keys;
    };
    const auto registered = tableKeys();

    Settings settings;
    juce::XmlElement prefs ("prefs"), session ("state");
    SettingsTable::writePrefs (settings, prefs);
    SettingsTable::writeSession (SessionSettings { settings }, session);

    int carriedRows = 0;
    for (const auto& place : UiSettingsRows::carried().places)
    {
        for (const auto& row : place.rows)
        {
            SCOPED_TRACE (row.key);
            ++carriedRows;
            EXPECT_EQ (std::count (registered.begin(), registered.end(), row.key), 1);
            EXPECT_EQ (prefs.hasAttribute (row.key), row.inPrefs());
            EXPECT_EQ (session.hasAttribute (row.key), row.inSession());
        }
    }
    EXPECT_GT (carriedRows, 0);

    UiSettingsRows::registerOnce();
    EXPECT_EQ (tableKeys(), registered) << "a later call changes nothing";
}
