#include "support/TestProgramSetup.h"

#include "uisettings/UiSettingsRows.h"

// As the application does before it makes its processor: every test here may make one, and its
// prefs.xml and session carry the UI settings.
void TestProgramSetup::beforeTests()
{
    UiSettingsRows::registerOnce();
}
