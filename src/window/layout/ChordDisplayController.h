#pragma once

#include "canvas/VizWidget.h"
#include "music/ChordDefinition.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class LookContext;
class PrefsService;
class WidgetCanvas;
class ZirovUzielDialog;

/** What the user decides about how chords read: their own chord labels (the label dialog, a
    widget's label requests, the stored list of definitions) and the global key the canvas and
    the status bar spell in. Stores both with the preferences and puts them in force through the
    look context and the canvas. [[ message_thread ]]
*/
class ChordDisplayController
{
public:
    /** What the controller needs of the window. Empty hooks are skipped. */
    struct Hooks
    {
        /** The music feed stops waiting for a chord to label. */
        std::function<void()> disarmCapture;
        /** The user asked to play the chord again: the music feed waits for it for the dialog. */
        std::function<void()> recapture;
        /** The global key changed: the status bar shows it. */
        std::function<void (int keyIndex)> showKey;
        /** Opens the options window on a page. */
        std::function<void (int page)> openOptions;
    };

    /** The options page of the chord definitions. */
    static constexpr int kChordDefinitionsPage = 5;

    /** Every reference outlives the controller. Installs the dialog's and the canvas's label and
        key callbacks. */
    ChordDisplayController (PrefsService& prefs, LookContext& look, WidgetCanvas& canvas, ZirovUzielDialog& dialog, Hooks hooks);
    ~ChordDisplayController();

    /** A widget's chord-label request: the label dialog for the notes, or a change to the list
        of chord definitions. */
    void handleRequest (const VizWidget::ZirovUzielRequest& request);

    /** The chord-label dialog; the window owns it. */
    ZirovUzielDialog& dialog() { return labelDialog; }

    /** Opens the label dialog over the window for the notes, on a stored definition if given. */
    void openDialog (const std::vector<int>& notes, const ChordDefinition* existing);

    /** Puts the definition in force in place of any with its mask, and stores the list. */
    void adopt (const ChordDefinition& definition, bool sessionOnly);

    /** Puts a list of chord definitions in force, stores it and lets the next frame show it. */
    void applyDefinitions (std::vector<ChordDefinition> definitions);

    /** Sets the global key (clamped to 0..23) everywhere it shows and keeps it with the session. */
    void setGlobalKey (int keyIndex);

    /** Shows the stored global key; with none stored, the first a widget on the canvas offers,
        else C major, which is then stored. */
    void applyStoredKey();

private:
    void showKey (int key);

    PrefsService& prefs;
    LookContext& look;
    WidgetCanvas& canvas;
    ZirovUzielDialog& labelDialog;
    Hooks hooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDisplayController)
};
