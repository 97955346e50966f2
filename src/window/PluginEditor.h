#pragma once

#include "canvas/EditBar.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetInspector.h"
#include "canvas/WidgetPalette.h"
#include "engine/services/EngineServices.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "options/OptionsPanel.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/harmony/ZirovUzielDialog.h"
#include "window/chrome/ChromeController.h"
#include "window/chrome/StatusBarFeed.h"
#include "window/chrome/TopBarMenus.h"
#include "window/frame/FrameController.h"
#include "window/layout/CanvasEditController.h"
#include "window/layout/ChordDisplayController.h"
#include "window/layout/LayoutController.h"
#include "window/layout/LayoutLevelController.h"
#include "window/layout/LookController.h"
#include "window/layout/LookOptions.h"
#include "window/lessons/LessonsController.h"
#include "window/midifile/MidiFileController.h"
#include "window/options/OptionsController.h"
#include "window/play/PlayController.h"
#include "window/plugins/PluginsController.h"
#include "window/prompts/PromptsController.h"
#include "window/sources/SourcesController.h"
#include "window/takes/RecordOverlay.h"
#include "window/takes/TakesController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class VizWidget;

/** The main window: builds every child in a fixed order, wires their callbacks, loads the
    working layout onto the canvas and drives everything that polls the engine from one frame
    tick (`runFrame`), called by the display refresh and by a 16 ms fallback timer.
    Created by the processor's editor factory after the processor runs; destroyed before it.
    [[ message_thread ]]
*/
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::FileDragAndDropTarget,
                                        public juce::Timer,
                                        public LookContext::Provider
{
public:
    /** host is the processor as JUCE knows it; engine is its services. Both outlive the window. */
    AudioPluginAudioProcessorEditor (juce::AudioProcessor& host, EngineServices& engine);

    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Frame loop

    /** One frame: frame time, housekeeping, canvas, chrome and the music feed, in a fixed order.
        Never re-entered: both drivers run on the message thread. */
    void runFrame();

    /** The 16 ms fallback driver: runs a frame in fixed-step mode or when the display refresh
        has been silent for 100 ms, and keeps a 60 Hz slot grid; while the display refresh runs
        the frames it sleeps until that refresh would count as silent. */
    void timerCallback() override;

    /** The display-refresh driver: runs a frame at most every 58/9 ms while following the
        display. Called by `vblankAttachment`. */
    void displayRefresh();

    /** Whether the processor runs inside the standalone shell; several children and steps exist
        only there. */
    bool isStandalone() const { return standalone; }

    //==============================================================================
    /** The feature controllers; tests drive a feature inside the whole window through them. */
    TakesController& takesController() { return takes; }
    MidiFileController& midiFileController() { return midiFile; }
    PluginsController& pluginsController() { return plugins; }
    SourcesController& sourcesController() { return sources; }
    /** The source and plug-in modes, the instrument and the music feed. */
    PlayController& playController() { return play; }
    /** The top bar, the status bar, the window around the content, the shortcuts and the
        control map. */
    ChromeController& chrome() { return chromeController; }
    /** The frame's clocks, gap recovery, layout autosave and the shell's state flush. */
    FrameController& frame() { return frameController; }
    /** The named layouts: the active one, its changed mark and the layout menu's choices. */
    LayoutController& layouts() { return *layoutController; }
    /** The prompt card, the unasked prompts and the bug-report dialog. */
    PromptsController& prompts() { return promptsController; }
    /** The lesson client and its stored delay. */
    LessonsController& lessons() { return lessonsController; }
    /** The chord labels, the chord-label dialog and the global key. */
    ChordDisplayController& chords() { return *chordDisplayController; }
    /** The edit bar, the palette, the inspector and the widget types' stored defaults. */
    CanvasEditController& editing() { return *canvasEditController; }
    /** The working layout's window-level state. */
    LayoutLevelController& layoutLevel() { return *layoutLevelController; }
    /** The look context and the interface values. */
    LookController& look() { return lookController; }

    //==============================================================================
    // Children the window owns and lays out itself.

    WidgetCanvas& widgetCanvas() { return *canvas; }
    /** The record controls, the badge and the toasts, over the canvas or on the desktop. */
    RecordOverlay& overlay() { return recordOverlay; }
    /** The options window's content; never a child, its own window shows it. */
    OptionsPanel& options() { return optionsPanel; }
    /** The options window: opening, the values it shows and its window-level callbacks. */
    OptionsController& optionsWindow() { return *optionsController; }

    /** Where the last layout pass put the bars, and how many passes ran. */
    struct ChromeLayout
    {
        juce::Rectangle<int> topBar, editBar, statusBar;
        bool sourceMenuInOverflow = false; // no room for the source controls: the overflow menu offers them
        int passes = 0;
    };
    const ChromeLayout& chromeLayout() const { return laidOut; }

    /** Shows or hides the chrome (top bar, status bar, edit bar). */
    void setFocusMode (bool on);
    /** Lays the chrome out again when focus mode or full screen changed since the last pass. */
    void refreshChrome();

    /** Re-applies the stored look and behaviour everywhere after a layout was read or the
        look settings changed. */
    void reapplyLookAndBehaviour();

    /** Whether the display-refresh driver is attached; it goes first in teardown. */
    bool followsDisplay() const { return vblankAttachment != nullptr; }
    /** Leaves frames to the fallback timer alone, for benches that time the frame steadily. */
    void detachFromDisplay() { vblankAttachment.reset(); }

private:
    /** In the standalone shell, hooks the enclosing window up once it arrives. */
    void parentHierarchyChanged() override;
    void paintOverChildren (juce::Graphics&) override;
    // The window's own children (bars, dialogs placed on it) paint in the look of its canvas.
    const LookContext& providedLookContext() const override { return lookController.context(); }

    //==============================================================================
    // Construction: each child's wiring, in the order the constructor calls them.
    void wireCanvasAndInspector();
    void wirePaletteAndDialogs();
    /** The record overlay inside the window where it cannot float, and the floating controls. */
    void makeFloatingControls();
    void wireOptionsPanel();
    /** Made last: its first push reads every other controller. */
    void makeOptionsController();
    void configureStatusBar();
    void wireStatusBar();
    /** The volume slider and the instrument button: their looks from the top bar, their
        behaviour from the play controller; after the status bar. */
    void configureInstrumentControls();

    // What each controller asks of the window.
    FrameController::Hooks frameHooks();
    TopBar::Clicks topBarClicks();
    ChromeController::Shortcuts shortcuts();
    WindowConfig::Hooks windowHooks();
    TakesController::Hooks takesHooks();
    MidiFileController::Hooks midiFileHooks();
    PluginsController::Hooks pluginsHooks();
    SourcesController::Hooks sourcesHooks();
    ChordDisplayController::Hooks chordDisplayHooks();
    CanvasEditController::Hooks canvasEditHooks();
    LayoutLevelController::Hooks layoutLevelHooks();
    PlayController::Hooks playHooks();
    /** What the window adds to a bug report: the host, audio and MIDI set-up, layout and size. */
    void describeSession (BugReportFacts::Facts& facts) const;

    //==============================================================================
    // The frame's own steps, in the order runFrame calls them.
    void keepKeyboardFocus();
    void pushCanvasAudioFrame();
    void showInputSourceNotice();
    void recordUsageEvents();
    /** After a wall-clock gap: releases every note and starts the device upkeep afresh. */
    void recoverFromGap();

    //==============================================================================
    // The top bar's clicks and menus.
    /** The top bar's controls, which the chrome owns. */
    TopBar& topBar() { return chromeController.topBar(); }
    void toggleFullScreen();
    /** The focus button: leaves edit mode (saving the layout) when entering focus mode. */
    void toggleFocusMode();
    /** The active layout's name and changed mark on the top bar. */
    void updateLayoutButton();
    void showOverflowMenu();
    void showLayoutMenu();
    /** The plug-in menu, whose choices belong to the plug-ins and the play controller. */
    void showPluginMenu();
    /** Hands a menu's choice to the controller whose feature it is; the window's own choices
        (full screen, settings, bug report) it carries out. inputs is the input list captured
        when the menu opened. */
    void runMenuChoice (TopBarMenus::Choice choice, const std::vector<TopBarMenus::MidiInputRow>& inputs);
    /** The options window on the page it showed last. */
    void openSettings();

    // Shortcut actions the other features own.
    void toggleMetronome();
    bool labelChordShortcut();

    //==============================================================================
    // Members, in construction order.

    // What the canvas hands its widgets and the pump paces frames by; updated with the
    // process-wide look (storedSettingsApplied, then every applied layout).
    LookController lookController;
    // Made before every other child: any of them may ask for a layout save while it lives.
    FrameController frameController;
    const bool storedSettingsApplied; // the stored look and behaviour, applied before any child

    HarmoLookAndFeel lookAndFeel;
    EngineServices& audioProcessor;
    const bool standalone;

    OptionsPanel optionsPanel; // never a child: its own window shows it

    EditBar editBar;
    WidgetPalette palette { builtInWidgetTypes() };
    ZirovUzielDialog zirovUzielDialog;
    RecordOverlay recordOverlay;

    std::unique_ptr<WidgetCanvas> canvas;
    WidgetInspector inspector;

    bool constructed = false;
    bool updateAvailable = false;
    ChromeLayout laidOut;
    int editBarWideApplied = -1, editBarNotNarrowApplied = -1; // -1: never applied
    bool launchTracked = false;                                // the launch usage events went out

    /** What every widget the canvas makes takes from the engine. */
    const WidgetContext widgetContext;

    bool hierarchyStepsPosted = false;

    LessonsController lessonsController;
    PromptsController promptsController;
    std::unique_ptr<LayoutLevelController> layoutLevelController;   // made with the canvas, before the start-up layout loads
    std::unique_ptr<LayoutController> layoutController;             // made once the start-up layout is on the canvas
    std::unique_ptr<ChordDisplayController> chordDisplayController; // made with the canvas's callbacks, after the start-up layout
    std::unique_ptr<CanvasEditController> canvasEditController;     // likewise
    ChromeController chromeController;
    StatusBarFeed statusBarFeed;

    // Feature controllers; made after every child they are given.
    TakesController takes { audioProcessor, chromeController.statusBar(), recordOverlay, standalone, takesHooks() };
    MidiFileController midiFile { audioProcessor, topBar().fileButton(), chromeController.statusBar(), recordOverlay, midiFileHooks() };
    PluginsController plugins { audioProcessor, topBar().pluginButton(), topBar().scanButton(), recordOverlay, pluginsHooks() };
    SourcesController sources { audioProcessor, recordOverlay, standalone, sourcesHooks() };
    PlayController play;                                  // made last, on the top-bar controls and the dialogs above
    std::unique_ptr<LookOptions> lookOptions;             // the options' look rows, on the controllers above
    std::unique_ptr<OptionsController> optionsController; // made once every feature is; closes its window before the panel goes

    std::unique_ptr<juce::VBlankAttachment> vblankAttachment; // made last; released first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
