// The callbacks the main window gives its children and the processor's objects. Their order is
// part of the contract: what is installed before the start-up layout loads runs during it,
// everything after it cannot fire then.

#include "base/TonariumLog.h"
#include "canvas/WidgetFrame.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "platform/AutoUpdater.h"
#include "platform/TonariumNative.h"
#include "uisettings/UiSettings.h"
#include "window/PluginEditor.h"
#include "window/layout/LayoutLevelState.h"
#include "window/sources/SourceLabels.h"

// Needs `canvas` in place, and has to run before makeOptionsController, which dereferences the
// `chordDisplayController` made here.
void AudioPluginAudioProcessorEditor::wireCanvasAndInspector()
{
    canvas->colorTheme = UiSettings::of (audioProcessor.prefs().values()).look.vizColorMap;

    chordDisplayController = std::make_unique<ChordDisplayController> (audioProcessor.prefs(), lookController.context(), *canvas, zirovUzielDialog, chordDisplayHooks());
    // Runs once the controller has its hooks. LookOptions is built from this controller later on,
    // so a showKey call made from here finds `lookOptions` still null, which that hook allows for.
    chordDisplayController->applyStoredKey();
    canvasEditController = std::make_unique<CanvasEditController> (audioProcessor.prefs(), *canvas, builtInWidgetTypes(), editBar, topBar().editButton(), palette, inspector, canvasEditHooks());

    // addChildComponent does not make the child visible, so the inspector stays hidden until
    // something shows it.
    addChildComponent (inspector);
}

void AudioPluginAudioProcessorEditor::wirePaletteAndDialogs()
{
    // Later children are stacked in front of earlier ones, so the dialog goes in last and lies
    // over the palette.
    addChildComponent (palette);
    promptsController.addTo (*this);
    addChildComponent (zirovUzielDialog);
}

void AudioPluginAudioProcessorEditor::wireOptionsPanel()
{
    optionsPanel.fullSize = true;
    // The context is handed over before applyThemeColours, so that the colours are applied with it
    // in place.
    optionsPanel.setLookContext (lookController.context()); // it is shown in a window of its own
    optionsPanel.applyThemeColours();
    chromeController.attachTooltips (optionsPanel);
}

