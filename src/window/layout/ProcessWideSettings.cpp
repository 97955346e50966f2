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

bool applyProcessWideSettings (const PrefsService& prefs, LookContext& look)
{
    const auto& s = prefs.values();

    GradientLibrary::set (s.look.gradients);

    if (const auto& tracks = MidiTracks::all(); ! tracks.empty())
        tracks.front()->setStyle (s.lesson.studentTrackAccent);

    const auto mode = s.look.themeMode == ThemeMode::light ? HarmoTheme::Mode::light : HarmoTheme::Mode::dark;
    HarmoTheme::applyTheme (mode, AccentPaint::fromString (s.look.accentPaint, AccentPaint { s.look.accentColour, {} }));
    HarmoTheme::glowEnabled = s.look.glowEnabled;
    HarmoTheme::glowAmount = s.look.glowAmount;
    GpuFx::setUserWants (s.look.gpuEffects);
    Fx::particleStyle = juce::jlimit (0, Fx::kParticleStyles - 1, (int) s.look.particleStyle);

    look.setFramePace (s.look.frameRate == FramePacing::fixed60 ? LookContext::FramePace::fixedStep : LookContext::FramePace::measured);

    if (s.look.globalFont.isNotEmpty())
        HarmoFonts::setInterfaceFamily (s.look.globalFont);

    look.setNoteNameStyle ((int) s.chords.noteNames);
    look.setHoldOptions ({ .holdLastChord = s.chords.holdLastChord,
                           .labelOnly = s.chords.holdLabelOnly,
                           .fadeHeld = s.chords.holdFadeHeld,
                           .keepBassNote = s.chords.keepBassNote });
    look.setChordDefinitions (s.chords.chordDefinitions); // a new snapshot: the music feed rebuilds

    return true;
}
