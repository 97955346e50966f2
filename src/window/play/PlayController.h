#pragma once

#include "window/chrome/TopBarMenus.h"
#include "window/play/MusicFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class IconTextButton;
class LookContext;
class MidiFileService;
class MidiTrack;
class PlayService;
class PrefsService;
class SegmentedControl;
class WidgetCanvas;
class ZirovUzielDialog;
class LessonClient;

/** What the window plays and through what: the source mode (what feeds the music), the plug-in
    mode (which instrument sounds it), the built-in instrument and its volume, and the music feed
    of the main input with its chord capture. It drives the top bar's selectors, volume slider
    and instrument button, which the chrome owns and which outlive it. [[ message_thread ]]
*/
class PlayController
{
public:
    /** What feeds the music. The numbers are the ones layouts and bug reports store. */
    enum class SourceMode
    {
        midiInputs = 0,
        audioOutput = 1,
        instrument = 2,
        midiFile = 3
    };

    /** Which instrument sounds the notes. The numbers are the ones layouts store. */
    enum class PluginMode
    {
        builtIn = 0,
        hosted = 1
    };

    /** The top-bar controls the controller drives; the chrome makes and lays them out. */
    struct Controls
    {
        SegmentedControl& sourceSelector;
        SegmentedControl& pluginModeSelector;
        juce::Slider& synthVolume;
        IconTextButton& instrumentButton;
    };

    /** Where a captured chord goes: the options window's capture (the panel, repainted while it
        shows, and what hands it the notes) and the chord-label dialog. The components outlive
        the controller. */
    struct ChordTargets
    {
        juce::Component& optionsPanel;
        std::function<void (const std::vector<int>& notes)> toOptions;
        ZirovUzielDialog& labelDialog;
    };

    /** What playing needs from the rest of the window. */
    struct Hooks
    {
        /** A choice that belongs to the layout: saved soon and marked changed. */
        std::function<void()> layoutChanged;
        /** A change the layout keeps without marking it changed (the volume). */
        std::function<void()> layoutSaveDue;
        /** The modes were applied: the other sources' labels and the top bar follow. */
        std::function<void()> modesApplied;
        /** The number of listening MIDI inputs, for the first-chord usage event. */
        std::function<int()> listeningInputs;
    };

    /** partnerTrack is the lesson partner's stream; it, the services and the look outlive the
        controller. The plug-in mode starts from the stored sound source. */
    PlayController (PlayService& play, MidiFileService& midiFile, PrefsService& prefs, const MidiTrack* partnerTrack, const LookContext& look, Controls controls, ChordTargets chordTargets, Hooks hooks);
    ~PlayController();

    //==============================================================================
    // Modes

    SourceMode sourceMode() const { return source; }
    /** The last source mode other than the MIDI file; layouts store it in the file's place. */
    SourceMode liveSourceMode() const { return liveSource; }
    PluginMode pluginMode() const { return plugin; }

    /** A source chosen on the top bar. A live mode other than the last one changes the layout;
        the MIDI file changes neither the live mode nor the layout. Out-of-range numbers clamp. */
    void chooseSourceMode (int mode);
    /** A plug-in mode chosen on the top bar or in a menu; it changes the layout. */
    void choosePluginMode (int mode);
    /** A loaded MIDI file becomes the source, without touching the layout. */
    void showFileAsSource();
    /** The modes a layout was read with; applied by the caller's next `applySourceMode`. */
    void restoreModes (SourceMode sourceMode, SourceMode liveSourceMode, PluginMode pluginMode);

    /** Shows the modes on the selectors, picks the sound source (a chosen hardware MIDI output
        plays the notes; else the plug-in mode's instrument), refreshes the instrument button and
        lets the rest of the window follow. */
    void applySourceMode();

    //==============================================================================
    // Instrument

    /** The volume slider's value and what moving it does, and the instrument button's click;
        called once, after the top bar has given both their looks and range. */
    void configureInstrumentControls();
    /** The instrument button's text: the built-in instrument, or that it is loading. */
    void refreshInstrumentButton();
    /** Shows the instrument menu under its button. */
    void showInstrumentMenu();
    /** Carries out the instrument and plug-in-mode choices of a menu; false for any other.
        instruments is the list the menu was built from. */
    bool runMenuChoice (TopBarMenus::Choice choice, const std::vector<InternalInstrument>& instruments);

    //==============================================================================
    // Music feed

    /** The frame's last step: the main input's music to the widgets (see MusicFeed::run). */
    void feedMusic (WidgetCanvas* canvas, LessonClient* lesson, double units, double nowMs);
    /** Notes were released by hand: no held chord, kept bass or capture latch stays. */
    void clearHeldMusic();
    /** The main input's feed: its recent chord and capture state, for the shortcuts and tests. */
    MusicFeed& feed() { return musicFeed; }
    const MusicFeed& feed() const { return musicFeed; }

private:
    void chordCaptured (const std::vector<int>& notes, MusicFeed::CaptureTarget target);

    PlayService& play;
    PrefsService& prefs;
    const LookContext& look;
    const Controls controls;
    const ChordTargets chordTargets;
    const Hooks hooks;

    SourceMode source = SourceMode::instrument;
    SourceMode liveSource = SourceMode::instrument;
    PluginMode plugin = PluginMode::hosted;

    MusicFeed musicFeed;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlayController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayController)
};
