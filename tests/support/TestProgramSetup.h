#pragma once

/** What a test program sets up before its tests run, after the temporary home and before JUCE.
    Each test executable links one definition: the empty one, or the one that registers the UI
    settings' rows for the programs that read or write them (a test suite's UI_SETTINGS option).
*/
namespace TestProgramSetup
{
void beforeTests();
} // namespace TestProgramSetup
