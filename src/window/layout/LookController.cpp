/*
 * Copies the stored preferences into the look context that widgets paint from, and keeps the three
 * interface values a layout carries. applyStored can run again at any time, as it overwrites the
 * context from the preferences; setInterface works apart from it, so the widget font, size and
 * scale come from its caller. Neither repaints or saves, which is left to the callers.
 */
#include "window/layout/LookController.h"

#include "engine/midi/MidiTracks.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/fx/Particles.h"
#include "uisettings/UiSettings.h"

LookController::LookController (PrefsService& prefsService)
    : prefs (prefsService)
{
}

bool LookController::applyStored()
{
    const auto& s = prefs.values();
    const auto& ui = UiSettings::of (s);

    // The track list may be empty, and front() on an empty container is undefined.
    if (const auto& tracks = MidiTracks::all(); ! tracks.empty())
        tracks.front()->setStyle (s.lesson.studentTrackAccent);

    const auto mode = ui.look.themeMode == ThemeMode::light ? Theme::Mode::light : Theme::Mode::dark;
    // A solid accent is kept as picked but always drawn opaque.
    const AccentPaint solid { ui.look.accentColour | 0xFF000000u, {} };
    look.setTheme (Theme::make (mode, AccentPaint::fromString (ui.look.accentPaint, solid)));

    auto& values = look.values();
    values.gradients = ui.look.gradients;
    values.glowEnabled = ui.look.glowEnabled;
    values.glowAmount = ui.look.glowAmount;
    values.gpuEffects = ui.look.gpuEffects;
    values.particles = ui.look.particles;
    // Clamped because the number comes from a stored setting: -1 becomes 0, and a number past the
    // end becomes the last style.
    values.particleStyle = juce::jlimit (0, Fx::kParticleStyles - 1, (int) ui.look.particleStyle);
    // An empty stored font leaves the context's current family as it is, so going back to no font
    // needs a direct write to the context.
    if (ui.look.globalFont.isNotEmpty())
        values.interfaceFamily = ui.look.globalFont;

    look.setFramePace (ui.look.frameRate == FramePacing::fixed60 ? LookContext::FramePace::fixedStep : LookContext::FramePace::measured);

    look.setNoteNameStyle ((int) ui.chords.noteNames);
    look.setHoldOptions ({ .holdLastChord = ui.chords.holdLastChord,
                           .labelOnly = ui.chords.holdLabelOnly,
                           .fadeHeld = ui.chords.holdFadeHeld,
                           .keepBassNote = ui.chords.keepBassNote });
    look.setChordDefinitions (ui.chords.chordDefinitions); // a new snapshot: the music feed rebuilds

    return true;
}

void LookController::setInterface (const juce::String& noteFont, int uiSize, float uiScale)
{
    font = noteFont;
    size = uiSize;
    scale = uiScale;
    look.values().widgetFamily = noteFont;
    look.values().uiScale = uiScale;
}
