#pragma once

#include "uisettings/UiSettings.h"
#include "window/takes/LiveOutputKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EngineServices;
class FramePump;
class OptionsPanel;
class RecordOverlay;
class StatusBar;

/** The main window's takes: the record toggle by format (audio, MIDI, video), the record format,
    the grabbed clip, what the user is told about saved, empty and refused takes, and the frame's
    take upkeep (status bar and badge, the video take's end and stalls, the live output).
    It drives the processor's recorders and pushes values into the status bar and the overlay it
    is given; both outlive it. [[ message_thread ]]
*/
class TakesController
{
public:
    /** A take's kind, as announced when it ends; the values are the announcement's wording index. */
    enum class Kind
    {
        audio = 0,
        video = 1,
        midi = 2
    };

    /** Where a take's window is on the desktop: the native view recorded or shown live, and the
        points above the content (the title bar) cropped away. */
    struct NativeWindow
    {
        void* view = nullptr;
        int titleBarPoints = 0; // the enclosing document window's height above the content
        int cropTop = 0;        // the top-level window's height above the content
        bool transparent = false;
    };

    /** What the takes need from the rest of the window. */
    struct Hooks
    {
        /** True while the chrome is hidden: take changes then show the badge, and an empty MIDI
            take a toast. */
        std::function<bool()> focusMode;
        /** The take state changed (optional): whatever lists the capture sources follows it. */
        std::function<void()> takeStateChanged;
        /** The window as it is now. */
        std::function<NativeWindow()> nativeWindow;
        /** Where announced files go as text. */
        std::function<void (const juce::String&)> copyToClipboard = [] (const juce::String& text)
        { juce::SystemClipboard::copyTextToClipboard (text); };
        /** Asks the user for a folder (title, where to start) and later calls back with the choice,
            an empty file when cancelled. Empty: the system's folder chooser. */
        std::function<void (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen)> chooseFolder;
        /** The live output started, stopped or failed, or its state may show differently now. */
        std::function<void()> liveOutputChanged;
        /** Shows a file or folder in the file manager. */
        std::function<void (const juce::File&)> reveal = [] (const juce::File& file)
        { file.revealToUser(); };
    };

    /** Video takes need the standalone window (standalone) and a recorder on this system. */
    TakesController (EngineServices& processor, StatusBar& statusBar, RecordOverlay& overlay, bool standalone, Hooks hooks);

    //==============================================================================
    // Actions

    /** Starts or stops a take in the chosen format; a video format without video takes records
        audio. A stop of a video take ends asynchronously through the recorder. */
    void toggle();

    /** The record menu's choice (0 audio, 1 video, 2 MIDI; clamped); ignored while a take runs. */
    void changeFormat (RecordFormat format);

    /** Grabs the last seconds of the record tracks into files; empty when nothing was grabbed. */
    juce::Array<juce::File> grabClip();

    /** Shows saved take files: the status bar's note, the clipboard (paths, one a line) and its
        toast, left out for a take that ended on a failure (its warning stays). Files that no
        longer exist are skipped; with none left nothing is shown. */
    void announce (const juce::Array<juce::File>& files, Kind kind, bool toast = true);

    //==============================================================================
    // Options

    /** Shows the recording and video settings and the take states in the panel; fires none of
        its callbacks. */
    void pushOptions (OptionsPanel& panel);
    /** Answers the panel's recording and video callbacks (folder pickers included); the panel
        then also gets the video take's state and status line. It must outlive this controller. */
    void wireOptions (OptionsPanel& panel);

    /** Names a saved video take in the panel's video page, cut to its last characters. */
    static void showSavedVideo (OptionsPanel& panel, const juce::File& file);

    //==============================================================================
    // Frame steps, in the order the frame calls them.

    /** Logs a stalled frame of a running video take (the first 20 a take) and keeps its worst gap. */
    void checkVideoStall (const FramePump& pump);

    /** Keeps the live video output in step with its option; the window must be ready. The
        option stays on through failures; the error says why nothing is published. */
    void upkeepLiveOutput();

    /** The live output's last error, empty when none. */
    juce::String liveOutputError() const { return liveOutputKeeper.error; }
    /** The live-output option was switched: the error goes and starts may be tried again. */
    void liveOutputSwitched() { liveOutputKeeper.optionSwitched(); }

    /** The take state in the badge, the status bar and the record control, the elapsed seconds
        at nowMs and the clip length. Returns true when the status bar needs a layout pass. */
    [[nodiscard]] bool updateStatus (juce::uint32 nowMs);

    /** A video take's start and end as the recorder reports them: the end's announcement, the
        size-cap toast and a failure's toast. */
    void updateVideoTake();

    //==============================================================================
    /** Whether an audio, MIDI or video take is recording. */
    bool anyRecording() const;

    /** Makes the video recorder on first use. */
    bool videoTakesAvailable();

private:
    void toggleAudio();
    void reportTakeFailure (const juce::String& text);
    /** Announces a finished take's movie once; true when the movie was not there and that was said. */
    bool announceFinishedVideo();
    void reportVideoFailure (const juce::String& text);
    void toggleVideoFromOptions();
    void pushVideoOptions (OptionsPanel& panel);
    void wireVideoOptions (OptionsPanel& panel);
    void chooseFolder (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen);
    void showSavedInOptions (const juce::Array<juce::File>& kept, Kind kind);
    void toggleMidi();
    void toggleVideo();
    void beginVideo();
    void noteAudioRefused();
    void rebuildTracksWhenIdle();
    void showTakeState (bool recording);
    /** The seconds the record control shows at nowMs: a video take's own sound clock, else the
        wall clock since the take began. */
    int elapsedSeconds (juce::uint32 nowMs) const;

    EngineServices& processor;
    StatusBar& statusBar;
    RecordOverlay& overlay;
    const bool standalone;
    const Hooks hooks;

    LiveOutputKeeper liveOutputKeeper;
    OptionsPanel* options = nullptr;                  // the wired panel; it outlives this
    std::unique_ptr<juce::FileChooser> folderChooser; // the open folder picker, when the system's
    bool videoTakeRunning = false;                    // the video take as the frame last saw it
    juce::File videoAnnounced;                        // the last video take announced, announced once
    juce::String videoContainer;                      // the running or last video take's, for its toast
    bool videoTakeFailed = false;                     // the last video take ended on a failure
    juce::int64 videoWorstGapMs = 0;                  // longest frame gap of the running video take
    int videoStallCount = 0;                          // gaps over 100 ms in it
    bool recordingShown = false;                      // take state the badge last showed
    bool recordingTracked = false;                    // take state record tracks and sources last followed
    juce::uint32 takeStartMs = 0;                     // when the running take was first seen; 0 none
    int grabSecondsShown = -1;                        // clip length last given to the status bar

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakesController)
};
