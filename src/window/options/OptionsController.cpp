/*
 * Fills the options panel from the preferences and the engine, writes the user's changes back, and
 * shows the panel in a window of its own. The constructor pushes the values and then connects the
 * callbacks; each opening pushes again, so the panel does not show stale values. The window exists
 * only between opening and closing, while the panel is borrowed and outlasts it. Rows that belong
 * to other parts of the window arrive as push and wire functions in the hooks, and the updater's
 * callbacks report here as well.
 */
#include "window/options/OptionsController.h"

#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "look/LookContext.h"
#include "online/TonariumAnalytics.h"
#include "options/OptionsPanel.h"
#include "platform/AutoUpdater.h"
#include "platform/LiveOutput.h"
#include "platform/TonariumNative.h"

namespace
{
const juce::String kLiveOutputUnavailable = "Not available in this build.";

// A part without rows to fill leaves its function empty and is passed over.
void pushRows (const OptionsController::Rows& rows, OptionsPanel& panel)
{
    if (rows.push != nullptr)
        rows.push (panel);
}

void wireRows (const OptionsController::Rows& rows, OptionsPanel& panel)
{
    if (rows.wire != nullptr)
        rows.wire (panel);
}
} // namespace

OptionsController::OptionsController (EngineServices& services, OptionsPanel& optionsPanel, const LookContext& lookContext, bool runsStandalone, Hooks controllerHooks)
    : engine (services)
    , panel (optionsPanel)
    , look (lookContext)
    , standalone (runsStandalone)
    , hooks (std::move (controllerHooks))
    , windowLook (lookContext)
{
    // The first push runs while no callback is connected, so nothing it sets is reported back.
    // It asks no one whether live output exists: that round trip to the platform's service
    // would hold up the window's first frame, and every opening asks before the panel shows.
    pushRowsAndOffers (false);
    wire();
}

OptionsController::~OptionsController()
{
    // The updater is reached through the engine and its callbacks hold this controller, so they
    // are emptied before it goes; a check finishing later then has nothing to call.
    auto& updater = engine.prefs().autoUpdater();
    updater.onUpdateFound = nullptr;
    updater.onNoUpdateFound = nullptr;
    updater.onCycleFinished = nullptr;
    hooks.returnKeyboard = nullptr; // the window is going too
    close();
}

//==============================================================================
void OptionsController::openOptions (int page)
{
    // Comes before the test for an open window, so asking again for open options refreshes their
    // values too.
    push();
    // A negative page keeps the one last shown.
    if (page >= 0 && page != panel.page())
        panel.showPage (page);

    // There is one window at most: a second request brings it forward instead of building another.
    if (optionsWindow != nullptr)
    {
        raise();
        return;
    }

    panel.setVisible (true);
    // Themed before the window adopts it below, so the window starts out in the current colours.
    windowLook.applyTheme (look);
    const auto primaryHeight = hooks.primaryDisplayHeight != nullptr ? hooks.primaryDisplayHeight() : std::optional<int>();
    // Inside a plug-in host the window would fall behind the host's own windows.
    const bool alwaysOnTop = ! standalone;
    optionsWindow = std::make_unique<OptionsWindow> (panel, juce::Colour (look.theme().bgSurface), primaryHeight, alwaysOnTop);
    optionsWindow->setLookAndFeel (&windowLook);
    optionsWindow->setVisible (true);
    optionsWindow->toFront (true);
    optionsWindow->onClose = [this]
    { close(); };
    // Typing searches at once, and Tab starts from the search field.
    panel.search().grabKeyboardFocus();
}

void OptionsController::raise()
{
    // Does nothing while the options are closed.
    if (optionsWindow != nullptr)
        TonariumNative::bringToFront (optionsWindow.get());
}

void OptionsController::close()
{
    // Taken out first: deleting the window may reach code that asks whether it is open.
    auto closing = std::move (optionsWindow);
    if (closing == nullptr)
        return;
    // The window is gone before the keyboard is handed back. A repeated close() has already
    // returned above, so the hook runs once per window.
    closing.reset();
    if (hooks.returnKeyboard != nullptr)
        hooks.returnKeyboard();
}

