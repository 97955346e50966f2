#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "canvas/FrameClock.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/midi/MidiTracks.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "look/HarmoTheme.h"
#include "look/fx/GpuFx.h"
#include "look/fx/Particles.h"
#include "look/paint/GradientLibrary.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "platform/AutoUpdater.h"
#include "window/chrome/ShutdownScreen.h"
#include "window/layout/BuiltInLayouts.h"
#include "window/play/EngineWidgetContext.h"

namespace
{
constexpr int kTimerMs = 16;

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
    , audioProcessor (p)
    , standalone (runsStandalone (host))
    , recordOverlay (standalone && seeThroughDesktop != nullptr && seeThroughDesktop())
    , widgetContext (engineWidgetContext (p.play(), [this]
                                          {
                                              if (canvas != nullptr)
                                                  canvas->repaint(); }))
    , lessonsController (*MidiTracks::all().front(), p.prefs().values().lesson.lessonDelayMs)
    , promptsController ([&p]
                         { return p.sources().takePermissionRequest(); },
                         TonariumCrashReports::takePendingPrompt,
                         [this] (BugReportFacts::Facts& facts)
                         { describeSession (facts); })
    , chromeController (shortcuts())
{
    frameController.pump().setLookContext (lookController.context());
    // The canvas asks the factory for every widget, the start-up layout's included.
    setLookAndFeel (&lookAndFeel);
    canvas = std::make_unique<WidgetCanvas> ([this] (const juce::String& type)
                                             { return builtInWidgetTypes().make (type, widgetContext); },
                                             builtInWidgetTypes());
    canvas->setLookContext (lookController.context());
    addAndMakeVisible (*canvas);

    layoutLevelController = std::make_unique<LayoutLevelController> (LayoutLevelState::Engine { p.prefs(), p.play(), p.sources(), p.plugins() }, standalone, *canvas, layoutLevelHooks());

    pluginMode = audioProcessor.prefs().values().play.soundSource.load() == SoundSource::plugin ? 1 : 0;
    sourceMode = 2;

    BuiltInLayouts::seed();
    const auto active = BuiltInLayouts::loadWorkingLayout (*canvas);
    LayoutController::Hooks layoutHooks;
    layoutHooks.showActive = [this]
    { updateLayoutButton(); };
    layoutHooks.repaint = [this]
    { repaint(); };
    layoutController = std::make_unique<LayoutController> (*canvas, promptsController, active.name, active.dirty, std::move (layoutHooks));

    wireCanvasAndInspector();

    // The window takes keys and paints every pixel itself.
    configureTopBar();
    setWantsKeyboardFocus (true);
    setOpaque (true);

    addChildComponent (editBar);
    wirePaletteAndDialogs();
    wireMusicFeed();
    makeFloatingControls();
    wireOptionsPanel();
    configureStatusBar();
    configureInstrumentControls();
    wireInstrumentHosts();
    makeUiMap();
    refreshInstrumentButton();
    plugins.refreshList();
    applySourceMode();
    plugins.startScanIfNeeded();

    setResizable (true, false);
    setResizeLimits (460, 300, 100000, 100000);
    setSize (layoutLevelController->contentSize().x, layoutLevelController->contentSize().y);
    windowConfigured = true;
    resizeTrackerArmed = ! standalone; // the standalone window arms it once configured
    constructed = true;

    // No updater on this platform: AutoUpdater never installs a controller, so none is made.

    startTimer (kTimerMs);
    vblankAttachment = std::make_unique<juce::VBlankAttachment> (this, [this]
                                                                 { displayRefresh(); });
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    TonariumLog::write ("shutdown: editor teardown begin");

    if (standalone)
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        {
            const auto bounds = window->getScreenBounds();
            if (bounds.getWidth() > 0 && bounds.getHeight() > 0 && juce::Process::isForegroundProcess() && ! ShutdownScreen::exists())
                ShutdownScreen::show (bounds);
        }
    }

    // No frame may run against a half-destroyed window.
    vblankAttachment.reset();
    chromeController.stopUiMap();
    stopTimer();

    frameController.savePendingLayout();

    unhookOutsideCallbacks();
    lessonsController.leave();

    floatingControls.reset();

    if (aspectLockInstalled)
        if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
            window->setConstrainer (constrainerBeforeLock);

