/*
 * Puts the stored look and behaviour in force in two places: the window's look context first, then
 * the process-wide copies. The copies are mostly taken from the context and not from the
 * preferences, so they receive values already limited or resolved, and the order of the two halves
 * matters. Being process-wide, they are shared by every window in the process.
 */
#include "window/layout/ProcessWideSettings.h"

#include "engine/midi/MidiTracks.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/HarmoFonts.h"
#include "look/HarmoTheme.h"
#include "look/LookContext.h"
#include "look/fx/GpuFx.h"
#include "look/fx/Particles.h"
#include "look/paint/GradientLibrary.h"
#include "uisettings/UiSettings.h"

bool applyProcessWideSettings (const PrefsService& prefs, LookContext& look)
{
    const auto& s = prefs.values();
    const auto& ui = UiSettings::of (s);

    if (const auto& tracks = MidiTracks::all(); ! tracks.empty())
        tracks.front()->setStyle (s.lesson.studentTrackAccent);

    const auto mode = ui.look.themeMode == ThemeMode::light ? Theme::Mode::light : Theme::Mode::dark;
    look.setTheme (Theme::make (mode, AccentPaint::fromString (ui.look.accentPaint, AccentPaint { ui.look.accentColour, {} })));

    auto& values = look.values();
    values.gradients = ui.look.gradients;
    values.glowEnabled = ui.look.glowEnabled;
    values.glowAmount = ui.look.glowAmount;
    values.gpuEffects = ui.look.gpuEffects;
    // Limited here once; the limited number is also what Fx::particleStyle receives below.
    values.particleStyle = juce::jlimit (0, Fx::kParticleStyles - 1, (int) ui.look.particleStyle);
    if (ui.look.globalFont.isNotEmpty())
        values.interfaceFamily = ui.look.globalFont;

    look.setFramePace (ui.look.frameRate == FramePacing::fixed60 ? LookContext::FramePace::fixedStep : LookContext::FramePace::measured);

    // Painters not yet handed the context read these copies.
    GradientLibrary::set (ui.look.gradients);
    // Reads the theme back from the context, so it must follow setTheme or the copy would hold the
    // previous theme.
    HarmoTheme::applyTheme (look.theme().mode, look.theme().accentPaint);
    HarmoTheme::glowEnabled = values.glowEnabled;
    HarmoTheme::glowAmount = values.glowAmount;
    GpuFx::setUserWants (values.gpuEffects);
    Fx::particleStyle = values.particleStyle;
    // Tests the context's family, not the stored one: with an empty setting, a family already in
    // the context is still passed on.
    if (values.interfaceFamily.isNotEmpty())
        HarmoFonts::setInterfaceFamily (values.interfaceFamily);

    look.setNoteNameStyle ((int) ui.chords.noteNames);
    look.setHoldOptions ({ .holdLastChord = ui.chords.holdLastChord,
                           .labelOnly = ui.chords.holdLabelOnly,
                           .fadeHeld = ui.chords.holdFadeHeld,
                           .keepBassNote = ui.chords.keepBassNote });
    look.setChordDefinitions (ui.chords.chordDefinitions); // a new snapshot: the music feed rebuilds

    return true;
}
