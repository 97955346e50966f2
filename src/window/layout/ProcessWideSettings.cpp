#include "window/layout/ProcessWideSettings.h"

#include "engine/PluginProcessor.h"
#include "engine/midi/MidiTracks.h"
#include "look/HarmoFonts.h"
#include "look/HarmoTheme.h"
#include "look/LookContext.h"
#include "look/fx/GpuFx.h"
#include "look/fx/Particles.h"
#include "look/paint/GradientLibrary.h"

bool applyProcessWideSettings (AudioPluginAudioProcessor& processor, LookContext& look)
{
    const auto& s = processor.prefs().values();

    if (const auto& tracks = MidiTracks::all(); ! tracks.empty())
        tracks.front()->setStyle (s.lesson.studentTrackAccent);

    const auto mode = s.look.themeMode == ThemeMode::light ? Theme::Mode::light : Theme::Mode::dark;
    look.setTheme (Theme::make (mode, AccentPaint::fromString (s.look.accentPaint, AccentPaint { s.look.accentColour, {} })));

    auto& values = look.values();
    values.gradients = s.look.gradients;
    values.glowEnabled = s.look.glowEnabled;
    values.glowAmount = s.look.glowAmount;
    values.gpuEffects = s.look.gpuEffects;
    values.particleStyle = juce::jlimit (0, Fx::kParticleStyles - 1, (int) s.look.particleStyle);
    if (s.look.globalFont.isNotEmpty())
        values.interfaceFamily = s.look.globalFont;

    look.setFramePace (s.look.frameRate == FramePacing::fixed60 ? LookContext::FramePace::fixedStep : LookContext::FramePace::measured);

    // Painters not yet handed the context read these copies.
    GradientLibrary::set (s.look.gradients);
    HarmoTheme::applyTheme (look.theme().mode, look.theme().accentPaint);
    HarmoTheme::glowEnabled = values.glowEnabled;
    HarmoTheme::glowAmount = values.glowAmount;
    GpuFx::setUserWants (values.gpuEffects);
    Fx::particleStyle = values.particleStyle;
    if (values.interfaceFamily.isNotEmpty())
        HarmoFonts::setInterfaceFamily (values.interfaceFamily);

    look.setNoteNameStyle ((int) s.chords.noteNames);
    look.setHoldOptions ({ .holdLastChord = s.chords.holdLastChord,
                           .labelOnly = s.chords.holdLabelOnly,
                           .fadeHeld = s.chords.holdFadeHeld,
                           .keepBassNote = s.chords.keepBassNote });
    look.setChordDefinitions (s.chords.chordDefinitions); // a new snapshot: the music feed rebuilds

    return true;
}
