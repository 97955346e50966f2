/*
 * Builds the main window, hooks it into the standalone shell and takes it down again. The
 * constructor makes the canvas, loads the working layout onto it, wires the children around it and
 * starts the frame drivers near its end, when there is a whole window to draw. The destructor
 * stops those drivers before it saves the pending layout and closes what floats outside the
 * window. Between the two, parentHierarchyChanged does the steps that need an enclosing document
 * window. Work posted for later holds SafePointers, since the window may be gone when it runs.
 */
#include "window/PluginEditor.h"

#include "base/SavedFile.h"
#include "base/TonariumLog.h"
#include "canvas/FrameClock.h"
#include "canvas/WidgetFrame.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/midi/MidiTracks.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "look/fx/GpuFx.h"
#include "look/fx/Particles.h"
#include "look/paint/GradientLibrary.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "online/CrashReports.h"
#include "options/controls/SourceRowComponent.h"
#include "platform/AutoUpdater.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/ShutdownScreen.h"
#include "window/layout/BuiltInLayouts.h"
#include "window/layout/LayoutLevelState.h"
#include "window/play/EngineWidgetContext.h"

namespace
{
// An interval for the timer, not the length of a frame: 1000 / 16 asks for 62.5 ticks a second,
// slightly more than the 60 Hz slot grid, so a tick need not bring a frame.
constexpr int kTimerMs = 16;

// Called while the members are still being initialised. The answer lands in `standalone`, which
// recordOverlay, chromeController, takes and sources read in their own initialisers. Members are
// initialised in declaration order, whatever the order of the list, so `standalone` must stay
// declared above them.
bool runsStandalone (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace

//==============================================================================
AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (juce::AudioProcessor& host, EngineServices& p)
    : juce::AudioProcessorEditor (host)
    , lookController (p.prefs())
    , frameController (frameHooks())
    , storedSettingsApplied (lookController.applyStored())
    , lookAndFeel (lookController.context())
    , audioProcessor (p)
    , standalone (runsStandalone (host))
    , recordOverlay (standalone && ChromeController::seeThroughDesktop != nullptr && ChromeController::seeThroughDesktop())
    , widgetContext (engineWidgetContext (p.play(), p.midiFile(), [this]
                                          {
                                              // The context is built while the canvas pointer is
                                              // still null; the canvas is made later, in the
                                              // constructor's body. A repaint asked for before
                                              // then is dropped.
                                              if (canvas != nullptr)
                                                  canvas->repaint(); }))
    , lessonsController (*MidiTracks::all().front(), p.prefs().values().lesson.lessonDelayMs)
    , promptsController ([&p]
                         { return p.sources().takePermissionRequest(); },
                         TonariumCrashReports::takePendingPrompt,
                         [this] (BugReportFacts::Facts& facts)
                         { describeSession (facts); })
    , chromeController (*this, standalone, p.prefs(), p.takes(), shortcuts(), windowHooks())
    , statusBarFeed (chromeController.statusBar(), p.play(), p.midiFile())
    , play (p.play(), p.midiFile(), p.prefs(), MidiTracks::all().front(), lookController.context(), { topBar().sourceSelector(), topBar().pluginModeSelector(), topBar().synthVolumeSlider(), topBar().instrumentButton() }, { optionsPanel, [this] (const std::vector<int>& notes)
                                                                                                                                                                                                                               { optionsPanel.setChordCapture (notes); },
                                                                                                                                                                                                                               zirovUzielDialog },
            playHooks())
{
    // The initialiser of storedSettingsApplied has already run applyStored, so the context handed
    // out here, and to the canvas and the overlay below, starts with the stored look.
    frameController.pump().setLookContext (lookController.context());
    // The canvas asks the factory for every widget, the start-up layout's included.
    setLookAndFeel (&lookAndFeel);
    canvas = std::make_unique<WidgetCanvas> ([this] (const juce::String& type)
                                             { return builtInWidgetTypes().make (type, widgetContext); },
                                             builtInWidgetTypes());
    canvas->setLookContext (lookController.context());
    addAndMakeVisible (*canvas);

    layoutLevelController = std::make_unique<LayoutLevelController> (LayoutLevelState::Engine { p.prefs(), p.play(), p.sources(), p.plugins() }, standalone, *canvas, layoutLevelHooks());

    BuiltInLayouts::seed();
    // Fills the canvas and returns the layout's name and changed mark. The canvas therefore needs
    // its widget factory and look by now, and LayoutController, which starts from both values, has
    // to be made afterwards.
    const auto active = BuiltInLayouts::loadWorkingLayout (*canvas);
    LayoutController::Hooks layoutHooks;
    layoutHooks.showActive = [this]
    { updateLayoutButton(); };
    layoutHooks.repaint = [this]
    { repaint(); };
    layoutController = std::make_unique<LayoutController> (*canvas, promptsController, active.name, active.dirty, std::move (layoutHooks));

    wireCanvasAndInspector();

    // The window takes keys and paints every pixel itself.
    topBar().configure (*this, standalone, (int) play.sourceMode(), (int) play.pluginMode(), topBarClicks());
    setWantsKeyboardFocus (true);
    setOpaque (true);

    // addChildComponent leaves visibility alone and a new component starts hidden, so unlike the
    // canvas the edit bar does not show yet.
    addChildComponent (editBar);
    wirePaletteAndDialogs();
    makeFloatingControls();
    wireOptionsPanel();
    configureStatusBar();
    configureInstrumentControls();
    // Takes two callbacks: the first pairs names with components, the second pairs names with text
    // about the current state. Each call builds its list afresh, because widgets, their frames and
    // the options window come and go. Both reach through the editor, so the destructor stops the
    // map while the children still exist.
    chromeController.startUiMap (
        [this]
        {
            auto entries = topBar().mapEntries();
            // The window as this program sized it: a script waits until the display agrees.
            entries.push_back ({ "window", getTopLevelComponent() });
            entries.push_back ({ "recordControl", &chromeController.statusBar().recordControl });
            entries.push_back ({ "audioSettingsButton", &chromeController.statusBar().audioSettingsButton });
            entries.push_back ({ "bugReportCancel", &promptsController.bugReportDialog().cancelButton });
            auto& card = promptsController.promptCard();
            entries.push_back ({ "promptCard", &card });
            entries.push_back ({ "promptTitle", &card.titleLabel });
            entries.push_back ({ "promptConfirm", &card.confirmButton });
            // The canvas's widgets by type: "widget.chordName", and a selected one's gear in edit
            // mode: "widgetGear.chordName".
            if (canvas != nullptr)
                for (auto* frame : canvas->frames)
                    if (frame->widget != nullptr)
                    {
                        // The name comes from the type alone, so two frames of one type add two
                        // entries with the same name.
                        entries.push_back ({ "widget." + frame->type, frame->widget.get() });
                        entries.push_back ({ "widgetGear." + frame->type, &frame->gearButton });
                    }
            entries.push_back ({ "inspectorFont", &inspector.fontBox });
            // The map is started before makeOptionsController runs, so the controller can still be
            // null here. The options entries are left out until its window exists.
            if (optionsController != nullptr && optionsController->window() != nullptr)
            {
                entries.push_back ({ "optionsTheme", &optionsPanel.controls().themeMode });
                entries.push_back ({ "optionsSearch", &optionsPanel.search() });
                entries.push_back ({ "optionsDone", &optionsPanel.doneButton() });
                entries.push_back ({ "optionsTransparent", &optionsPanel.controls().transparent });
                entries.push_back ({ "optionsInterfaceFont", &optionsPanel.controls().interfaceFont });
                entries.push_back ({ "optionsDriver", &optionsPanel.controls().driver });
                entries.push_back ({ "optionsRate", &optionsPanel.controls().rate });
                entries.push_back ({ "optionsBuffer", &optionsPanel.controls().buffer });
                entries.push_back ({ "videoAlphaSwitch", &optionsPanel.video().alpha });
                entries.push_back ({ "liveOutputSwitch", &optionsPanel.video().liveOutput });
                entries.push_back ({ "liveOutputStatus", &optionsPanel.video().liveStatus });
                entries.push_back ({ "noticesButton", &optionsPanel.controls().noticesButton });
                entries.push_back ({ "noticesView", &optionsPanel.workspace().noticesView });
                // One line per audio source row, named by its source: "audioSource.Desktop audio".
                auto& sourceRows = optionsPanel.controls().audioSources;
                // A list without a model counts as zero rows. getComponentForRowNumber gives null
                // for a row that is scrolled out of view, and the cast passes that null on, so
                // such a row gets no entry.
                const int rows = sourceRows.getModel() != nullptr ? sourceRows.getModel()->getNumRows() : 0;
                for (int row = 0; row < rows; ++row)
                    if (auto* shown = dynamic_cast<SourceRowComponent*> (sourceRows.getComponentForRowNumber (row)))
                        entries.push_back ({ "audioSource." + shown->shown().label, shown });
            }
            return entries;
        },
        [this]
        {
            // The keys down and whether a take runs let a script wait for what it played to land.
            juce::StringArray held;
            // With notes 60, 64 and 67 down, the joined text is "60 64 67"; with no key down it is
            // empty.
            for (const int note : play.feed().live.held)
                held.add (juce::String (note));
            // Facts are text: a switch reads "1" when on and empty when off. The toast's message
            // is passed on only while the toast is visible, so text left in a hidden one is not
            // reported as showing.
            return UiMapFile::Facts { { "chord", play.feed().live.chord.name() }, { "layout", layoutController->activeName() }, { "tooltip", chromeController.tooltipShowing() }, { "held", held.joinIntoString (" ") }, { "recording", takes.anyRecording() ? "1" : "" }, { "statusNote", chromeController.statusBar().shownNote }, { "toast", recordOverlay.toast.isVisible() ? recordOverlay.toast.message : juce::String() }, { "liveOutputOn", audioProcessor.prefs().values().video.syphonEnabled ? "1" : "" }, { "videoAlpha", audioProcessor.prefs().values().video.videoAlpha ? "1" : "" } };
        });
    play.refreshInstrumentButton();
    plugins.refreshList();
    play.applySourceMode();
    plugins.startScanIfNeeded();
    makeOptionsController();
    // The active layout's name and a MIDI file the session restored show from the start.
    updateLayoutButton();
    midiFile.refreshFileButton();

    // A file that could not be saved says so where a take that failed does; the writer may be on
    // any thread, and a failure from before the window came is handed over here.
    SavedFile::setFailureListener ([overlay = juce::Component::SafePointer<RecordOverlay> (&recordOverlay)] (const juce::String& message)
                                   { juce::MessageManager::callAsync ([overlay, message]
                                                                      {
                                                                          // The posted call can run after the editor and its
                                                                          // overlay are gone; the SafePointer is null by then
                                                                          // and the message is dropped. The test belongs in
                                                                          // here, on the message thread, not in the listener,
                                                                          // which may run on another one.
                                                                          if (overlay != nullptr)
                                                                              overlay->showWarning (message); }); });

    setResizable (true, false);
    // The smallest size is 460 by 300; the upper bounds are so large that they set no practical
    // limit.
    setResizeLimits (460, 300, 100000, 100000);
    // A change of size runs resized before setSize returns, so this waits until the children and
    // controllers exist. `constructed` is still false during that pass.
    setSize (chromeController.window().layoutContentSize().x, chromeController.window().layoutContentSize().y);
    chromeController.window().contentBuilt();
    constructed = true;

    startTimer (kTimerMs);
    frameController.pump().displayRateHz = [this]() -> std::optional<double>
    {
        // Looked up again on each call, so the rate follows the window to another monitor. The
        // result is empty when no display is found or when the display does not report its
        // frequency.
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
        return display != nullptr ? display->verticalFrequencyHz : std::nullopt;
    };
    vblankAttachment = std::make_unique<juce::VBlankAttachment> (this, [this]
                                                                 { displayRefresh(); });
}

// The members are destroyed after this body, in reverse order of declaration. What needs several
// of them alive together, such as saving the layout from the canvas, has to happen here.
AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    TonariumLog::write ("shutdown: editor teardown begin");

    if (standalone)
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        {
            const auto bounds = window->getScreenBounds();
            // The shutdown screen takes the window's place on the desktop, so it needs a window
            // with an area, this program in the foreground and no such screen up already.
            if (bounds.getWidth() > 0 && bounds.getHeight() > 0 && juce::Process::isForegroundProcess() && ! ShutdownScreen::exists())
                ShutdownScreen::show (bounds);
        }
    }

