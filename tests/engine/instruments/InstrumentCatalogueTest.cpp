/*
 * Checks which instruments the catalogue offers for a given pair of bundle and user folders, and
 * where the user folder lies. The first test adds files step by step and lists again after each
 * step, so its expectations depend on that order.
 */
#include "engine/instruments/InstrumentCatalogue.h"

#include "support/FixturePack.h"

#include <gtest/gtest.h>

TEST (InstrumentCatalogue, ListsTheSynthThenPacksFoundBundleFirst)
{
    const auto bundle = TestPaths::freshFolder ("catalogue-bundle");
    const auto user = TestPaths::freshFolder ("catalogue-user");
    const auto place = [] (const juce::File& folder, const char* path)
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        // The sample x.wav is never written, so a pack must be listed without its samples being
        // there.
        file.replaceWithText ("<region> sample=x.wav");
        return file;
    };

    auto list = InstrumentCatalogue::available (bundle, user);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "synth");
    EXPECT_EQ (list[0].name, "Synth");
    // The synth has no file behind it; PackPlayer tells it from the packs by this.
    EXPECT_EQ (list[0].file, juce::File());

    const auto pianetUser = place (user, "E-Pianos/Pianet T/Pianet T.sfz"); // only in the user folder
    const auto cp80Bundle = place (bundle, "E-Pianos/CP80/CP80.sfz");       // in both: the bundle wins
    place (user, "E-Pianos/CP80/CP80.sfz");
    bundle.getChildFile ("E-Pianos/Wurlitzer EP200/Wurlitzer EP200.sfz").createDirectory(); // a folder is no pack
    place (bundle, "E-Pianos/Other/Other.sfz");                                             // not a built-in pack

    list = InstrumentCatalogue::available (bundle, user);
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[1].id, "cp80");
    EXPECT_EQ (list[1].name, "CP80 El. Grand");
    EXPECT_EQ (list[1].file, cp80Bundle);
    EXPECT_EQ (list[2].id, "pianet");
    EXPECT_EQ (list[2].name, "Pianet T");
    EXPECT_EQ (list[2].file, pianetUser);

    // The bundle still has a folder at this path, so the search must go on to the user folder.
    place (user, "E-Pianos/Wurlitzer EP200/Wurlitzer EP200.sfz");
    list = InstrumentCatalogue::available (bundle, user);
    ASSERT_EQ (list.size(), 4u);
    // The Wurlitzer comes between CP80 and Pianet, so the order is neither alphabetical nor bundle
    // before user.
    EXPECT_EQ (list[2].id, "wurlitzer");
    EXPECT_EQ (list[2].name, "Wurlitzer EP200");
}

TEST (InstrumentCatalogue, UserFolderLivesInTheApplicationData)
{
    const auto folder = InstrumentCatalogue::userFolder();
    // Nothing here creates the folder, so it must exist once userFolder returns.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "Instruments");
    EXPECT_TRUE (folder.isAChildOf (TestPaths::homeFolder()));
}