void OptionsController::lookChanged()
{
    // The panel is restyled even while the options are closed, because it lives on between
    // openings; only the background further down needs a window.
    windowLook.applyTheme (look);
    panel.applyThemeColours();
    panel.sendLookAndFeelChange();
    panel.resized();
    panel.repaint();
    if (optionsWindow != nullptr)
    {
        optionsWindow->setBackgroundColour (juce::Colour (look.theme().bgSurface));
        optionsWindow->repaint();
    }
}

//==============================================================================
void OptionsController::push()
{
    pushRowsAndOffers (true);
}

void OptionsController::pushRowsAndOffers (bool askLiveOutput)
{
    // Accents, gradients and the look's rows first: a custom accent saved here is the one push
    // that reports itself, and it must see the stored list.
    pushRows (hooks.look, panel);
    if (askLiveOutput)
        pushLiveOutput();
    pushRows (hooks.lessons, panel);
    pushRows (hooks.devices, panel);
    pushRows (hooks.takes, panel);
    pushMetronome();
    pushRows (hooks.sources, panel);
    // An empty text stands for no obstacle; otherwise the panel is given the reason to show.
    panel.setUsageDataUnavailable (TonariumAnalytics::isConfigured() ? juce::String() : juce::String (TonariumAnalytics::kNotConfigured));
    panel.setShareUsageData (TonariumAnalytics::isEnabled());
    // Passes the remembered find along, so an update reported while the options were closed still
    // shows at the next opening.
    panel.setUpdate (updaterAvailable(), updateReported);
}

void OptionsController::pushMetronome()
{
    const auto& values = engine.prefs().values();
    panel.setMetronome (&engine.play().metronome(), standalone ? OptionsPanel::Build::standalone : OptionsPanel::Build::plugin, values.play.playerSyncMetronomeTempo);
}

juce::String OptionsController::liveOutputStatus (bool available, const juce::String& error, const LiveOutput* output, int alphaMode)
{
    // The first test that applies decides the text, so an error is shown even when an output is
    // running.
    if (! available)
        return kLiveOutputUnavailable;
    if (error.isNotEmpty())
        return error;
    if (output == nullptr || ! output->isRunning())
        return "Off.";
    if (! output->isPublished())
        return "Starting - capturing, server not announced yet.";

    // Mode 0 names only the plain output, mode 1 only the premultiplied one, and mode 2 both,
    // joined as "Tonarium" + "Tonarium Premultiplied".
    juce::StringArray names;
    if (alphaMode != 1)
        names.add ("\"Tonarium\"");
    if (alphaMode != 0)
        names.add ("\"Tonarium Premultiplied\"");
    const auto publishing = "Publishing as " + names.joinIntoString (" + ");
    // When the output cannot tell whether an app is connected, the sentence ends here and claims
    // neither.
    if (! output->canReportClients())
        return publishing + ".";
    return publishing + (output->hasClients() ? " - connected." : " - waiting for an app to connect.");
}

void OptionsController::pushLiveOutput()
{
    // Forced, because the user's action or an opening needs the rows set even when the status
    // reads the same.
    showLiveOutput (standalone, true);
}

void OptionsController::refreshLiveOutput()
{
    // Touches the panel only when something shown has changed, which suits repeated calls.
    showLiveOutput (standalone, false);
}

