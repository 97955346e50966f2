#pragma once

#include "engine/settings/Settings.h"
#include "look/paint/AccentPaint.h"
#include "look/paint/SavedGradient.h"
#include "music/ChordDefinition.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** The kind of take the record button starts. */
enum class RecordFormat
{
    audio = 0,
    video = 1,
    midi = 2
};

/** How notes and keys are named. */
enum class NoteNameStyle
{
    letters = 0,
    syllablesDoSi = 1, // "Do" to "Si", with accents
    syllablesDoTi = 2
};

/** Frame pacing of the window's animation. */
enum class FramePacing
{
    displayRefresh = 0,
    fixed60 = 1 // 60 steps per second
};

/** The particle style of the effects. */
enum class ParticleStyle
{
    sparks,
    streaks,
    embers,
    fireworks,
    plume,
    sparkler,
    stardust,
    beam,
    ripple,
    fizz
};

/** The colour scheme of the interface. A stored number outside the list shows dark and is kept as
    it was read. */
enum class ThemeMode
{
    dark = 0,
    light = 1
};

/** How the canvas picture covers the canvas. */
enum class CanvasFit
{
    fill = 0, // one scale, the larger of the two axis ratios, centred and cropped
    fit = 1,  // one scale, the smaller ratio, centred
    stretch = 2,
    tile = 3 // repeated from the top-left corner at its own size
};

/** The look of the interface. */
struct LookSettings
{
    ThemeMode themeMode = ThemeMode::dark;
    juce::uint32 accentColour = AccentPaint::kDefaultColour;
    juce::String accentPaint;               // AccentPaint text; empty = accentColour
    std::vector<juce::uint32> savedAccents; // the user's saved accent colours
    bool glowEnabled = true;
    float glowAmount = 1.0f; // 0..2
    bool gpuEffects = true;
    bool particles = true;
    ParticleStyle particleStyle = ParticleStyle::sparks;
    FramePacing frameRate = FramePacing::displayRefresh;
    juce::String globalFont; // empty = default
    int vizColorMap = -1;    // colour map of the analysis widgets; -1 = none chosen
    std::vector<SavedGradient> gradients;
};

/** The canvas the widgets sit on, and its editing grid. */
struct CanvasSettings
{
    juce::uint32 canvasBgColour = 0; // 0 = none
    bool canvasTransparent = false;
    juce::String canvasBgImage;
    CanvasFit canvasBgFit = CanvasFit::fill;
    float canvasBgDim = 0.35f;
    bool editSnap = true;
    int editGridPx = 24; // 8..48

    /** One child per widget type, root "WidgetDefaults"; null for none. Never changed in place,
        so copies of the settings may share it. */
    std::shared_ptr<const juce::XmlElement> widgetDefaults;

    /** Replaces the defaults of one widget type (tag compared without case) with a copy of
        settings, tagged with type, at the end. A type that is no XML name changes nothing. */
    void setWidgetDefaults (const juce::String& type, const juce::XmlElement& settings);
};

/** How chords and notes are named and held. */
struct ChordDisplaySettings
{
    NoteNameStyle noteNames = NoteNameStyle::letters;
    bool holdLastChord = false;
    bool holdLabelOnly = false;
    bool holdFadeHeld = false;
    bool keepBassNote = false;
    int globalKeyIndex = 0;
    std::vector<ChordDefinition> chordDefinitions; // the user's chord definitions
};

/** The window around the canvas. */
struct WindowSettings
{
    bool statusBarVisible = true;
    std::array<bool, 7> statusBarItem { true, true, true, true, true, true, true };
    juce::String midiBrowsePath;  // last folder of the MIDI file chooser
    juce::String imageBrowsePath; // last folder of the image chooser
};

/** What the record button does with a take. */
struct TakeSettings
{
    RecordFormat recordFormat = RecordFormat::audio;
    bool copyRecordingToClipboard = true;
};

/** The settings of the window, the canvas and the widgets: no engine code reads them. The engine
    keeps them in the session and prefs.xml as carried settings (UiSettingsRows says where);
    whoever reads them gets them from the settings through of(). Copyable: a copy is a snapshot.
    [[ message_thread ]] */
struct UiSettings final : CarriedSettings::Record
{
    LookSettings look;
    CanvasSettings canvas;
    ChordDisplaySettings chords;
    WindowSettings window;
    TakeSettings takes;

    /** The record the settings carry; a first use makes it with its defaults. */
    static UiSettings& of (Settings& settings);
    static const UiSettings& of (const Settings& settings);

    std::unique_ptr<CarriedSettings::Record> clone() const override;
};
