#pragma once

#include "engine/instruments/InstrumentCatalogue.h"
#include "window/chrome/MenuModel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

/** The top bar's pop-up menus as models built from the state of the moment, and the meaning of
    each menu's item ids. The window shows a model with `MenuModel::toPopupMenu` and carries out
    the `Choice` its menu's resolver gives for the chosen id. Ids mean something only within
    their own menu; 0 is a dismissed menu. */
namespace TopBarMenus
{
/** One MIDI input as the menus show it. */
struct MidiInputRow
{
    juce::MidiDeviceInfo device;
    bool silent = false;
    bool listening = false;
};

/** The current driver's outputs, as the output items need them. */
struct OutputList
{
    bool deviceManager = false; // the standalone shell's device manager is there
    bool hasDeviceType = false;
    juce::StringArray names;
    int defaultIndex = -1;
};

struct FileState
{
    bool loaded = false, playing = false, loop = false, muteCh10 = false;
    juce::String fileName;
};

/** How far a plug-in scan has come: it runs exactly while total > 0 and done < total. */
struct ScanProgress
{
    int done = 0, total = 0;
    juce::String current; // the plug-ins being scanned now; may be empty
    bool running() const { return total > 0 && done < total; }
};

/** What the plug-in items show. */
struct PluginState
{
    int pluginMode = 0;
    juce::StringArray names; // the instrument plug-ins offered, in order
    bool loaded = false;
    juce::String loadedName;
    ScanProgress scan;
};

struct OverflowState
{
    bool standalone = false;
    bool fullScreen = false;
    bool sourceMenuInOverflow = false;
    int sourceMode = 2;
    std::vector<MidiInputRow> inputs;
    OutputList outputs;
    juce::String pin;
    PluginState plugins;
    FileState file;
};

/** The label of an input: its name, with "  —  silent" when it is silent. */
juce::String inputLabel (const MidiInputRow& input);

MenuModel instrumentMenu (bool showModeItems, int pluginMode, const std::vector<InternalInstrument>& instruments, const juce::String& chosenId);
MenuModel pluginMenu (const PluginState& plugins);
MenuModel midiSourceMenu (const std::vector<MidiInputRow>& inputs, bool deviceManager);
MenuModel audioOutputMenu (const OutputList& outputs, const juce::String& pin);
MenuModel fileMenu (const FileState& file);
MenuModel overflowMenu (const OverflowState& state);

enum class Action
{
    none,
    setPluginMode,    // index: the mode
    chooseInstrument, // index: position in the instrument list captured at open
    loadPlugin,       // index: position in the plug-in list as it stands now
    openPluginEditor,
    scanFast,
    scanThorough,
    toggleInputListening, // index: position in the input list captured at open
    toggleInputSilent,    // index: as above
    followDefaultOutput,
    chooseOutput, // index: position in the output names read again now
    toggleFullScreen,
    openSettings,
    resetStuckNotes,
    reportBug,
    importFile,
    playToggle,
    stop,
    toggleLoop,
    toggleMuteDrums,
    revealFile,
    ejectFile
};

struct Choice
{
    Action action = Action::none;
    int index = -1;

    bool operator== (const Choice& other) const { return action == other.action && index == other.index; }
};

Choice resolveInstrumentMenu (int id, int instrumentCount);
Choice resolvePluginMenu (int id, int pluginCount);
Choice resolveMidiSourceMenu (int id, int capturedInputCount, bool deviceManager);
Choice resolveAudioOutputMenu (int id, int outputCount, bool deviceManager);
Choice resolveFileMenu (int id);
Choice resolveOverflowMenu (int id, int pluginCount, int capturedInputCount, int outputCount, bool deviceManager);
} // namespace TopBarMenus
