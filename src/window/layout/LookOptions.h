#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class ChordDisplayController;
class LookController;
class OptionsPanel;
class PrefsService;
class StatusBar;
class WidgetCanvas;

/** The options panel's look, font, workspace, chord and status-bar rows: what each shows when the
    options open, and what each edit changes. Every edit writes its setting, puts it in force and
    saves it where it lives: the preferences (prefs.xml), the working layout (written, and the
    active named layout marked changed, at once or 500 ms later) or only the session, which the
    frame loop writes. [[ message_thread ]]
*/
class LookOptions
{
public:
    /** What the rows need of the window. Empty hooks are skipped. */
    struct Hooks
    {
        /** Spreads the current theme, fonts and interface scale to every view. */
        std::function<void()> applyThemeAndRefresh;
        /** The active named layout now differs from its file. */
        std::function<void()> markLayoutChanged;
        /** Writes the working layout within 500 ms. */
        std::function<void()> scheduleLayoutSave;
        /** Repaints the window, whose backdrop and canvas colour show the workspace rows. */
        std::function<void()> repaintWindow;
        /** Lays the window out again (the status bar came or went). */
        std::function<void()> relayoutWindow;
        /** Makes the window's background transparent or opaque; true when it did. */
        std::function<bool (bool transparent)> setTransparentBackground;
        /** Whether the window shows its transparent background now. */
        std::function<bool()> transparentApplied;
        /** The sustain switch, for every keyboard and the engine. */
        std::function<void (bool on)> setSustain;
        std::function<bool()> sustain;
        /** The chord definitions page listens to the played notes (true) or stops. */
        std::function<void (bool listening)> listenForChord;
    };

    /** Every reference outlives the rows. */
    LookOptions (PrefsService& prefs, LookController& look, WidgetCanvas& canvas, StatusBar& statusBar, ChordDisplayController& chords, bool standalone, Hooks hooks);

    /** Sets the rows' values in the panel; fires nothing but the saving of a new custom solid
        accent (onSavedAccentsChanged). */
    void push (OptionsPanel& panel);
    /** Connects the panel's callbacks of these rows. */
    void wire (OptionsPanel& panel);

    /** The key or the note-name style changed while the panel may be open: its chord list and an
        open definition editor spell in the ones in force. */
    void pushChordNaming (OptionsPanel& panel);

    /** The status bar's sustain button was toggled: the panel's switch follows. */
    static void showSustain (OptionsPanel& panel, bool on);

    /** The layout step: the working layout written now and the active layout marked changed. */
    void saveLayoutNow();
    /** The late save: marked changed now, written within 500 ms. */
    void saveLayoutSoon();

private:
    void wireLook (OptionsPanel& panel);
    void wireWorkspace (OptionsPanel& panel);
    void wireChords (OptionsPanel& panel);
    /** Puts the stored look in force and repaints the canvas, its widgets and the window. */
    void applyStoredAndRepaint();
    void forEachWidget (const std::function<void (class VizWidget&)>& action);

    PrefsService& prefs;
    LookController& look;
    WidgetCanvas& canvas;
    StatusBar& statusBar;
    ChordDisplayController& chords;
    const bool standalone;
    Hooks hooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookOptions)
};