void OptionsController::showLiveOutput (bool available, bool always)
{
    const auto& video = engine.prefs().values().video;
    // A stored mode outside 0 to 2 is pulled to the nearest end, so the status and the row work
    // from the same valid number.
    const int mode = juce::jlimit (0, 2, (int) video.syphonAlphaMode);
    const auto error = hooks.liveOutputError != nullptr ? hooks.liveOutputError() : juce::String();
    const auto status = liveOutputStatus (available, error, engine.takes().liveOutput().get(), mode);
    // Everything the rows depend on, joined into one text to compare: available, enabled, mode 2
    // and "Off." give "112Off.". The first three parts are one digit each, so different states
    // cannot run together into the same text.
    const auto shown = juce::String ((int) available) + (video.syphonEnabled ? "1" : "0") + juce::String (mode) + status;
    if (! always && shown == liveOutputShown)
        return;

    // A copy of the current offer is changed and handed back, which keeps its other fields, and
    // only when one of these two differs.
    auto offer = panel.video().offer();
    if (offer.liveOutput != available || offer.protocolName != LiveOutput::protocolName())
    {
        offer.liveOutput = available;
        offer.protocolName = LiveOutput::protocolName();
        panel.video().setOffer (offer);
    }
    panel.video().setLiveOutput (video.syphonEnabled, mode, status);
    // Recorded after forced pushes as well, so the next refresh compares with what the panel
    // really shows.
    liveOutputShown = shown;
}

bool OptionsController::updaterAvailable() const
{
    return AutoUpdater::isSupported() && engine.prefs().autoUpdater().hasController();
}

void OptionsController::updateFound()
{
    // The toast appears for the first find only, while the panel and the dot are updated on each
    // one.
    const bool first = ! updateReported;
    updateReported = true;
    panel.setUpdate (updaterAvailable(), true);
    if (hooks.showUpdateDot != nullptr)
        hooks.showUpdateDot();
    if (first && hooks.showToast != nullptr)
        hooks.showToast ("A new version of Tonarium is available - see Settings");
}

void OptionsController::updateCheckFinished()
{
    panel.setUpdateChecked();
}

//==============================================================================
void OptionsController::wire()
{
    wireRows (hooks.look, panel);
    wireRows (hooks.lessons, panel);
    wireRows (hooks.devices, panel);
    wireRows (hooks.takes, panel);
    wireRows (hooks.sources, panel);

    // Callbacks below capture this reference, so the preferences have to outlive the panel's use
    // of them.
    auto& prefs = engine.prefs();
    panel.onCloseRequested = [this]
    { close(); };
    panel.onLeaveEditMode = [this]
    {
        // Closing comes first, so the keyboard has gone back to the main window before focus mode
        // starts; the bug report below keeps the same order.
        close();
        if (hooks.enterFocusMode != nullptr)
            hooks.enterFocusMode();
    };
    panel.onReportBug = [this]
    {
        close();
        if (hooks.reportBug != nullptr)
            hooks.reportBug();
    };
    panel.onLiveOutputEnabled = [this, &prefs] (bool on)
    {
        // The order matters: the setting is stored, the hook then acts on the switch, and only the
        // push at the end reads the error and the running output, so the status line tells the
        // outcome.
        prefs.edit().video.syphonEnabled = on;
        if (on)
            TonariumAnalytics::track ("live_output_enabled");
        if (hooks.liveOutputSwitched != nullptr)
            hooks.liveOutputSwitched();
        pushLiveOutput();
    };
    panel.onLiveOutputAlphaMode = [this, &prefs] (int mode)
    {
        // Limited before the cast, so no number outside the three modes reaches the stored enum.
        prefs.edit().video.syphonAlphaMode = (LiveAlphaMode) juce::jlimit (0, 2, mode);
        pushLiveOutput();
    };
    panel.onFollowMidiFileTempo = [&prefs] (bool follow)
    { prefs.edit().play.playerSyncMetronomeTempo = follow; };
    panel.onShareUsageData = [&prefs] (bool share)
    {
        // Off empties and deletes the waiting events; the preference follows what took effect.
        TonariumAnalytics::setEnabled (share);
        prefs.edit().usage.shareUsageData = TonariumAnalytics::isEnabled();
        prefs.save();
    };
    panel.onCheckForUpdates = [&prefs]
    { prefs.autoUpdater().checkForUpdates(); };

    // Each of these holds this controller, so a callback added here must also be emptied in the
    // destructor.
    auto& updater = prefs.autoUpdater();
    updater.onUpdateFound = [this]
    { updateFound(); };
    updater.onNoUpdateFound = [this]
    { updateCheckFinished(); };
    updater.onCycleFinished = [this]
    { updateCheckFinished(); };
}
