#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasHost.h"
#include "canvas/DotGrid.h"
#include "canvas/FrameMenu.h"
#include "canvas/FxDeveloperSwitches.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetFrame.h"
#include "canvas/WidgetPopOut.h"
#include "canvas/WidgetTypeRegistry.h"
#include "look/LookContext.h"
#include "look/fx/Particles.h"
#include "music/MusicState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The component on which the widgets stand.

    It places every widget's frame on a grid of cols x rows cells scaled to its own size, owns
    the frames, draws the edit-mode dot grid and the alignment overlays, enters edit mode on a
    long press, keeps the selection and the z-order (the order of `frames`, last on top), and
    keeps undo and redo stacks of whole-layout snapshots. It hands its owner's look context down
    to the widgets and their pop-out windows (its surroundings' until the owner sets one). It reports to its owner, the main window, only
    through the callback members the owner assigns once; an empty callback is skipped.
    [[ message_thread ]]
*/
class WidgetCanvas final : public juce::Component,
                           private juce::Timer,
                           public CanvasHost,
                           public LookContext::Carrier
{
public:
    using ZMove = CanvasGeometry::ZMove;
    using WidgetFactory = std::function<std::unique_ptr<VizWidget> (const juce::String& type)>;

    /** An alignment line shown while a frame is dragged, and an equal-spacing marker. */
    using Guide = CanvasDrag::Guide;
    using SpacingPill = CanvasDrag::SpacingPill;

    static constexpr int kLongPressMs = 550;
    static constexpr juce::uint32 kSettingsBurstMs = 1500;

    /** `factory` makes every widget; `types` gives their frames' titles and minimum sizes and
        must outlive the canvas. */
    explicit WidgetCanvas (WidgetFactory factory, const WidgetTypeRegistry& types = WidgetTypeRegistry::none());
    ~WidgetCanvas() override;

    //==============================================================================
    std::function<void (bool)> onEditModeChanged;
    std::function<void()> onLayoutChanged;
    std::function<void (VizWidget*, const juce::String& type, const juce::String& fontFamily)> onWidgetSelected;
    std::function<void()> onSelectionCleared;
    std::function<void (VizWidget*, const juce::String& type, const juce::String& fontFamily)> onGearClicked;
    std::function<void (juce::XmlElement&, bool withWindowSize)> writeLayoutExtras;
    std::function<void (const juce::XmlElement&)> readLayoutExtras;
    std::function<void (int width, int height)> onRestoreWindowSize;
    std::function<void (int)> onGlobalKeyChanged;
    std::function<void (const VizWidget::ZirovUzielRequest&)> onZirovUzielRequest;
    std::function<void (const juce::String& type, const juce::XmlElement&)> onSaveTypeDefaults;
    std::function<const juce::XmlElement*(const juce::String& type)> typeDefaults;

    int mainBend = 0, mainMod = 0; // the main input's wheels, written by the main window each frame

    /** The effects overlay above every frame; stepped by pushAudioFrame. */
    Fx::ParticleLayer particles;
    MusicState fxState;                  // the last state handed to emitEffects
    std::vector<int> fxPrevNotes;        // held keys of the previous effects state
    int fxPrevRoot = -1;                 // root pitch class of the previous effects state
    std::vector<int> fxNewNotes;         // keys struck since the last effect feeding, ascending
    std::vector<Fx::BurstSpec> fxBursts; // scratch for the widgets' effect requests

    /** High-resolution milliseconds for the driver; tests install their own clock. */
    std::function<double()> highResMs = []
    { return juce::Time::getMillisecondCounterHiRes(); };
    /** Asks the window system whether a window is minimised, a round trip to the display server;
        tests replace it. */
    std::function<bool (juce::ComponentPeer&)> windowMinimised = [] (juce::ComponentPeer& peer)
    { return peer.isMinimised(); };
    /** A shown window is asked again whether it was minimised after this long; a minimised one
        on every frame, so its widgets tick again on the frame it comes back. */
    static constexpr double kMinimisedRecheckMs = 250.0;
    /** Reads the effects' developer switches (environment variables); tests replace it. */
    std::function<juce::String (const char*)> environment = [] (const char* name)
    { return juce::SystemStats::getEnvironmentVariable (name, {}); };

    WidgetFactory widgetFactory;
    const WidgetTypeRegistry& types;                // the owner's, outlives the canvas
    juce::OwnedArray<WidgetFrame> frames;           // z-order, last on top
    juce::Array<WidgetFrame*> selection;            // in the order selected
    juce::OwnedArray<WidgetPopOut> popOuts;         // windows of popped-out frames, deleted first
    std::vector<juce::String> undoStack, redoStack; // oldest first
    juce::String lastSavedXml;                      // snapshot text as of the last saveToFile
    juce::uint32 lastSettingsEditMs = 0;            // millisecond counter at the last pushSettingsUndo
    bool settingsBurstOpen = false;                 // no other undo step came since that snapshot
    juce::String pendingUndoXml;                    // snapshot taken when a frame was selected
    bool pendingUndo = false;
    int cols = 12, rows = 8;
    bool snapEnabled = true;
    int gridPx = 24;
    int gutter = 0;
    std::vector<Guide> guides;
    std::vector<SpacingPill> spacingPills;
    int savedWidth = 0, savedHeight = 0;
    int colorTheme = -1;
    int globalKeyIndex = 0;
    bool editMode = false;
    bool longPressArmed = false;
    double longPressStartMs = 0.0; // on highResMs

    /** The millisecond counter the settings-undo bursts are timed with; tests replace it. */
    std::function<juce::uint32()> millisecondCounter = []
    { return juce::Time::getMillisecondCounter(); };

    //==============================================================================
    // CanvasHost
    std::vector<Sibling> widgetsOfType (const juce::String& type) const override;
    VizWidget* widgetByUid (const juce::String& uid) const override;
    void refreshLayout() override;

    //==============================================================================
    /** Frame bounds from the grid: width followers first, then cells to pixels with the gutter. */
    void relayout();
    void setEditMode (bool on);
    /** Enters edit mode once a press on the empty canvas has been held kLongPressMs on
        highResMs, else waits for the rest; the long-press timer calls it. */
    void checkLongPress();

    /** A press on a frame: toggles it with Shift, Control or Command held, else makes it the
        selection unless it is already selected; then records every selected frame's start state
        and arms the pending undo snapshot. A null frame clears the selection. */
    void selectFrame (WidgetFrame* frame, juce::ModifierKeys modifiers);
    void selectAll();
    /** Brings the frames' selected flags and gear buttons in line with `selection` and tells the
        owner about a single selected widget or its absence. */
    void refreshSelectionState();

    void moveFrameZ (WidgetFrame* frame, ZMove move);
    void moveSelectedZ (ZMove move);
    void removeSelected();

    /** Gives every widget the key index, clamped to the keys there are. */
    void setGlobalKeyIndex (int index);

    void pushUndo();
    /** A settings edit: snapshots the layout as last saved, unless the previous edit was at most
        1500 ms ago (the clock restarts at every edit). */
    void pushSettingsUndo();
    /** Pushes the snapshot armed at the press when the layout changed since. */
    void commitPendingUndo();
    void undo();
    void redo();

    /** The edit-mode shortcuts: Backspace or Delete removes, Ctrl+A selects all, Ctrl+Z undoes,
        Ctrl+Shift+Z redoes, Ctrl+] / Ctrl+Shift+] move forward / to the front, Ctrl+[ /
        Ctrl+Shift+[ backward / to the back. True when the key was one of them (in edit mode). */
    bool handleEditKey (const juce::KeyPress& key);

    //==============================================================================
    /** Makes a widget of the type and frames it at the grid rectangle; null when the factory
        makes nothing. Takes no snapshot, does not save, select or report a change. */
    VizWidget* addWidget (const juce::String& type, float gx, float gy, float gw, float gh, const juce::String& fontFamily);

    /** The frame's drag step: width followers follow; in edit mode with grid snapping off and
        no Command or Control held, the frame aligns to the canvas and the other frames (guides,
        equal spacing, equal sizes) and the rest of a moved group follows it. */
    void frameDragging (WidgetFrame* frame);

    /** The frame that holds the widget, or null. */
    WidgetFrame* frameOf (const VizWidget* widget) const;

    //==============================================================================
    /** The per-frame driver, after the main window set mainBend and mainMod: own-source music
        states, wheels and audio ticks for every showing widget, the effects' developer switches,
        headroom, the widgets' effect requests and the particle layer's step. */
    void pushAudioFrame();
    /** Keeps the live state for the effects and collects the keys newly struck in it. */
    void emitEffects (const MusicState& state);

    /** Opens the frame's menu at the point (canvas coordinates), asynchronously. */
    void showFrameMenu (WidgetFrame* frame, juce::Point<int> point);
    /** The items that menu shows. */
    FrameMenu::Model frameMenu (WidgetFrame* frame, juce::Point<int> point) const;
    /** Acts on a menu result; a frame no longer on the canvas, or an unknown result, is ignored. */
    void frameMenuChosen (WidgetFrame* frame, juce::Point<int> point, int result);
    /** Moves the frame's widget into a window of its own; the frame keeps its place and shows a
        placeholder. */
    void popOutFrame (WidgetFrame* frame);
    /** Moves the widget back into its frame and deletes its window. */
    void bringBackFrame (WidgetFrame* frame);
    void bringAllBack();

    //==============================================================================
    // Arranging: each is one undo step, then relayout, save and onLayoutChanged.
    /** The selected frames to the grid's left (0), centre (1) or right (other) edge. */
    void alignSelected (int mode);
    /** Every frame centred in equal slices across (axis 0) or down (other), in their order. */
    void distributeAll (int axis);
    /** Every frame into a near-square grid in reading order. */
    void tidyUp();

    //==============================================================================
    /** The layout as XML (the caller owns it). The flag only reaches writeLayoutExtras. */
    std::unique_ptr<juce::XmlElement> buildLayoutXml (bool withWindowSize) const;
    /** Replaces every widget by the layout's; neither saves nor snapshots nor reports. */
    void applyLayoutXml (const juce::XmlElement& layout, bool restoreWindowSize);
    /** Writes the working layout file and keeps its snapshot text in lastSavedXml. */
    void saveToFile();
    /** The working layout file, "layout.xml" in the application-data folder. */
    static juce::File layoutFile();

    /** The start-up layout: the working layout file, else the default preset when one is named
        and exists, else the built-in arrangement. Takes lastSavedXml from what was applied. */
    void restoreAtStartup();
    /** The built-in arrangement of six widgets; empties the undo stacks, keeps cols and rows and
        does not save. */
    void loadDefaultLayout();

    // Named layouts. A name is trimmed and stripped of the characters no file name may hold
    // by every call alike, so a name saved can be loaded, found and deleted.
    static juce::File presetsDir();
    void saveAsPreset (const juce::String& name);
    /** Replaces the canvas by the preset, restores its window size and rewrites the working
        layout; a missing or unreadable preset changes nothing. */
    void loadPreset (const juce::String& name);
    /** Deletes the preset and clears the default and active names that name it. */
    static void deletePreset (const juce::String& name);
    static bool presetExists (const juce::String& name);
    static juce::String getDefaultPreset();
    static void setDefaultPreset (const juce::String& name);
    static juce::String getActivePreset();
    static void setActivePreset (const juce::String& name);
    static juce::File activePresetFile();
    static juce::File defaultPresetFile();
    static juce::File factorySeedMarkerFile();
    /** The marker that the active preset has changes not saved into it. */
    static juce::File activePresetDirtyFile();
    static void setActivePresetDirty (bool dirty);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    juce::String snapshotText() const;
    void restoreSnapshot (std::vector<juce::String>& from, std::vector<juce::String>& to);
    void releaseAfterDrag (WidgetFrame* frame);
    void releaseWithoutMovement();
    void clearFrames();
    void setWidgetKey (VizWidget& widget, int key);
    void feedOwnSource (VizWidget& widget);
    void updateHeadroom (const std::vector<VizWidget*>& showing);
    void feedEffects (const std::vector<VizWidget*>& showing);
    /** The widgets of frames on the canvas (not popped out) that show. */
    std::vector<VizWidget*> showingOnCanvas();
    /** Whether the canvas shows: visible up to a window on the desktop that is not minimised. */
    bool canvasShows();
    void runDeveloperSwitches();

    std::optional<FxDeveloperSwitches> switches; // read on the first frame
    DotGrid dotGrid;                             // its picture is kept only in edit mode
    bool minimisedWhenAsked = false;             // the window's answer at minimisedAskedMs
    double minimisedAskedMs = 0.0;               // on highResMs; 0 = never asked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetCanvas)
};

/** Writes a widget's style into a type-defaults element, in this order: "font", "glowMode",
    "glowAmount", "noteNames", "accentPaint". */
void writeStyleForDefaults (const VizWidget& widget, juce::XmlElement& element);