    // No frame may run against a half-destroyed window.
    vblankAttachment.reset();
    chromeController.stopUiMap();
    stopTimer();

    // Comes after the drivers have stopped, so no further frame runs between this save and the end
    // of the window.
    frameController.savePendingLayout();
    // The listener is registered through a static call and would otherwise stay in place after the
    // window it reports to.
    SavedFile::setFailureListener (nullptr);

    optionsController->close();
    lessonsController.leave();

    chromeController.releaseFloatingControls();

    // lookAndFeel is a member and is destroyed before the Component base that points to it, so the
    // pointer is cleared first. JUCE asserts when a look-and-feel dies while still in use.
    setLookAndFeel (nullptr);
    TonariumLog::write ("shutdown: editor teardown done");
}

//==============================================================================
void AudioPluginAudioProcessorEditor::makeFloatingControls()
{
    // Outside the standalone shell, and where the desktop cannot show a see-through window of
    // its own, the overlay lives inside the window.
    recordOverlay.setLookContext (lookController.context()); // a window of its own on the desktop
    if (! recordOverlay.desktopMode)
        addChildComponent (recordOverlay);
    chromeController.makeFloatingControls (lookController.context(), [this]
                                           { setFocusMode (false); });
}

void AudioPluginAudioProcessorEditor::configureStatusBar()
{
    // Callbacks are wired before the stored values and the clip length go into the bar, and the
    // bar joins the window last.
    wireStatusBar();
    statusBarFeed.configure (audioProcessor.prefs().values(), audioProcessor.takes().grabClipSeconds());
    addChildComponent (chromeController.statusBar());
}

