/*
 * Checks how stored look settings reach the context that painters read. Editing the preferences
 * changes nothing on screen until applyStored copies them over, whereas setInterface hands the
 * layout's font and scale to the context at once. The two paths meet in the same context, so
 * applying a stored look must not overwrite what the layout set.
 */
#include "window/layout/LookController.h"
#include "WindowTestSupport.h"
#include "engine/PluginProcessor.h"
#include "uisettings/UiSettings.h"

namespace
{
class LookControllerTest : public WindowTest
{
protected:
    // A fixture member, so the preferences outlive the controller that each test creates from
    // them.
    AudioPluginAudioProcessor processor;
};
} // namespace

TEST_F (LookControllerTest, TheStoredLookReachesTheContextOnlyWhenApplied)
{
    LookController look (processor.prefs());
    // A reference into the live preferences. Later writes through it change the stored values, but
    // not the context.
    auto& stored = UiSettings::of (processor.prefs().edit());
    stored.look.frameRate = FramePacing::fixed60;
    stored.chords.noteNames = (NoteNameStyle) 2;
    stored.chords.holdLastChord = true;

    EXPECT_EQ (look.context().framePace(), LookContext::FramePace::measured) << "nothing before it is asked";

    EXPECT_TRUE (look.applyStored());
    EXPECT_EQ (look.context().framePace(), LookContext::FramePace::fixedStep);
    EXPECT_EQ (look.context().chordDisplay().noteNameStyle, 2);
    EXPECT_TRUE (look.context().chordDisplay().hold.holdLastChord);

    // Written through the same reference after the first apply. The second apply has to replace
    // the earlier pace, not only fill in an unset one.
    stored.look.frameRate = FramePacing::displayRefresh;
    look.applyStored();
    EXPECT_EQ (look.context().framePace(), LookContext::FramePace::measured) << "applied again after a layout";
}

// Everything painters read of the look comes from the context: no process-wide copy is kept.
TEST_F (LookControllerTest, TheStoredThemeEffectsFontAndGradientsReachTheContext)
{
    LookController look (processor.prefs());
    auto& stored = UiSettings::of (processor.prefs().edit());
    stored.look.themeMode = ThemeMode::light;
    stored.look.accentColour = 0xFF3DDC8A;
    stored.look.glowEnabled = false;
    // Above 1 on purpose: the amount must arrive as it is, without being limited to 1.
    stored.look.glowAmount = 1.5f;
    stored.look.gpuEffects = false;
    stored.look.particles = false;
    stored.look.particleStyle = ParticleStyle::beam;
    stored.look.globalFont = "DejaVu Sans";
    stored.look.gradients = { { "u1", "Mine", { { 0.0f, 0xFF112233 }, { 1.0f, 0xFF445566 } } } };
    look.applyStored();

    const auto& context = look.context();
    EXPECT_EQ (context.theme().mode, Theme::Mode::light);
    EXPECT_EQ (context.theme().accent, 0xFF3DDC8Au);
    EXPECT_FALSE (context.values().glowEnabled);
    EXPECT_FLOAT_EQ (context.values().glowAmount, 1.5f);
    EXPECT_FALSE (context.values().gpuEffects);
    EXPECT_FALSE (context.values().particles);
    // The context holds the style as a plain int, so the enum is cast for the comparison.
    EXPECT_EQ (context.values().particleStyle, (int) ParticleStyle::beam);
    EXPECT_EQ (context.values().interfaceFamily, "DejaVu Sans");
    // Stops the test here if the list is empty, since the next line reads its first entry.
    ASSERT_EQ (context.values().gradients.size(), 1u);
    EXPECT_EQ (context.values().gradients[0].id, "u1");
}

TEST_F (LookControllerTest, TheInterfaceValuesAreKeptAndHandedToTheContext)
{
    LookController look (processor.prefs());
    EXPECT_EQ (look.uiSize(), 1);
    EXPECT_FLOAT_EQ (look.uiScale(), 1.0f);

    // The scale is passed in next to the size and is not worked out here, so the caller has to
    // keep the pair consistent.
    look.setInterface ("IBM Plex Mono", 2, 1.1f);
    EXPECT_EQ (look.noteFont(), "IBM Plex Mono");
    EXPECT_EQ (look.uiSize(), 2);
    EXPECT_FLOAT_EQ (look.uiScale(), 1.1f);
    EXPECT_EQ (look.context().values().widgetFamily, "IBM Plex Mono");
    EXPECT_FLOAT_EQ (look.context().values().uiScale, 1.1f);

    // The interface font comes from the stored look, but the widget font belongs to the layout and
    // has to survive this call.
    look.applyStored();
    EXPECT_EQ (look.context().values().widgetFamily, "IBM Plex Mono") << "a stored look leaves the layout's font";
}
