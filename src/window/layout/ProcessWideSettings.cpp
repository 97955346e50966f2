#include "window/layout/ProcessWideSettings.h"

#include "canvas/FrameClock.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/MidiTracks.h"
#include "look/HarmoFonts.h"
#include "look/HarmoTheme.h"
#include "look/fx/GpuFx.h"
#include "look/fx/Particles.h"
#include "look/paint/GradientLibrary.h"
#include "music/BassKeep.h"
#include "music/ChordDictionary.h"
#include "music/ChordHold.h"
#include "music/NoteNames.h"

bool applyProcessWideSettings (AudioPluginAudioProcessor& processor)
{
    const auto& s = processor.prefs().values();

    GradientLibrary::set (s.look.gradients);

    if (const auto& tracks = MidiTracks::all(); ! tracks.empty())
        tracks.front()->setStyle (s.lesson.studentTrackAccent);

    const auto mode = s.look.themeMode == ThemeMode::light ? HarmoTheme::Mode::light : HarmoTheme::Mode::dark;
    HarmoTheme::applyTheme (mode, AccentPaint::fromString (s.look.accentPaint, AccentPaint { s.look.accentColour, {} }));
    HarmoTheme::glowEnabled = s.look.glowEnabled;
    HarmoTheme::glowAmount = s.look.glowAmount;
    GpuFx::setUserWants (s.look.gpuEffects);
    Fx::particleStyle = juce::jlimit (0, Fx::kParticleStyles - 1, (int) s.look.particleStyle);

    FrameClock::currentMode = s.look.frameRate == FramePacing::fixed60 ? 1 : 0;

    if (s.look.globalFont.isNotEmpty())
        HarmoFonts::setInterfaceFamily (s.look.globalFont);

    NoteNames::setAppFormat (juce::jlimit (0, 2, (int) s.chords.noteNames));

    ChordHold::gEnabled = s.chords.holdLastChord;
    if (ChordHold::gLabelOnly != s.chords.holdLabelOnly)
    {
        ChordHold::gLabelOnly = s.chords.holdLabelOnly;
        ++ChordHold::gScopeGen;
    }
    if (ChordHold::gFadeHeld != s.chords.holdFadeHeld)
    {
        ChordHold::gFadeHeld = s.chords.holdFadeHeld;
        ++ChordHold::gScopeGen;
    }
    BassKeep::gEnabled = s.chords.keepBassNote;

    auto definitions = s.chords.chordDefinitions;
    for (auto& d : definitions)
        normalise (d);
    ChordDictionary::setDefinitions (std::move (definitions)); // also moves the generation on

    return true;
}