//==============================================================================
void AudioPluginAudioProcessorEditor::parentHierarchyChanged()
{
    // JUCE calls this whenever a parent changes, also when the editor is removed from one. The
    // flag lets the steps below run a single time per editor.
    if (! standalone || hierarchyStepsPosted)
        return;

    // Until a document window encloses the editor there is nothing to hook up; the hierarchy
    // change that brings one calls this again.
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;

    // Set before the steps, not after: if one of them changes the hierarchy again, the nested call
    // returns at the top instead of starting the steps over.
    hierarchyStepsPosted = true;
    chromeController.window().windowArrived (*window);

    midiFile.updateWindowTitle();

    // One look-and-feel for the whole process: the window's title bar and buttons, and every
    // stock control made later, draw in the theme.
    auto& sharedLook = HarmoLookAndFeel::instance();
    // The shared instance is used, not the lookAndFeel member, because the window and the
    // process-wide default can outlive this editor. The theme goes in first, so the window is
    // already themed when it takes the look.
    sharedLook.applyTheme (lookController.context());
    window->setLookAndFeel (&sharedLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&sharedLook);
    chromeController.window().applyWindowBackground (*window);

    juce::Component::SafePointer<juce::Component> safeWindow (window);
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> safeEditor (this);

    if (TonariumBridge::hideStockOptionsButton != nullptr)
        juce::MessageManager::callAsync ([safeWindow, safeEditor]
                                         {
                                             // Runs from the message loop, once the current
                                             // hierarchy change has returned. Window and editor
                                             // can each be destroyed before that, so both are
                                             // tested.
                                             if (safeWindow == nullptr || safeEditor == nullptr)
                                                 return;
                                             safeEditor->frameController.hideStockOptionsButton (*safeWindow);
                                             safeEditor->grabKeyboardFocus(); });

    chromeController.window().configureNowAndOnceMore();
}

//==============================================================================