// Builds `lookOptions` before `optionsController`, because the look hooks of the second
// dereference the first. In the other direction applyThemeAndRefresh reaches `optionsController`,
// which is still null while LookOptions is being constructed, so that hook may run only after the
// last make_unique here. `canvas` and `chordDisplayController` must exist already.
void AudioPluginAudioProcessorEditor::makeOptionsController()
{
    LookOptions::Hooks lookHooks;
    lookHooks.applyThemeAndRefresh = [this]
    {
        // The window takes on the new look first, so the options are told of a change that is
        // already in force.
        reapplyLookAndBehaviour();
        optionsController->lookChanged();
    };
    lookHooks.markLayoutChanged = [this]
    { layoutController->layoutMayHaveChanged(); };
    lookHooks.scheduleLayoutSave = [this]
    { frameController.scheduleLayoutSave(); };
    lookHooks.repaintWindow = [this]
    { repaint(); };
    lookHooks.relayoutWindow = [this]
    { resized(); };
    lookHooks.setTransparentBackground = [this] (bool on)
    { return chromeController.window().setTransparentBackground (on); };
    lookHooks.transparentApplied = [this]
    { return chromeController.window().transparentBackground(); };
    // Copied here, so widgetContext.setSustain has to be assigned before this method runs; a later
    // assignment would not reach the options. The status bar's latch callback reads it at call
    // time instead.
    lookHooks.setSustain = widgetContext.setSustain;
    lookHooks.listenForChord = [this] (bool listening)
    {
        // The options panel and the chord dialog share one feed, and the target tells it which of
        // them is listening: `panel` here, `dialog` in chordDisplayHooks. Disarming names no
        // target.
        if (listening)
            play.feed().armCapture (MusicFeed::CaptureTarget::panel);
        else
            play.feed().disarmCapture();
    };
    lookOptions = std::make_unique<LookOptions> (audioProcessor.prefs(), lookController, *canvas, chromeController.statusBar(), *chordDisplayController, standalone, std::move (lookHooks));

    OptionsController::Hooks hooks;
    hooks.primaryDisplayHeight = []() -> std::optional<int>
    {
        // userArea leaves out the space taken by task bars and menu bars. Without a primary
        // display the height is unknown rather than zero, hence the optional.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea.getHeight();
        return std::nullopt;
    };
    hooks.enterFocusMode = [this]
    {
        // toggleFocusMode flips the state, so without this test a request to enter focus mode
        // while already in it would leave it.
        if (! chromeController.focusMode())
            toggleFocusMode();
    };
    // The same report the overflow menu's "Report a bug..." opens.
    hooks.reportBug = [this]
    { promptsController.showBugReport ({}, {}); };
    hooks.showUpdateDot = [this]
    {
        // Set ahead of resized(), so that the layout pass runs with the new value.
        updateAvailable = true;
        resized();
    };
    hooks.showToast = [this] (const juce::String& text)
    { recordOverlay.showToast (text); };
    hooks.returnKeyboard = [this]
    {
        // The options have a native window of their own, so this window's peer takes the focus
        // back first and then this component takes it inside the window. When the peer is already
        // focused, or there is none, only the first step is skipped.
        if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused())
            peer->grabFocus();
        grabKeyboardFocus();
    };
    hooks.liveOutputError = [this]
    { return takes.liveOutputError(); };
    hooks.liveOutputSwitched = [this]
    { takes.liveOutputSwitched(); };
    // In this pair and the four below, the first function forwards to a push call and the second
    // to a wire call. Both take just the panel, so swapping them would still compile.
    hooks.look = { [this] (OptionsPanel& panel)
                   { lookOptions->push (panel); },
                   [this] (OptionsPanel& panel)
                   { lookOptions->wire (panel); } };
    hooks.lessons = { [this] (OptionsPanel& panel)
                      { lessonsController.pushOptions (panel, audioProcessor.prefs()); },
                      [this] (OptionsPanel& panel)
                      {
                          lessonsController.wireOptions (panel, audioProcessor.prefs(), [this]
                                                         {
                                                             // Each widget is told of the new accent before the
                                                             // canvas is repainted, once, after the loop. A frame
                                                             // may hold no widget, hence the null test.
                                                             for (auto* frame : canvas->frames)
                                                                 if (frame->widget != nullptr)
                                                                     frame->widget->accentPaintChanged();
                                                             canvas->repaint(); });
                      } };
    hooks.devices = { [this] (OptionsPanel& panel)
                      { sources.deviceOptions().pushOptions (panel); },
                      [this] (OptionsPanel& panel)
                      { sources.deviceOptions().wireOptions (panel); } };
    hooks.takes = { [this] (OptionsPanel& panel)
                    { takes.pushOptions (panel); },
                    [this] (OptionsPanel& panel)
                    { takes.wireOptions (panel); } };
    hooks.sources = { [this] (OptionsPanel& panel)
                      { sources.pushOptions (panel); },
                      [this] (OptionsPanel& panel)
                      { sources.wireOptions (panel); } };
    optionsController = std::make_unique<OptionsController> (audioProcessor, optionsPanel, lookController.context(), standalone, std::move (hooks));

    // A capture switched on in the options and refused: its card comes up over the options. One
    // refused after the user went back to the main window (a layout chosen there) comes up there.
    promptsController.frontWindow = [this]() -> juce::Component*
    {
        auto* window = optionsController->window();
        // Options that were never opened, or are closed or hidden, cannot carry a card; null
        // leaves it to the main window.
        if (window == nullptr || ! window->isShowing())
            return nullptr;
        auto* shell = findParentComponentOfClass<juce::TopLevelWindow>();
        // Gives null only when the main window is active and the options are not. With neither
        // active, as when another application is in front, the card still goes to the options; so
        // it does when no top-level window encloses this editor.
        if (shell != nullptr && shell->isActiveWindow() && ! window->isActiveWindow())
            return nullptr;
        return window->getContentComponent();
    };
}

// The callbacks reach their targets through `this` when they run, not when they are installed, so
// `chordDisplayController` has to exist only by the time a key is chosen.
void AudioPluginAudioProcessorEditor::wireStatusBar()
{
    chromeController.statusBar().onRecord = [this]
    { takes.toggle(); };
    chromeController.statusBar().onRecordFormat = [this] (RecordFormat format)
    { takes.changeFormat (format); };
    chromeController.statusBar().onGrabClip = [this]
    { return takes.grabClip(); };
    chromeController.statusBar().onClipGrabbed = [this] (juce::Array<juce::File> files)
    { takes.announce (files, TakesController::Kind::audio); };
    chromeController.statusBar().onSustainLatch = [this] (bool latched)
    {
        // The options panel has its own sustain control, so it is told as well and the two agree
        // when the change starts in the status bar.
        widgetContext.setSustain (latched);
        LookOptions::showSustain (optionsPanel, latched);
    };
    chromeController.statusBar().onAudioSettings = [this]
    { sources.openAudioSettings(); };
    chromeController.statusBar().onKeyChosen = [this] (int keyIndex)
    { chordDisplayController->setGlobalKey (keyIndex); };
}

