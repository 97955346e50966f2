// The top bar's menus: each is built as a model from the state of the moment, shown under its
// button, and its result carried out later only while the window still exists.

#include "engine/audio/StandaloneBridge.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "platform/TonariumNative.h"
#include "window/PluginEditor.h"

using namespace TopBarMenus;

namespace
{
juce::AudioDeviceManager* shellManager()
{
    return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
}

template <typename Handler>
void showUnder (juce::Component& button, const MenuModel& model, AudioPluginAudioProcessorEditor* window, Handler handler)
{
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> weak (window);
    model.toPopupMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                       [weak, handler] (int id)
                                       {
                                           if (weak != nullptr && id > 0)
                                               handler (*weak, id);
                                       });
}
} // namespace

std::vector<MidiInputRow> AudioPluginAudioProcessorEditor::midiInputRows() const
{
    std::vector<MidiInputRow> rows;
    const auto& inputs = sources.midiInputs();
    for (const auto& input : inputs.availableInputs())
        rows.push_back ({ input, inputs.isSilent (input.identifier, input.name), inputs.isListening (input.identifier, input.name) });
    return rows;
}

OutputList AudioPluginAudioProcessorEditor::outputList (bool rescan) const
{
    OutputList list;
    auto* devices = shellManager();
    list.deviceManager = devices != nullptr;
    if (devices == nullptr || devices->getAvailableDeviceTypes().isEmpty())
        return list;

    auto* type = devices->getCurrentDeviceTypeObject();
    if (type == nullptr)
        type = devices->getAvailableDeviceTypes().getFirst();
    list.hasDeviceType = true;
    if (rescan)
        type->scanForDevices();
    list.names = type->getDeviceNames (false);
    list.defaultIndex = type->getDefaultDeviceIndex (false);
    return list;
}

FileState AudioPluginAudioProcessorEditor::fileState() const
{
    auto& player = audioProcessor.midiFile();
    FileState state;
    state.loaded = player.published().loaded.load();
    state.playing = player.transport().playing.load();
    state.loop = player.transport().loop.load();
    state.muteCh10 = player.transport().muteCh10.load();
    state.fileName = juce::File (player.published().file).getFileName();
    return state;
}

void AudioPluginAudioProcessorEditor::showInstrumentMenu()
{
    const auto instruments = audioProcessor.play().availableInstruments();
    const auto model = instrumentMenu (! topBar().pluginModeSelector().isVisible(), pluginMode, instruments, audioProcessor.prefs().values().play.internalInstrument);
    showUnder (topBar().instrumentButton(), model, this, [instruments] (AudioPluginAudioProcessorEditor& window, int id)
               { window.runMenuChoice (resolveInstrumentMenu (id, (int) instruments.size()), {}, instruments); });
}

void AudioPluginAudioProcessorEditor::showPluginMenu()
{
    showUnder (topBar().pluginButton(), pluginMenu (plugins.state (pluginMode)), this, [] (AudioPluginAudioProcessorEditor& window, int id)
               { window.runMenuChoice (resolvePluginMenu (id, window.plugins.available().size()), {}, {}); });
}

void AudioPluginAudioProcessorEditor::showMidiSourceMenu()
{
    const auto inputs = midiInputRows();
    const bool managed = shellManager() != nullptr;
    showUnder (topBar().midiSourceButton(), midiSourceMenu (inputs, managed), this, [inputs] (AudioPluginAudioProcessorEditor& window, int id)
               { window.runMenuChoice (resolveMidiSourceMenu (id, (int) inputs.size(), shellManager() != nullptr), inputs, {}); });
}

void AudioPluginAudioProcessorEditor::showAudioOutputMenu()
{
    showUnder (topBar().audioOutputButton(), audioOutputMenu (outputList (true), audioProcessor.prefs().values().audioDevice.audioOutputDevicePin), this, [] (AudioPluginAudioProcessorEditor& window, int id)
               {
                   // Output names are read again now, without a rescan.
                   const auto outputs = window.outputList (false);
                   window.runMenuChoice (resolveAudioOutputMenu (id, outputs.names.size(), outputs.deviceManager), {}, {}); });
}

