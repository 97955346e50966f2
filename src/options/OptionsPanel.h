#pragma once

#include "engine/audio/Metronome.h"
#include "look/KeyboardFocusMark.h"
#include "look/LookContext.h"
#include "look/paint/AccentPaint.h"
#include "look/paint/SavedGradient.h"
#include "music/ChordDefinition.h"
#include "music/HoldOptions.h"
#include "options/CardBuilder.h"
#include "options/OptionsControls.h"
#include "options/OptionsGeometry.h"
#include "options/OptionsNav.h"
#include "options/chords/ChordPages.h"
#include "options/controls/AudioSourceListModel.h"
#include "options/controls/MidiInputsList.h"
#include "options/pages/AppearancePage.h"
#include "options/pages/VideoPage.h"
#include "options/pages/WorkspacePage.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class MetronomeBar;

/** The settings view: a searchable column of twelve pages and one scrolling page of cards.

    It holds no settings record. The main window pushes the values it shows through the setters
    (which never call back), and every edit leaves through one of the callback members, each
    called only when set and always on the message thread. Colours come from the look context
    of the window it stands in, or the one it carries (`setLookContext`) when it is shown in a
    window of its own. In card mode it draws a 760 × 560 card over a darkened backdrop; with
    `fullSize` the card is the whole panel. [[ message_thread ]]
*/
class OptionsPanel : public juce::Component,
                     public LookContext::Carrier,
                     private juce::ChangeListener,
                     private juce::ComponentListener
{
public:
    OptionsPanel();
    ~OptionsPanel() override;

    //==============================================================================
    // Edits leave through these, in the order of the pages that fire them.
    std::function<void (bool host)> onHostLesson;
    std::function<void (const juce::String& code)> onJoinLesson;
    std::function<void()> onCopyLessonLink;
    std::function<void (int ms)> onLessonDelay;
    std::function<void (bool)> onHearLessonPartner;
    std::function<void (const juce::String& paintText)> onLessonPartnerColour; // empty: same as the accent
    std::function<void (int mode)> onThemeMode;                                // 0 dark, 1 light
    std::function<void (juce::uint32 argb)> onAccentColour;
    std::function<void (juce::uint32 argb)> onCanvasBackgroundColour; // 0: the theme's window colour
    std::function<void (bool)> onTransparentBackground;
    std::function<void()> onLeaveEditMode;
    std::function<void()> onResetStuckNotes;
    std::function<void (const juce::String& identifier, bool enabled)> onMidiInputEnabled;
    std::function<bool (const juce::String& identifier, const juce::String& name)> isMidiInputEnabled;
    std::function<bool (const juce::String& identifier, const juce::String& name)> isMidiInputSilent;
    std::function<void (const juce::MidiDeviceInfo&, bool silent)> onMidiInputSilent;
    std::function<void (bool)> onLiveOutputEnabled;
    std::function<void (int mode)> onLiveOutputAlphaMode;      // 0 straight, 1 premultiplied, 2 both
    std::function<void (juce::String path)> onBackdropPicture; // empty: removed
    std::function<void (int fit)> onBackdropFit;               // 0 fill, 1 fit, 2 stretch, 3 tile
    std::function<void (float dim)> onBackdropDim;             // 0 .. 0.8
    std::function<void (const std::vector<juce::uint32>&)> onSavedAccentsChanged;
    std::function<void (const AccentPaint& paint, bool commit)> onAccentPaint; // commit false: a live preview
    std::function<void (const std::vector<SavedGradient>&)> onSavedGradientsChanged;
    std::function<void (bool)> onGlowEnabled;
    std::function<void (float amount)> onGlowAmount; // 0.2 .. 1
    std::function<void (bool)> onGpuEffects;
    std::function<void (bool)> onParticlesEnabled;
    std::function<void (int mode)> onFrameRate; // 0 match the display, 1 60 fps
    std::function<void (int style)> onParticleStyle;
    std::function<void (int map)> onMeterColourMap; // -1 per widget, else a colour map
    std::function<void (const juce::String& family)> onInterfaceFont;
    std::function<void (const juce::String& identifier)> onMidiOutDevice;
    std::function<void (int kind, bool)> onAudioSourceEnabled;
    std::function<void (int kind, float gain)> onAudioSourceGain;
    std::function<void (int kind, juce::uint32 trackMask)> onAudioSourceTracks;
    std::function<void (int kind, bool)> onAudioSourceMono;
    std::function<void (const juce::String& name)> onInputDevice;
    std::function<void (const juce::String& name)> onAudioOutputDevice;
    std::function<void (const juce::String& typeName)> onAudioDriverType;
    std::function<void (bool)> onSustainPedal;
    std::function<void (bool)> onHoldLastChord;
    std::function<void (bool)> onHoldLabelOnly;
    std::function<void (bool)> onFadeHeldNotes;
    std::function<void (bool)> onKeepBassNote;
    std::function<void (const std::vector<ChordDefinition>&)> onChordDefinitionsChanged;
    std::function<void (bool listening)> onChordCaptureActive;
    std::function<void (bool)> onStatusBarVisible;
    std::function<void (int item, bool shown)> onStatusBarItem; // item 0 .. 6
    std::function<void (const juce::String& family)> onWidgetFont;
    std::function<void (bool)> onFollowMidiFileTempo;
    std::function<void (int style)> onNoteNames; // 0 English, 1 Solfège français, 2 Solfège English
    std::function<void (int size)> onUiSize;     // 0 S, 1 M, 2 L
    std::function<void (int px)> onCanvasGutter; // 0 .. 24
    std::function<void()> onToggleRecording;
    std::function<juce::Array<juce::File>()> onGrabClip; // writes the recent audio, returns its files
    std::function<void (juce::Array<juce::File>)> onShowSavedFiles;
    std::function<void (int seconds)> onClipLength;
    std::function<void (int bits)> onRecordBitDepth;
    std::function<void (bool)> onCopyToClipboard;
    std::function<void()> onChooseRecordingsFolder;
    std::function<void()> onRevealRecordingsFolder;
    std::function<void()> onToggleVideoRecording;
    std::function<void (int)> onVideoResolution;
    std::function<void (int)> onVideoFrameRate;
    std::function<void (int)> onVideoFormat;
    std::function<void (bool)> onVideoAlpha;
    std::function<void (int codecId)> onVideoAlphaCodec;
    std::function<void (int megabytes)> onVideoMaxSize;
    std::function<void (int seconds)> onVideoTargetLength;
    std::function<void()> onChooseVideoFolder;
    std::function<void()> onRevealVideoFolder;
    std::function<void (int ms)> onCaptureSync;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onReportBug;
    std::function<void (bool)> onShareUsageData;
    std::function<void()> onCloseRequested; // "Done", "Cancel"; in card mode a click outside the card

    /** The MIDI inputs list asks this for its rows, with each input's state; the window answers
        from its MIDI hub. Unset: the system's inputs, their state from isMidiInputEnabled (else
        the device manager) and isMidiInputSilent. */
    std::function<std::vector<MidiInputsList::Row>()> midiInputRows;

    bool fullSize = false; // fills its window: no window bar, backdrop or click-outside rule

    //==============================================================================
    /** What the Interface, Meter gradient and Text & notes pages show as selected. */
    struct Shown
    {
        juce::uint32 accentColour = AccentPaint::kDefaultColour; // the solid accent
        AccentPaint accentPaint;                                 // in force; a gradient or solid
        std::vector<juce::uint32> savedAccents;                  // newest first, at most 12
        std::vector<SavedGradient> savedGradients;
        int backdropIndex = 0; // into the backdrop palette, -1 when the colour is not in it
        juce::String backdropPicture;
        bool gradientEditorOpen = false;
        bool gpuAvailable = false, gpuFailed = false, gpuWanted = false;
        bool standalone = false; // the window can render a transparent background
        bool lessonStatePushed = false;
        juce::String lessonsUnavailable;   // why lessons cannot run in this build; empty when they can
        juce::String usageDataUnavailable; // why usage data cannot be shared; empty when it can
        int meterMapIndex = 0;             // 0 per widget, else colour map + 1
        int noteNamesIndex = 0;            // NoteNames style
    };

    /** Where the last layout put the painted cells, in the content's coordinates. */
    struct Cells
    {
        std::vector<juce::Rectangle<int>> gradient; // built-ins, saved, then "New gradient"
        std::vector<juce::Rectangle<int>> accentSwatch, savedSwatch, backdropSwatch;
        juce::Rectangle<int> customSwatch;
        std::vector<juce::Rectangle<int>> meterMap, noteName;
        juce::Rectangle<int> capture;
    };

    using DefinitionMode = DefinitionStage::Mode;

    static constexpr int kMaxSavedAccents = 12;

    /** Whether a gradient tile shows as the accent in force: at least two stops, as many as the
        tile's, each of the same colour at a position equal but for rounding. */
    static bool isSelectedGradient (const AccentPaint& paint, const SavedGradient& gradient);
    static const std::vector<juce::uint32>& accentPalette();   // the nine preset accents
    static const std::vector<juce::uint32>& backdropPalette(); // 0 first: the theme's window colour
    /** The footer's product name and version, the version as this build was given it. */
    static juce::String footerText();

    //==============================================================================
    // Values pushed when the options open, in the order the window pushes them. None calls back,
    // except that a custom solid accent is saved (onSavedAccentsChanged).
    void setSavedAccents (std::vector<juce::uint32> accents); // cut to the first 12
    void setThemeMode (int mode);                             // clamped to -1..1; -1 selects none
    void setAccent (const juce::String& paintText, juce::uint32 solidColour);
    void setSavedGradients (std::vector<SavedGradient> gradients);
    void setCanvasColour (juce::uint32 argb);
    void setCanvasTransparent (bool transparent, bool canRenderTransparency);
    void setBackdropPicture (const juce::String& path, int fit, float dim);
    void setGlow (bool enabled, float amount);
    /** The GPU switch as the user set it, whether this machine offers the GPU, and whether a GPU
        error turned it off this session. */
    struct GpuState
    {
        bool wanted = false, available = false, failed = false;
    };
    void setGpu (const GpuState& gpu);
    /** The particle switch and style (0 to 9, limited): the first style row shows styles 0 to 4,
        the second 5 to 9, the other row nothing. */
    void setParticles (bool on, int style);
    static constexpr int kParticleStylesPerRow = 5;
    void setFrameRate (int frameRate); // above 0: 60 fps
    void setMeterColourMap (int map);  // -1 per widget
    void setInterfaceFont (const juce::String& family);
    void setWidgetFont (const juce::String& family);
    void setNoteNames (int style);
    void setUiSize (int size);
    void setGutter (int px);
    void setLessonState (bool hosting, bool hearPartner);
    /** Why this build cannot run lessons (empty: it can). The lesson card then says so and
        disables starting and joining. */
    void setLessonsUnavailable (const juce::String& reason);
    /** The lesson partner's note colour as stored: empty follows the accent; a paint text that
        is none of the offered colours selects nothing. */
    void setLessonPartnerColour (const juce::String& paintText);
    void setDetection (bool sustainPedal, const HoldOptions& hold);
    void setStatusBar (bool visible, const std::array<bool, OptionsControls::kStatusItems>& items);
    void setShareUsageData (bool share);
    /** Why this build cannot share usage data (empty: it can). The switch then shows off and
        disabled, and its row says why; the stored choice is left as it is. */
    void setUsageDataUnavailable (const juce::String& reason);
    enum class Build
    {
        standalone,
        plugin // hosted: the metronome can follow the host's tempo
    };
    /** The metronome the Metronome page edits directly, without a callback, shown as it stands
        (null: the page says it is starting), and whether its tempo follows the MIDI file. */
    void setMetronome (Metronome* metronomeToEdit, Build buildKind, bool followMidiFile);
    /** The output device the user pinned; empty follows the system default. */
    void setPinnedOutput (const juce::String& deviceName);
    /** The shell's device manager (null in a plug-in): the Devices page listens to it and sets
        its driver, rate and buffer size itself. It must outlive the panel or be unset first. */
    void setDeviceManager (juce::AudioDeviceManager* manager);
    /** The MIDI outputs to offer and the stored choice. A choice not among them stays chosen,
        shown by its stored name as not connected (the output reconnects when it returns); one
        back under a new identifier is found by its name, as the output finds it. */
    void setMidiOutputs (const juce::Array<juce::MidiDeviceInfo>& outputs, const juce::String& currentIdentifier, const juce::String& currentName = {});
    void setLessonStatus (const juce::String& status, int syncDelayMs);
    void setCaptureSync (int ms);
    void setCopyToClipboard (bool copy);

    // Kept current while the options are open.
    void setAudioSources (std::vector<AudioSourceDesc> sources); // re-lays the page when the count changes
    void setRecordTracks (const juce::Array<int>& tracks);       // 0-based: 0 is T1
    void setInputDevices (const juce::StringArray& names, const juce::String& selected);
    void setRecordingState (bool recording);
    void setRecordingConfig (int clipSeconds, int bitDepth, const juce::File& folder);
    void setSavedFile (const juce::File& file, int moreFiles);
    void setVideoRecordingState (bool recording);
    /** How a status line reads: a plain note, or a failure in the danger colour. */
    enum class StatusTone
    {
        note,
        failure
    };
    /** Replaces the video status line until the next take state (a take's end, a failure). */
    void setVideoStatus (const juce::String& text, StatusTone tone);
    void setChordDefinitions (std::vector<ChordDefinition> definitions);
    /** The naming style and key index the chord definition editor and capture card spell with. */
    void setChordNaming (int style, int keyIndex);
    /** A chord played while the definitions page listens; ignored at any other stage. */
    void setChordCapture (const std::vector<int>& notes);
    void setUpdate (bool updaterAvailable, bool updateFound);
    void setUpdateChecked();

    /** What the saved-gradient menu's items do: 1 edit, 2 duplicate, 3 delete; 0 or less is a
        dismissed menu. An index no longer in the list does nothing. */
    void applyGradientMenuChoice (int userIndex, int choice);
    /** What the saved-accent menu's one item (1, "Remove from saved") does. */
    void applySavedAccentMenuChoice (int index, int choice);
    /** The gradient tile that shows the accent in force, or -1. */
    int selectedGradientTile() const;
    /** The accent picker while its call-out is open. */
    juce::ColourSelector* openAccentPickerOrNull() const { return accentPicker.getComponent(); }

    /** Starts listening for a chord to define, as "Add definition" does. */
    void startChordCapture();

    //==============================================================================
    int page() const noexcept { return currentPage; }
    /** Shows a page as a click on its navigation entry does: scrolled to the top. */
    void showPage (int page);
    const Shown& shown() const noexcept { return state; }
    const Cells& cells() const noexcept { return cellRects; }
    const PageLayout& pageLayout() const noexcept { return laidOut; }
    const juce::String& title() const noexcept { return pageTitle; }
    const juce::String& subtitle() const noexcept { return pageSubtitle; }
    DefinitionMode definitionMode() const noexcept { return chordPage.stage().mode(); }
    const std::vector<int>& capturedNotes() const noexcept { return chordPage.stage().notes(); }
    const std::vector<ChordDefinition>& definitions() const noexcept { return chordPage.definitions(); }
    bool canRenderTransparency() const noexcept { return state.standalone; }
    /** The font families the font menus list now (they follow the installed fonts). */
    const juce::StringArray& families() const noexcept { return pageControls.interfaceFont.families(); }
    /** The navigation column's entries as last painted. */
    std::vector<OptionsNav::Entry> navEntries() const;

    OptionsControls& controls() noexcept { return pageControls; }
    ChordPages& chordPages() noexcept { return chordPage; }
    MetronomeBar* metronomeStrip() const noexcept { return metronomeBar.get(); }
    const juce::String& pinnedOutput() const noexcept { return pinnedOutputName; }

    /** The Devices page's driver, output, rate and buffer choices, read again from the device
        manager; its MIDI inputs, asked again. */
    void refreshAudioDevices();
    void refreshMidiInputs();
    AppearancePage& appearance() noexcept { return appearancePage; }
    VideoPage& video() noexcept { return videoPage; }
    WorkspacePage& workspace() noexcept { return workspacePage; }
    juce::TextEditor& search() noexcept { return searchField; }
    juce::Viewport& scroller() noexcept { return viewport; }
    juce::Component& pageContent() noexcept { return content; }
    IconTextButton& updateButton() noexcept { return footerUpdate; }
    IconTextButton& revealLogButton() noexcept { return footerRevealLog; }
    IconTextButton& footerReportBugButton() noexcept { return footerReportBug; }
    IconTextButton& cancelButton() noexcept { return footerCancel; }
    IconTextButton& doneButton() noexcept { return footerDone; }

    /** Re-applies the theme's colours to the labels, fields and lists that keep one. */
    void applyThemeColours();
    /** Lays the page out again at the content's width without moving the visible part. */
    void reflowKeepingScroll();
    /** Lays the current page out for a content width (at least 320). */
    void layoutContent (int width);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    /** Escape (no modifier) anywhere in the panel asks to close, as "Done" does. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Tab walks the panel's controls in JUCE's order, with a visible mark on the one it reached. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** The mark Tab leaves on the focused control. */
    const KeyboardFocusMark& keyboardMark() const noexcept { return focusMark; }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // a new window may carry another theme

private:
    friend class AppearancePage;
    friend class VideoPage;
    friend class WorkspacePage;

    /** Holds every page control and paints what is not a control. */
    class Content : public juce::Component
    {
    public:
        explicit Content (OptionsPanel& ownerPanel)
            : owner (ownerPanel)
        {
        }
        void paint (juce::Graphics& g) override { owner.paintContent (g); }
        void mouseDown (const juce::MouseEvent& e) override { owner.onContentMouseDown (e); }

    private:
        OptionsPanel& owner;
    };

    // Construction
    void buildInterfaceControls();
    void buildTextControls();
    void buildSwitches();
    void buildMetronomeControls();
    static int partnerColourId (const juce::String& paintText); // 0 for none of the offered colours
    void buildRecordingControls();
    void buildDeviceControls();
    void buildLessonControls();
    void buildCaptureControls();
    void buildFooter();
    void buildSearch();

    // Layout
    void put (juce::Component& c, juce::Rectangle<int> bounds);
    void placeToggleRow (juce::Rectangle<int> row, const juce::String& title, const juce::String& hint, ToggleSwitch& toggle);
    void toggleRow (CardBuilder& card, const juce::String& title, const juce::String& hint, ToggleSwitch& toggle);
    void labelledRow (CardBuilder& card, juce::Label& label, juce::Component& control, int labelWidth, int controlWidth);
    struct LabelledControl
    {
        juce::Label& label;
        juce::Component& control;
        int controlWidth;
    };
    /** A labelled row for each control, one under the other, every label `labelWidth` wide. */
    void labelledRows (CardBuilder& card, int labelWidth, std::initializer_list<LabelledControl> rows);
    void calloutBlock (juce::Rectangle<int>& area, const juce::String& text);
    juce::Rectangle<int> accentNoteRow (CardBuilder& card, const juce::String& text, int reserve);
    std::vector<juce::Rectangle<int>> swatchRow (CardBuilder& card, juce::Label& label, int count);
    std::vector<juce::Rectangle<int>> pickerBlock (CardBuilder& card, int count, int cellHeight);
    void layoutPage (juce::Rectangle<int>& area);
    void layoutDetection (juce::Rectangle<int>& area);
    void layoutChordDefinitions (juce::Rectangle<int>& area);
    ChordPages::Hooks chordPageHooks();
    void layoutDevices (juce::Rectangle<int>& area);
    void layoutLesson (CardBuilder& card);
    void layoutMetronome (juce::Rectangle<int>& area);
    void layoutRecording (juce::Rectangle<int>& area);
    void applyDeviceAndCaptureColours (const Theme& theme);

    // The Devices and Audio recording pages
    void chooseDriver();
    void chooseOutput();
    void chooseRateOrBuffer (juce::ComboBox& combo);
    void midiInputClicked (const MidiInputsList::Row& row, MidiInputsList::Hit hit);
    std::vector<MidiInputsList::Row> systemMidiInputs() const;
    void savedFilesArrived (const juce::Array<juce::File>& files);
    void captureSyncTyped();

    // Painting
    void paintContent (juce::Graphics& g);
    void paintNav (juce::Graphics& g, const Theme& theme, const OptionsGeometry& geometry);

    // Clicks on what the pages paint: toggle-row texts, then the current page's cells
    void onContentMouseDown (const juce::MouseEvent& e);

    // The Meter gradient and Text & notes pages; each click returns whether it hit a cell
    void layoutMeterGradient (juce::Rectangle<int>& area);
    bool clickMeterCells (const juce::MouseEvent& e);
    void paintMeterCells (juce::Graphics& g, const LookContext& look);
    void layoutTextAndNotes (juce::Rectangle<int>& area);
    bool clickNoteNameCells (const juce::MouseEvent& e);
    void paintNoteNameCells (juce::Graphics& g, const LookContext& look);

    // The Interface page: its cells, the accent picker and the menus of saved accents and gradients
    void layoutInterface (juce::Rectangle<int>& area);
    bool clickInterfaceCells (const juce::MouseEvent& e);
    void paintInterfaceCells (juce::Graphics& g, const LookContext& look);
    void gradientPicked (const SavedGradient& gradient);
    void showGradientMenu (int userIndex);
    void showSavedAccentMenu (int index);
    void openAccentPicker();
    void commitSavedAccent();
    /** Keeps a custom colour first among the saved accents (at most 12) and reports the list;
        false, and nothing changes, for a preset or a colour already saved. */
    bool saveCustomAccent (juce::uint32 argb);
    void pickAccent (juce::uint32 argb);

    void searchChanged();
    void searchReturned();
    void refreshVideoRows();
    juce::Rectangle<int> navColumn() const;
    juce::Font uiFont (float size, int weight) const { return LookContext::of (*this).uiFont (size, weight); }
    juce::Font monoFont (float size, int weight) const { return LookContext::of (*this).uiMonoFont (size, weight); }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentBeingDeleted (juce::Component& component) override;

    juce::TextEditor searchField;
    juce::String searchText; // trimmed, lower case
    mutable int navScroll = 0;
    juce::String pageTitle, pageSubtitle;
    PageLayout laidOut;
    Cells cellRects;
    Content content { *this };
    juce::Viewport viewport;
    int currentPage = 0;

    Shown state;
    juce::Array<int> recordTracks;
    juce::StringArray inputDeviceNames;
    bool updaterAvailable = false, updateFound = false;
    StatusTone videoStatusTone = StatusTone::note;
    Metronome* metronome = nullptr; // the processor's; outlives the panel
    Build build = Build::standalone;
    juce::AudioDeviceManager* deviceManager = nullptr; // the shell's; outlives the panel
    juce::String pinnedOutputName;
    juce::StringArray midiOutIds; // index-aligned with the MIDI out items from id 2
    MidiInputsList midiInputList;
    AudioSourceListModel sourceList;

    OptionsControls pageControls;
    ChordPages chordPage { pageControls.captureKeyboard, chordPageHooks() };
    std::unique_ptr<MetronomeBar> metronomeBar; // made on the first metronome, a child of content
    IconTextButton footerUpdate { "Check for updates" }, footerRevealLog { "Reveal log" }, footerReportBug { "Report a bug..." };
    IconTextButton footerCancel { "Cancel" }, footerDone { "Done" };
    juce::Component::SafePointer<juce::ColourSelector> accentPicker; // owned by its call-out box
    AppearancePage appearancePage { *this };
    VideoPage videoPage { *this, content };
    WorkspacePage workspacePage { *this, content };
    KeyboardFocusMark focusMark { *this }; // last: it watches the controls above

    JUCE_DECLARE_WEAK_REFERENCEABLE (OptionsPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