//==============================================================================
void AudioPluginAudioProcessorEditor::setFocusMode (bool on)
{
    // Asking for the mode already in force does nothing. Otherwise the new mode is stored before
    // refreshChrome, which then works with it.
    if (chromeController.focusMode() == on)
        return;
    chromeController.setFocusMode (on);
    refreshChrome();
}

TakesController::Hooks AudioPluginAudioProcessorEditor::takesHooks()
{
    TakesController::Hooks hooks;
    hooks.focusMode = [this]
    { return chromeController.focusMode(); };
    hooks.nativeWindow = [this]
    {
        // Starts from the struct's defaults; without a peer `view` keeps its own.
        TakesController::NativeWindow window;
        auto* top = getTopLevelComponent();
        if (auto* peer = top->getPeer())
            window.view = peer->getNativeHandle();
        // The height the document window has beyond this editor counts as title bar: a 628-point
        // window around a 600-point editor gives 28. With no document window around the editor the
        // default stays.
        if (auto* document = findParentComponentOfClass<juce::DocumentWindow>())
            window.titleBarPoints = juce::jmax (0, document->getHeight() - getHeight());
        // The same difference, taken against the topmost component of whatever kind, so it is also
        // found without a document window. The jmax keeps a top that is shorter than the editor
        // from giving a negative crop.
        window.cropTop = juce::jmax (0, top->getHeight() - getHeight());
        window.transparent = ! top->isOpaque();
        return window;
    };
    hooks.takeStateChanged = [this]
    { sources.pushOptions (optionsPanel); }; // the sources' tracks lock while a take runs
    hooks.liveOutputChanged = [this]
    {
        // The live output may change before makeOptionsController has run; there is nothing to
        // refresh then.
        if (optionsController != nullptr)
            optionsController->refreshLiveOutput();
    };
    return hooks;
}

MidiFileController::Hooks AudioPluginAudioProcessorEditor::midiFileHooks()
{
    MidiFileController::Hooks hooks;
    hooks.fileBecameSource = [this]
    { play.showFileAsSource(); };
    hooks.relayout = [this]
    { resized(); };
    // Searched for at each call, so it follows the editor into another window; null when no
    // DocumentWindow encloses it.
    hooks.window = [this]
    { return findParentComponentOfClass<juce::DocumentWindow>(); };
    return hooks;
}

PluginsController::Hooks AudioPluginAudioProcessorEditor::pluginsHooks()
{
    PluginsController::Hooks hooks;
    hooks.instrumentChanged = [this]
    { play.refreshInstrumentButton(); };
    // A plug-in the start-up layout names may be refused while the window is still being built:
    // the message is kept, the layout pass waits for the window to be whole.
    hooks.relayout = [this]
    {
        if (constructed)
            resized();
    };
    hooks.layoutChanged = [this]
    {
        // The save is scheduled in either case. The layout controller is told only if it exists,
        // since a plug-in change may be reported while the window is still being built.
        frameController.scheduleLayoutSave();
        if (layoutController != nullptr)
            layoutController->layoutMayHaveChanged();
    };
    hooks.pluginLoaded = [this]
    { layoutLevelController->pluginLoaded(); };
    return hooks;
}

SourcesController::Hooks AudioPluginAudioProcessorEditor::sourcesHooks()
{
    SourcesController::Hooks hooks;
    hooks.sourcesChanged = [this]
    { play.applySourceMode(); };
    hooks.clearHeldMusic = [this]
    { play.clearHeldMusic(); };
    hooks.layoutSaveDue = [this]
    { frameController.scheduleLayoutSave(); };
    return hooks;
}

PlayController::Hooks AudioPluginAudioProcessorEditor::playHooks()
{
    PlayController::Hooks hooks;
    hooks.layoutChanged = [this]
    {
        // Besides scheduling the save, as layoutSaveDue below does on its own, this tells the
        // layout controller. It dereferences `layoutController` untested, so it may fire only once
        // that exists.
        frameController.scheduleLayoutSave();
        layoutController->layoutMayHaveChanged();
    };
    hooks.layoutSaveDue = [this]
    { frameController.scheduleLayoutSave(); };
    hooks.modesApplied = [this]
    {
        // The plug-in list and the button texts are brought up to date before resized(), so that
        // one layout pass covers them all.
        plugins.refreshList();
        SourceLabels::setTextIfChanged (topBar().midiSourceButton(), SourceLabels::midiSource (sources.listeningInputNames()));
        SourceLabels::setTextIfChanged (topBar().audioOutputButton(), SourceLabels::audioOutput (sources.audioOutputName(), sources.audioDeviceRuns()));
        chromeController.statusBar().setNoAudioDevice (sources.audioDeviceRuns());
        resized();
    };
    hooks.listeningInputs = [this]
    { return sources.midiInputs().listeningCount(); };
    return hooks;
}