void AudioPluginAudioProcessorEditor::showFileMenu()
{
    showUnder (topBar().fileButton(), fileMenu (fileState()), this, [] (AudioPluginAudioProcessorEditor& window, int id)
               { window.runMenuChoice (resolveFileMenu (id), {}, {}); });
}

void AudioPluginAudioProcessorEditor::showOverflowMenu()
{
    OverflowState state;
    state.standalone = standalone;
    state.fullScreen = TonariumNative::isFullScreen (this);
    state.sourceMenuInOverflow = sourceMenuInOverflow;
    state.sourceMode = sourceMode;
    state.inputs = midiInputRows();
    state.outputs = sourceMenuInOverflow && sourceMode == 1 ? outputList (true) : outputList (false);
    state.pin = audioProcessor.prefs().values().audioDevice.audioOutputDevicePin;
    state.plugins = plugins.state (pluginMode);
    state.file = fileState();

    const auto inputs = state.inputs;
    showUnder (topBar().overflowButton(), overflowMenu (state), this, [inputs] (AudioPluginAudioProcessorEditor& window, int id)
               {
                   const auto outputs = window.outputList (false);
                   window.runMenuChoice (resolveOverflowMenu (id, window.plugins.available().size(), (int) inputs.size(), outputs.names.size(), outputs.deviceManager), inputs, {}); });
}

void AudioPluginAudioProcessorEditor::runMenuChoice (Choice choice, const std::vector<MidiInputRow>& inputs, const std::vector<InternalInstrument>& instruments)
{
    auto& transport = audioProcessor.midiFile().requests();
    const auto markLayoutChanged = [this]
    {
        frameController.scheduleLayoutSave();
        layoutController->setDirty (true);
    };

    switch (choice.action)
    {
        case Action::none:
            return;
        case Action::setPluginMode:
            pluginMode = choice.index;
            applySourceMode();
            markLayoutChanged();
            return;
        case Action::chooseInstrument:
            audioProcessor.prefs().edit().play.internalInstrument = instruments[(size_t) choice.index].id;
            audioProcessor.play().applyInternalInstrument();
            refreshInstrumentButton();
            markLayoutChanged();
            return;
        case Action::loadPlugin:
            plugins.load (choice.index);
            return;
        case Action::openPluginEditor:
            plugins.openEditor();
            return;
        case Action::scanFast:
            plugins.startScan (PluginScanMode::Fast);
            return;
        case Action::scanThorough:
            plugins.startScan (PluginScanMode::Thorough);
            return;
        case Action::toggleInputListening:
        {
            const auto& device = inputs[(size_t) choice.index].device;
            sources.setMidiInputEnabledByUser (device.identifier, ! sources.midiInputs().isListening (device.identifier, device.name));
            return;
        }
        case Action::toggleInputSilent:
        {
            const auto& device = inputs[(size_t) choice.index].device;
            sources.setMidiInputSilentByUser (device, ! sources.midiInputs().isSilent (device.identifier, device.name));
            return;
        }
        case Action::followDefaultOutput:
            sources.chooseAudioOutputDevice ({});
            return;
        case Action::chooseOutput:
            sources.chooseAudioOutputDevice (outputList (false).names[choice.index]);
            return;
        case Action::toggleFullScreen:
            toggleFullScreen();
            grabKeyboardFocus();
            return;
        case Action::openSettings:
            openSettings();
            return;
        case Action::resetStuckNotes:
            sources.resetStuckNotes();
            return;
        case Action::reportBug:
            promptsController.openBugReport();
            return;
        case Action::importFile:
            midiFile.import();
            return;
        case Action::playToggle:
            if (transport.playing.load())
                transport.pause();
            else
                transport.start();
            return;
        case Action::stop:
            transport.stop();
            return;
        case Action::toggleLoop:
            audioProcessor.midiFile().editTransport().loop = ! transport.loop.load();
            return;
        case Action::toggleMuteDrums:
            audioProcessor.midiFile().editTransport().muteCh10 = ! transport.muteCh10.load();
            return;
        case Action::revealFile:
            juce::File (audioProcessor.midiFile().published().file).revealToUser();
            return;
        case Action::ejectFile:
            midiFile.eject();
            return;
    }
}
