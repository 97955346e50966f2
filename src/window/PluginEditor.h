#pragma once

#include "canvas/EditBar.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetInspector.h"
#include "canvas/WidgetPalette.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/midi/MidiTracks.h"
#include "engine/services/EngineServices.h"
#include "look/HarmoLookAndFeel.h"
#include "look/IconTextButton.h"
#include "look/LookContext.h"
#include "look/SegmentedControl.h"
#include "music/HoldAndKeep.h"
#include "online/CrashReports.h"
#include "platform/TonariumNative.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/harmony/ZirovUzielDialog.h"
#include "window/OptionsPanel.h"
#include "window/chrome/ChromeController.h"
#include "window/chrome/FloatingControls.h"
#include "window/chrome/StatusBar.h"
#include "window/chrome/StatusBarFeed.h"
#include "window/chrome/TopBarLayout.h"
#include "window/chrome/TopBarMenus.h"
#include "window/frame/FrameController.h"
#include "window/layout/LayoutController.h"
#include "window/layout/LayoutLevelState.h"
#include "window/layout/LayoutMenu.h"
#include "window/lessons/LessonsController.h"
#include "window/midifile/MidiFileController.h"
#include "window/play/PlayController.h"
#include "window/plugins/PluginsController.h"
#include "window/prompts/PromptsController.h"
#include "window/sources/SourcesController.h"
#include "window/takes/RecordOverlay.h"
#include "window/takes/TakesController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <concepts>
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

    /** For a processor that is its own services, as the application's is. */
    template <typename Processor>
    requires std::derived_from<Processor, juce::AudioProcessor> && std::derived_from<Processor, EngineServices>
    explicit AudioPluginAudioProcessorEditor (Processor& p)
        : AudioPluginAudioProcessorEditor (p, p)
    {
    }

    ~AudioPluginAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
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
        has been silent for 100 ms, and keeps a 60 Hz slot grid. */
    void timerCallback() override;

    /** The display-refresh driver: runs a frame at most every 58/9 ms while following the
        display. Called by `vblankAttachment`. */
    void displayRefresh();

    /** Whether the processor runs inside the standalone shell; several children and steps exist
        only there. */
    bool isStandalone() const { return standalone; }

    /** The feature controllers, for tests that drive a feature inside the whole window. */
    TakesController& takesController() { return takes; }
    MidiFileController& midiFileController() { return midiFile; }
    PluginsController& pluginsController() { return plugins; }
    SourcesController& sourcesController() { return sources; }
    /** The source and plug-in modes, the instrument and the music feed. */
    PlayController& playController() { return play; }

    /** The top bar, the window around the content, the shortcuts and the control map. */
    ChromeController& chrome() { return chromeController; }

    //==============================================================================
    // Members, in construction order.

    std::unique_ptr<juce::VBlankAttachment> vblankAttachment; // made last; released first
    // What the canvas hands its widgets and the pump paces frames by; updated with the
    // process-wide look (storedSettingsApplied, then every applied layout).
    LookContext lookContext;

private:
    // The window's own children (bars, dialogs placed on it) paint in the same look.
    const LookContext& providedLookContext() const override { return lookContext; }

    // Made before every other child: any of them may ask for a layout save while it lives.
    FrameController frameController;