ChordDisplayController::Hooks AudioPluginAudioProcessorEditor::chordDisplayHooks()
{
    ChordDisplayController::Hooks hooks;
    hooks.disarmCapture = [this]
    { play.feed().disarmCapture(); };
    hooks.recapture = [this]
    { play.feed().armCapture (MusicFeed::CaptureTarget::dialog); };
    hooks.showKey = [this] (int key)
    {
        // A key the bar already shows is not set again, so a choice made in the bar is not echoed
        // back to it.
        if (chromeController.statusBar().keyIndex != key)
            chromeController.statusBar().setKeyIndex (key);
        // The options may be open on a definition being edited: it spells in the new key.
        if (lookOptions != nullptr)
            lookOptions->pushChordNaming (optionsPanel);
    };
    // Valid only once makeOptionsController has run, as `optionsController` is null until then.
    hooks.openOptions = [this] (int page)
    { optionsController->openOptions (page); };
    return hooks;
}

CanvasEditController::Hooks AudioPluginAudioProcessorEditor::canvasEditHooks()
{
    CanvasEditController::Hooks hooks;
    hooks.relayout = [this]
    { resized(); };
    hooks.layoutChanged = [this]
    { layoutController->layoutMayHaveChanged(); };
    hooks.showToast = [this] (const juce::String& text)
    { recordOverlay.showToast (text); };
    hooks.chromeHidden = [this]
    { return chromeController.chromeFocus(); };
    // A ratio chosen while editing passes true; one restored with a layout passes false, in
    // takeWindowValues.
    hooks.aspectRatioChosen = [this] (double ratio)
    { chromeController.window().applyAspectRatio (ratio, true); };
    // This editor's own rectangle. The hook of the same name in layoutLevelHooks reports the whole
    // top-level window, title bar included.
    hooks.windowScreenBounds = [this]
    { return getScreenBounds(); };
    hooks.applyContentSize = [this] (int width, int height)
    { chromeController.window().applyContentSize (width, height, false); };
    return hooks;
}

LayoutLevelController::Hooks AudioPluginAudioProcessorEditor::layoutLevelHooks()
{
    LayoutLevelController::Hooks hooks;
    // Filled by position, so the order must match the members of WindowValues. The three modes
    // travel as plain ints, and two of them swapped would compile without complaint.
    hooks.windowValues = [this]
    { return LayoutLevelState::WindowValues { lookController.noteFont(), lookController.uiSize(), lookController.uiScale(), (int) play.sourceMode(), (int) play.liveSourceMode(), (int) play.pluginMode(), chromeController.window().aspectRatio() }; };
    hooks.takeWindowValues = [this] (const LayoutLevelState::WindowValues& values)
    {
        // The counterpart of windowValues: the ints are cast back to the enumerations they came
        // from, so a value added there has to be taken up here too.
        lookController.setInterface (values.noteFont, values.uiSize, values.uiScale);
        play.restoreModes ((PlayController::SourceMode) values.sourceMode, (PlayController::SourceMode) values.liveSourceMode, (PlayController::PluginMode) values.pluginMode);
        chromeController.window().applyAspectRatio (values.aspectRatio, false);
    };
    hooks.layoutApplied = [this]
    {
        play.refreshInstrumentButton();
        reapplyLookAndBehaviour();
    };
    hooks.windowScreenBounds = [this]
    {
        auto* window = getTopLevelComponent();
        // A window that is not on the desktop has no screen position worth keeping, so an empty
        // rectangle is returned instead.
        return window != nullptr && window->isOnDesktop() ? window->getScreenBounds() : juce::Rectangle<int>();
    };
    hooks.scheduleSave = [this]
    { frameController.scheduleLayoutSave(); };
    // `constructed` is read when the hook runs: false for a size resolved during start-up, true
    // for one resolved later.
    hooks.contentSizeResolved = [this] (juce::Point<int> size)
    { chromeController.window().setLayoutContentSize (size, constructed); };
    hooks.ownSizeWhileFullScreen = [this]() -> std::optional<juce::Point<int>>
    {
        // In full screen the editor's current size comes from the display, not from the layout, so
        // the stored content size is given in its place. Outside full screen there is nothing to
        // substitute.
        if (! TonariumNative::isFullScreen (this))
            return std::nullopt;
        return chromeController.window().layoutContentSize();
    };
    return hooks;
}
