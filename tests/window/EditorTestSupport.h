#pragma once

#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/TonariumLog.h"

/** Fixture of the main-window tests: the log open before any test captures it (a processor
    opening it later would replace the capture) and an empty application folder per test. */
class EditorTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        TonariumLog::initialise();
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }

    void TearDown() override { AppPaths::appDataFolder().deleteRecursively(); }
};
