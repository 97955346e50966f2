#pragma once

#include "window/chrome/TopBarMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EngineServices;
class IconTextButton;
class MetronomeBar;
class RecordOverlay;
class StatusBar;
class TransportBar;
class WidgetCanvas;

/** The MIDI file the main window plays: loading (import dialog, drop), eject, play and pause,
    the file button, the window title and the transport bar that show it, and the frame's lead-in
    and tempo upkeep of the player. It is given the top bar's file button, the status bar and the
    overlay, which outlive it. [[ message_thread ]]
*/
class MidiFileController
{
public:
    /** What the MIDI file needs from the rest of the window. */
    struct Hooks
    {
        /** A file loaded: the sources switch to the MIDI file. */
        std::function<void()> fileBecameSource;
        /** The file button's text changed: the top bar is laid out again. */
        std::function<void()> relayout;
        /** The window whose title names the file; null while there is none. */
        std::function<juce::DocumentWindow*()> window;
    };

    MidiFileController (EngineServices& processor, IconTextButton& fileButton, StatusBar& statusBar, RecordOverlay& overlay, Hooks hooks);

    //==============================================================================
    // Actions

    /** Loads a file into the player and shows it; a failure is a toast and keeps the previous
        file. `via` says where it came from ("import", "drop"). */
    void load (const juce::File& file, const juce::String& via);

    /** Opens the import dialog; the chosen file loads when it closes. A new dialog replaces the
        previous one. */
    void import();

    /** Unloads the file; the remembered path stays, so the next import opens beside it. */
    void eject();

    /** Plays the file from where it stands, or pauses it. */
    void playOrPause();

    /** Where the import dialog opens. */
    juce::File importStart() const;

    /** The file button's text and dot from the player, then a layout pass. */
    void refreshFileButton();

    /** "Tonarium", or "Tonarium — " and the loaded file's name, on the enclosing window. */
    void updateWindowTitle();

    //==============================================================================
    // Menus

    /** The menus' view of the file and its transport. */
    TopBarMenus::FileState fileState() const;
    /** The file menu, under the file button. */
    void showFileMenu();
    /** Carries out a menu's file and transport choices; false for any other. */
    bool runMenuChoice (TopBarMenus::Choice choice);

    //==============================================================================
    // Drag and drop onto the window. The calls return true when the drop hint changed and the
    // window is to be repainted.

    static bool wantsDrag (const juce::StringArray& files);
    [[nodiscard]] bool dragEntered (const juce::StringArray& files);
    [[nodiscard]] bool dragExited();
    /** Loads the first MIDI file of a drop; the hint goes in any case. */
    void dropped (const juce::StringArray& files);
    /** A drag carrying a MIDI file is over the window. */
    bool dropHintShown() const { return dropHover; }

    //==============================================================================
    /** The frame's step: the count-in follows the slowest falling-notes roll on the canvas (at
        most 20 s) and the file's tempo follows the metronome's. */
    void followLeadInAndTempo (const WidgetCanvas* canvas);

    /** Per frame: the status bar's metronome and transport bars repaint what changed since the
        last frame. The frame polls them, so they keep no timers of their own. */
    void refreshBars();

    /** Opens the import dialog and hands its answer (an empty file when cancelled) to the
        callback; empty for the system's own dialog. Tests answer in its place. */
    std::function<void (juce::FileChooser&, std::function<void (const juce::File&)>)> launchFileChooser;

    /** The last import dialog; null before the first. */
    const juce::FileChooser* openDialog() const { return fileChooser.get(); }

private:
    /** Builds the status bar's metronome and transport bars and points its seek strip at the
        player. */
    void attachBars();
    void showTransportBar (bool shown);

    EngineServices& processor;
    IconTextButton& fileButton;
    StatusBar& statusBar;
    RecordOverlay& overlay;
    const Hooks hooks;

    bool dropHover = false;
    std::unique_ptr<juce::FileChooser> fileChooser;
    double lastMetronomeBpm = 0.0; // tempo the file last followed
    // The status bar owns both bars and outlives this controller.
    MetronomeBar* metronomeBar = nullptr;
    TransportBar* transportBar = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiFileController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileController)
};
