/*
 * Checks that the seven fixture bundles each hold a Contents/x86_64-linux folder; a missing one is
 * named by path and the rest are still checked.
 */
#include "engine/plugins/FixturePaths.h"

#include <gtest/gtest.h>

TEST (TestSynthFixture, BundlesAreLaidOut)
{
    for (const auto& bundle : { FixturePaths::testSynth(), FixturePaths::testSynthMono(), FixturePaths::testSynthCrash(), FixturePaths::testSynthHang(), FixturePaths::testSynthScanCrash(), FixturePaths::testSynthScanHang(), FixturePaths::testSynthEmpty() })
        EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").isDirectory()) << bundle.getFullPathName();
}
