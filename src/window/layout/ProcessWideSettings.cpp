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

    GradientLibrary::set (ui.look.gradients);

    if (const auto& tracks = MidiTracks::all(); ! tracks.empty())
        tracks.front()->setStyle (s.lesson.studentTrackAccent);

    const auto mode = ui.look.themeMode == ThemeMode::light ? HarmoTheme::Mode::light : HarmoTheme::Mode::dark;
    HarmoTheme::applyTheme (mode, AccentPaint::fromString (ui.look.accentPaint, AccentPaint { ui.look.accentColour, {} }));
    HarmoTheme::glowEnabled = ui.look.glowEnabled;
    HarmoTheme::glowAmount = ui.look.glowAmount;
    GpuFx::setUserWants (ui.look.gpuEffects);
    Fx::particleStyle = juce::jlimit (0, Fx::kParticleStyles - 1, (int) ui.look.particleStyle);

    look.setFramePace (ui.look.frameRate == FramePacing::fixed60 ? LookContext::FramePace::fixedStep : LookContext::FramePace::measured);

    if (ui.look.globalFont.isNotEmpty())
        HarmoFonts::setInterfaceFamily (ui.look.globalFont);

    look.setNoteNameStyle ((int) ui.chords.noteNames);
    look.setHoldOptions ({ .holdLastChord = ui.chords.holdLastChord,
                           .labelOnly = ui.chords.holdLabelOnly,
                           .fadeHeld = ui.chords.holdFadeHeld,
                           .keepBassNote = ui.chords.keepBassNote });
    look.setChordDefinitions (ui.chords.chordDefinitions); // a new snapshot: the music feed rebuilds

    return true;
}
