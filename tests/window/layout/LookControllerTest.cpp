#include "window/layout/LookController.h"
#include "WindowTestSupport.h"
#include "engine/PluginProcessor.h"
#include "look/HarmoFonts.h"
#include "uisettings/UiSettings.h"

namespace
{
class LookControllerTest : public WindowTest
{
protected:
    void TearDown() override { HarmoFonts::setWidgetFamily ({}); }

    AudioPluginAudioProcessor processor;
};
} // namespace

TEST_F (LookControllerTest, TheStoredLookReachesTheContextOnlyWhenApplied)
{
    LookController look (processor.prefs());
    auto& stored = UiSettings::of (processor.prefs().edit());
    stored.look.frameRate = FramePacing::fixed60;
    stored.chords.noteNames = (NoteNameStyle) 2;
    stored.chords.holdLastChord = true;

    EXPECT_EQ (look.context().framePace(), LookContext::FramePace::measured) << "nothing before it is asked";

    EXPECT_TRUE (look.applyStored());
    EXPECT_EQ (look.context().framePace(), LookContext::FramePace::fixedStep);
    EXPECT_EQ (look.context().chordDisplay().noteNameStyle, 2);
    EXPECT_TRUE (look.context().chordDisplay().hold.holdLastChord);

    stored.look.frameRate = FramePacing::displayRefresh;
    look.reapply();
    EXPECT_EQ (look.context().framePace(), LookContext::FramePace::measured) << "applied again after a layout";
}

TEST_F (LookControllerTest, TheInterfaceValuesAreKeptAndTheirFontPutInForceOnReapply)
{
    LookController look (processor.prefs());
    EXPECT_EQ (look.uiSize(), 1);
    EXPECT_FLOAT_EQ (look.uiScale(), 1.0f);

    look.setInterface ("IBM Plex Mono", 2, 1.1f);
    EXPECT_EQ (look.noteFont(), "IBM Plex Mono");
    EXPECT_EQ (look.uiSize(), 2);
    EXPECT_FLOAT_EQ (look.uiScale(), 1.1f);
    EXPECT_NE (HarmoFonts::widgetFamily(), "IBM Plex Mono") << "not before reapply";

    look.reapply();
    EXPECT_EQ (HarmoFonts::widgetFamily(), "IBM Plex Mono");
}