public:
    juce::String noteFont;
    int uiSize = 1;
    float uiScale = 1.0f;

    const bool storedSettingsApplied; // the stored look and behaviour, applied before any child
    HarmoLookAndFeel lookAndFeel;
    EngineServices& audioProcessor;
    const bool standalone;

    OptionsPanel optionsPanel; // never a child: its own window shows it

    EditBar editBar;
    StatusBar statusBar;
    WidgetPalette palette { builtInWidgetTypes() };
    ZirovUzielDialog zirovUzielDialog;
    RecordOverlay recordOverlay;
    std::unique_ptr<FloatingControls> floatingControls; // standalone only

    std::unique_ptr<WidgetCanvas> canvas;
    WidgetInspector inspector;

    bool constructed = false;

    // Top bar, layout pass, window geometry and chrome.
    bool updateAvailable = false;
    bool sourceMenuInOverflow = false; // no room for the source controls: the overflow menu offers them
    juce::Rectangle<int> topBarArea, editBarArea, statusBarArea;
    int editBarWideApplied = -1, editBarNotNarrowApplied = -1; // -1: never applied
    int chromeLayoutPasses = 0;                                // layout passes run; read by tests

    void toggleFullScreen();

    // Top-bar clicks; the menus, layouts, files and devices behind them fill these.
    void showOverflowMenu();
    void showLayoutMenu();
    /** The options window; until it exists, the shell's own audio and MIDI dialog. */
    void openSettings();

    //==============================================================================
    // Layouts: the layout-level state, named layouts, the palette, inspector and type defaults,
    // and chord labels.
    bool paletteOpen = false;
    std::unique_ptr<juce::XmlElement> unrestoredPluginState; // read from a layout; the plug-in has not loaded it yet
    int optionsPageRequested = -1;                           // the options page last asked for
    /** The displays the layout resolution looks at; tests give their own. */
    std::function<std::vector<WindowGeometry::Display>()> layoutDisplays = []
    { return WindowGeometry::desktopDisplays(); };

    /** Re-applies the stored look and behaviour everywhere after a layout was read. */
    void reapplyLookAndBehaviour();

    void storeTypeDefaults (const juce::String& type, const juce::XmlElement& settings);

    /** Puts a list of chord definitions in force, stores it and lets the next frame show it. */
    void applyChordDefinitions (std::vector<ChordDefinition> definitions);

    //==============================================================================

    // Capture upkeep, the unasked prompts and the bug-report facts.

    bool launchTracked = false; // the launch usage events went out

    //==============================================================================
    // Steps whose behaviour later work fills; the frame and the wiring call them in place.

    void refreshChrome();

    /** Shows or hides the chrome (top bar, status bar, edit bar). */
    void setFocusMode (bool on);

    /** The canvas's palette path: a widget of the type at its catalogue size, saved at once. */
    void addWidgetFromPalette (const juce::String& type);

    //==============================================================================
    // The frame's own steps, in the order runFrame calls them.

    void pushCanvasAudioFrame();

    // Steps that later work fills, called in place.
    void showInputSourceNotice();
    void recordUsageEvents();

    /** The frame's clocks, gap recovery, layout autosave and the shell's state flush. */
    FrameController& frame() { return frameController; }
    /** The named layouts: the active one, its changed mark and the layout menu's choices. */
    LayoutController& layouts() { return *layoutController; }
    /** The prompt card, the unasked prompts and the bug-report dialog. */
    PromptsController& prompts() { return promptsController; }
    /** The lesson client and its stored delay. */
    LessonsController& lessons() { return lessonsController; }