    setLookAndFeel (nullptr);
    TonariumLog::write ("shutdown: editor teardown done");
}

void AudioPluginAudioProcessorEditor::unhookOutsideCallbacks()
{
    auto& updater = audioProcessor.prefs().autoUpdater();
    updater.onUpdateFound = nullptr;
    updater.onNoUpdateFound = nullptr;
    updater.onCycleFinished = nullptr;

    audioProcessor.play().setInstrumentLoaded (nullptr);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::makeFloatingControls()
{
    // Outside the standalone shell, and where the desktop cannot show a see-through window of
    // its own, the overlay lives inside the window.
    if (! recordOverlay.desktopMode)
        addChildComponent (recordOverlay);
    if (! standalone)
        return;

    floatingControls = std::make_unique<FloatingControls>();
    floatingControls->setAlwaysOnTop (true);
    floatingControls->addToDesktop (FloatingControls::kDesktopFlags);
    floatingControls->onLeave = [this]
    { setFocusMode (false); };
}

void AudioPluginAudioProcessorEditor::configureStatusBar()
{
    wireStatusBar();

    const auto& s = audioProcessor.prefs().values();

    for (int item = 0; item < StatusBar::kItemCount; ++item)
        if (statusBar.itemShown[(size_t) item] != s.window.statusBarItem[(size_t) item])
            statusBar.setItemShown (item, s.window.statusBarItem[(size_t) item]);

    if (const bool sustain = audioProcessor.play().sustain(); statusBar.sustainLatched != sustain)
        statusBar.setSustain (sustain);

    if (const int names = juce::jlimit (0, 2, (int) s.chords.noteNames); statusBar.keySpelling != names)
        statusBar.setNoteNames (names);

    if (const int seconds = audioProcessor.takes().grabClipSeconds(); statusBar.clipSeconds != seconds)
    {
        statusBar.clipSeconds = seconds;
        statusBar.relabelGrab();
    }

    // Video takes are shown as audio where they cannot be made; the stored choice stays.
    int format = juce::jlimit (0, 2, (int) s.takes.recordFormat);
    if (format == 1 && ! statusBar.videoAvailable)
        format = 0;
    if (statusBar.recordFormat != format)
    {
        statusBar.recordFormat = format;
        statusBar.recordControl.recordFormat = format;
        statusBar.repaint();
    }

    addChildComponent (statusBar);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::parentHierarchyChanged()
{
    if (! standalone || hierarchyStepsPosted)
        return;

    // Until a document window encloses the editor there is nothing to hook up; the hierarchy
    // change that brings one calls this again.
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;

    hierarchyStepsPosted = true;
    windowConfigureRequested = true;

    const auto border = window->getContentComponentBorder();
    const auto content = layoutLevelController->contentSize();
    const int wantedWidth = border.getLeft() + content.x + border.getRight();
    const int wantedHeight = border.getTop() + content.y + border.getBottom();
    if (window->getWidth() != wantedWidth || window->getHeight() != wantedHeight)
        window->setSize (wantedWidth, wantedHeight);

    midiFile.updateWindowTitle();

    // One look-and-feel for the whole process: the window's title bar and buttons, and every
    // stock control made later, draw in the theme.
    auto& sharedLook = HarmoLookAndFeel::instance();
    window->setLookAndFeel (&sharedLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&sharedLook);

    juce::Component::SafePointer<juce::Component> safeWindow (window);
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> safeEditor (this);

    if (TonariumBridge::hideStockOptionsButton != nullptr)
        juce::MessageManager::callAsync ([safeWindow, safeEditor]
                                         {
                                             if (safeWindow == nullptr || safeEditor == nullptr)
                                                 return;
                                             safeEditor->frameController.hideStockOptionsButton (*safeWindow);
                                             safeEditor->grabKeyboardFocus(); });

    configureWindowDeferred();
    juce::MessageManager::callAsync ([safeEditor]
                                     {
                                         if (safeEditor == nullptr)
                                             return;
                                         safeEditor->configureWindowDeferred();
                                         if (! safeEditor->resizeTrackerArmed)
                                         {
                                             safeEditor->lastContentSize = { safeEditor->getWidth(), safeEditor->getHeight() };
                                             safeEditor->resizeTrackerArmed = true;
                                         } });
}

//==============================================================================
