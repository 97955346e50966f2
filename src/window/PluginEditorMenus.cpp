// The top bar's menus whose choices span features: each controller builds its own menu's state
// and carries out its own choices; the window shows these two and hands each choice on.

#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "platform/TonariumNative.h"
#include "window/PluginEditor.h"

using namespace TopBarMenus;

namespace
{
// Opens the plug-in and overflow menus and sends each choice to whatever carries it out. The
// window is held only through a SafePointer while a menu is open, so a choice that arrives after
// the window has gone is dropped. Each menu has its own resolver, which turns the chosen id into a
// Choice. That is offered to the controllers in turn, and the window itself handles full screen,
// settings and bug reports if none takes it.
template <typename Handler>
void showUnder (juce::Component& button, const MenuModel& model, AudioPluginAudioProcessorEditor* window, Handler handler)
{
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> weak (window);
    model.showUnder (button, [weak, handler] (int id)
                     {
                         if (weak != nullptr)
                             handler (*weak, id); });
}
} // namespace

void AudioPluginAudioProcessorEditor::showPluginMenu()
{
    showUnder (topBar().pluginButton(), pluginMenu (plugins.state ((int) play.pluginMode())), this, [] (AudioPluginAudioProcessorEditor& window, int id)
               { window.runMenuChoice (resolvePluginMenu (id, window.plugins.available().size()), {}); });
}

void AudioPluginAudioProcessorEditor::showOverflowMenu()
{
    const bool outputMenuFolded = laidOut.sourceMenuInOverflow && play.sourceMode() == PlayController::SourceMode::audioOutput;
    OverflowState state;
    state.standalone = standalone;
    state.fullScreen = TonariumNative::isFullScreen (this);
    state.sourceMenuInOverflow = laidOut.sourceMenuInOverflow;
    state.sourceMode = (int) play.sourceMode();
    state.inputs = sources.midiInputRows();
    state.outputs = sources.outputList (outputMenuFolded);
    state.pin = audioProcessor.prefs().values().audioDevice.audioOutputDevicePin;
    state.plugins = plugins.state ((int) play.pluginMode());
    state.file = midiFile.fileState();

    // The handler keeps the rows as they were shown. Were they read again after a device came or
    // went, the same id could point to a different input.
    const auto inputs = state.inputs;
    showUnder (topBar().overflowButton(), overflowMenu (state), this, [inputs] (AudioPluginAudioProcessorEditor& window, int id)
               {
                   // Unlike the inputs, the outputs are read again when the choice arrives, so the
                   // id is resolved against the list of that moment.
                   const auto outputs = window.sources.outputList (false);
                   window.runMenuChoice (resolveOverflowMenu (id, window.plugins.available().size(), (int) inputs.size(), outputs.names.size(), outputs.deviceManager), inputs); });
}

void AudioPluginAudioProcessorEditor::runMenuChoice (Choice choice, const std::vector<MidiInputRow>& inputs)
{
    // The chain stops at the first controller that returns true, so this order decides who gets a
    // choice that two of them would accept.
    if (play.runMenuChoice (choice, {}) || plugins.runMenuChoice (choice) || sources.runMenuChoice (choice, inputs) || midiFile.runMenuChoice (choice))
        return;

    if (choice.action == Action::toggleFullScreen)
    {
        toggleFullScreen();
        grabKeyboardFocus();
    }
    else if (choice.action == Action::openSettings)
    {
        openSettings();
    }
    else if (choice.action == Action::reportBug)
    {
        promptsController.showBugReport ({}, {});
    }
}