private:
    // Steps of the chrome, layout and frame that only the window itself calls.
    /** The volume slider and the instrument button: their looks from the top bar, their
        behaviour from the play controller; after the status bar. */
    void configureInstrumentControls();
    /** The focus button: leaves edit mode (saving the layout) when entering focus mode. */
    void toggleFocusMode();
    void editModeChanged (bool editing);
    /** Hides the widget palette and gives the edit bar's palette button its plain look. */
    void closePalette();
    LayoutLevelState::WindowValues windowValues() const;
    void writeLayoutState (juce::XmlElement& root, bool withWindowSize);
    void readLayoutState (const juce::XmlElement& root);
    /** A layout's stored content size: opened at, or replaced when it lies on the size floor. */
    void resolveLayoutSize (int width, int height);
    /** The active layout's name and changed mark on the top bar. */
    void updateLayoutButton();
    void setPaletteOpen (bool open);
    void wireInspectorEdits();
    VizWidget* singleSelectedWidget() const;
    /** One inspector edit of the single selected widget: a settings undo step, the edit, a save
        and a layout change; nothing without exactly one selected widget. */
    void editSelectedWidget (const std::function<void (VizWidget&)>& edit);
    void duplicateSelected();
    const juce::XmlElement* storedTypeDefaults (const juce::String& type) const;
    void openChordLabelDialog (const std::vector<int>& notes, const ChordDefinition* existing);
    /** Opens the options window on a page. */
    void openOptions (int page);
    /** A widget's chord-label request: the label dialog for the notes, or a change to the list
        of chord definitions. */
    void handleChordLabelRequest (const VizWidget::ZirovUzielRequest& request);
    /** Puts the definition in force in place of any with its mask, and stores the list. */
    void adoptChordDefinition (const ChordDefinition& definition, bool sessionOnly);
    void showInspectorFor (VizWidget* widget, const juce::String& type, const juce::String& font);
    /** Sets the global key everywhere it shows and stores it with the session. */
    void setGlobalKey (int keyIndex);
    void keepKeyboardFocus();
    /** The plug-in menu, whose choices belong to the plug-ins and the play controller. */
    void showPluginMenu();
    /** Hands a menu's choice to the controller whose feature it is; the window's own choices
        (full screen, settings, bug report) it carries out. inputs is the input list captured
        when the menu opened. */
    void runMenuChoice (TopBarMenus::Choice choice, const std::vector<TopBarMenus::MidiInputRow>& inputs);

    FrameController::Hooks frameHooks();
    /** The top bar's controls, which the chrome owns. */
    TopBar& topBar() { return chromeController.topBar(); }
    TopBar::Clicks topBarClicks();
    ChromeController::Shortcuts shortcuts();
    WindowConfig::Hooks windowHooks();
    // Shortcut actions the other features own.
    void toggleMetronome();
    bool labelChordShortcut();
    /** Saves the working layout within 500 ms; for changes that come from outside the canvas. */
    void scheduleLayoutSave() { frameController.scheduleLayoutSave(); }
    /** Marks the active named layout changed (or not). */
    void setLayoutDirty (bool dirty) { layoutController->setDirty (dirty); }
    /** After a wall-clock gap: releases every note and starts the device upkeep afresh. */
    void recoverFromGap();
    void installLayoutHooks();
    void wireCanvasAndInspector();
    void applyGlobalKey();
    void configureEditBar();
    void wireEditBar();
    void wirePaletteAndDialogs();
    void makeFloatingControls();
    void wireOptionsPanel();
    void configureStatusBar();
    void wireStatusBar();
    void unhookOutsideCallbacks();

    /** What the window adds to a bug report: the host, audio and MIDI set-up, layout and size. */
    void describeSession (BugReportFacts::Facts& facts) const;
    TakesController::Hooks takesHooks();
    MidiFileController::Hooks midiFileHooks();
    PluginsController::Hooks pluginsHooks();
    SourcesController::Hooks sourcesHooks();
    PlayController::Hooks playHooks();

    /** What every widget the canvas makes takes from the engine. */
    const WidgetContext widgetContext;

    bool hierarchyStepsPosted = false;
    std::unique_ptr<juce::XmlElement> layoutExtras; // the working layout's window-level attributes as read

    LessonsController lessonsController;
    PromptsController promptsController;
    std::unique_ptr<LayoutController> layoutController; // made once the start-up layout is on the canvas
    ChromeController chromeController;
    StatusBarFeed statusBarFeed;

    // Feature controllers; made after every child they are given.
    TakesController takes { audioProcessor, statusBar, recordOverlay, standalone, takesHooks() };
    MidiFileController midiFile { audioProcessor, topBar().fileButton(), statusBar, recordOverlay, midiFileHooks() };
    PluginsController plugins { audioProcessor, topBar().pluginButton(), topBar().scanButton(), recordOverlay, pluginsHooks() };
    SourcesController sources { audioProcessor, recordOverlay, standalone, sourcesHooks() };
    PlayController play; // made last, on the top-bar controls and the dialogs above
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
