/*
 * Builds the top bar's menus from plain state and turns a chosen item id back into an action, with
 * nothing kept between the two steps. List rows get a base id plus their position, and the
 * matching resolver subtracts the same base after checking the position against a count its caller
 * passes in. The overflow menu reuses the section helpers with its own ids for the mode, scan and
 * output rows, so that they don't collide with its other rows. An id changed in a builder must
 * change in its resolver too.
 */
#include "window/chrome/TopBarMenus.h"

namespace TopBarMenus
{
namespace
{
    // The name is added only when the default index points into the list and the name there isn't
    // blank, so an index of -1 gives plain "System default".
    juce::String defaultOutputText (const OutputList& outputs)
    {
        const auto name = juce::isPositiveAndBelow (outputs.defaultIndex, outputs.names.size()) ? outputs.names[outputs.defaultIndex] : juce::String();
        return name.isNotEmpty() ? "System default (" + name + ")" : juce::String ("System default");
    }

    // An empty pin means the system default is followed and ticks the first row. Otherwise each
    // output whose name equals the pin is ticked, so a pinned output that is not in the list
    // leaves the whole section without a tick.
    void addOutputItems (MenuModel& menu, const OutputList& outputs, const juce::String& pin, int defaultId, int firstId)
    {
        menu.add (defaultId, defaultOutputText (outputs), true, pin.isEmpty());
        menu.addSeparator();
        for (int i = 0; i < outputs.names.size(); ++i)
            menu.add (firstId + i, outputs.names[i], true, outputs.names[i] == pin);
    }

    /** The scan section: progress items while a scan runs, else the two scan items. */
    void addScanItems (MenuModel& menu, const ScanProgress& scan, int rescanId, int thoroughId)
    {
        menu.addSeparator();

        if (scan.running())
        {
            // Both progress rows carry the rescan id, but they are disabled, so picking one can't
            // start another scan.
            menu.add (rescanId, "Scanning " + juce::String (scan.done) + "/" + juce::String (scan.total) + "...", false);
            if (scan.current.isNotEmpty())
                menu.add (rescanId, "Now: " + scan.current, false);
            return;
        }

        menu.add (rescanId, "Rescan plugins...");
        menu.add (thoroughId, "Scan all plugins (thorough)...");
    }

    // Plug-in rows take 100 plus their position in either menu, while the caller chooses the other
    // ids. In any mode but 1 the section ends after the two mode rows.
    void addPluginSection (MenuModel& menu, const PluginState& plugins, int modeBaseId, int editorId, int rescanId, int thoroughId, bool sayWhenEmpty)
    {
        menu.add (modeBaseId, "Internal synth", true, plugins.pluginMode == 0);
        menu.add (modeBaseId + 1, "External plugin", true, plugins.pluginMode == 1);

        if (plugins.pluginMode != 1)
            return;

        menu.addSeparator();
        // With nothing loaded the names are compared with an empty string, so a leftover
        // loadedName can't tick a row.
        for (int i = 0; i < plugins.names.size(); ++i)
            menu.add (100 + i, plugins.names[i], true, plugins.names[i] == (plugins.loaded ? plugins.loadedName : juce::String()));

        const bool scanning = plugins.scan.running();
        // An empty list isn't reported while a scan runs, since the scan may still find some.
        if (sayWhenEmpty && plugins.names.isEmpty() && ! scanning)
            menu.add (1, "No plugins found", false);

        menu.addSeparator();
        menu.add (editorId, "Open plugin editor", plugins.loaded);

        addScanItems (menu, plugins.scan, rescanId, thoroughId);
    }

    // Without a loaded file only the import row appears. The overflow menu passes false for full
    // and so lacks the mute and reveal rows, 404 and 405.
    void addFileItems (MenuModel& menu, const FileState& file, bool full)
    {
        menu.add (400, "Import MIDI file...");
        if (! file.loaded)
            return;

        menu.addSeparator();
        menu.add (401, file.playing ? "Pause" : "Play");
        menu.add (402, "Stop");
        menu.add (403, "Loop", true, file.loop);

        if (full)
        {
            menu.addSeparator();
            menu.add (404, "Mute drums (channel 10)", true, file.muteCh10);
            menu.addSeparator();
            menu.add (405, "Reveal in file manager");
        }

        menu.add (406, "Eject " + file.fileName);
    }

    bool inRange (int index, int size)
    {
        return index >= 0 && index < size;
    }
} // namespace

juce::String inputLabel (const MidiInputRow& input)
{
    return input.silent ? input.device.name + "  " + juce::String::charToString ((juce::juce_wchar) 0x2014) + "  silent" : input.device.name;
}

MenuModel instrumentMenu (bool showModeItems, int pluginMode, const std::vector<InternalInstrument>& instruments, const juce::String& chosenId)
{
    MenuModel menu;
    if (showModeItems)
    {
        menu.add (10, "Internal synth", true, pluginMode == 0);
        menu.add (11, "External plugin", true, pluginMode == 1);
        menu.addSeparator();
    }

    // The instrument at position 2 gets id 102, which resolveInstrumentMenu turns back into 2.
    for (size_t i = 0; i < instruments.size(); ++i)
        menu.add (100 + (int) i, instruments[i].name, true, instruments[i].id == chosenId);

    return menu;
}

MenuModel pluginMenu (const PluginState& plugins)
{
    MenuModel menu;
    addPluginSection (menu, plugins, 10, 2, 3, 4, true);
    return menu;
}

MenuModel midiSourceMenu (const std::vector<MidiInputRow>& inputs, bool deviceManager)
{
    MenuModel menu;
    // Without a device manager the inputs are still listed, but disabled and without ticks.
    for (size_t i = 0; i < inputs.size(); ++i)
        menu.add (100 + (int) i, inputLabel (inputs[i]), deviceManager, deviceManager && inputs[i].listening);

    if (inputs.empty())
    {
        menu.add (1, "No MIDI inputs", false);
        return menu;
    }

    if (! deviceManager)
        return menu;

    menu.addSeparator();
    MenuModel plays;
    // The second series starts at 200 because each input appears twice: the third one is 102
    // above, for listening, and 202 here. The tick means that it plays, so it is the reverse of
    // silent.
    for (size_t i = 0; i < inputs.size(); ++i)
        plays.add (200 + (int) i, inputs[i].device.name, true, ! inputs[i].silent);
    menu.addSubMenu ("Plays the instrument", std::move (plays));
    return menu;
}

MenuModel audioOutputMenu (const OutputList& outputs, const juce::String& pin)
{
    MenuModel menu;
    if (! outputs.deviceManager)
    {
        menu.add (1, "Audio device is managed by the host", false);
        return menu;
    }

    // With a device manager but no device type the menu comes back empty.
    if (outputs.hasDeviceType)
        addOutputItems (menu, outputs, pin, 99, 100);

    return menu;
}

MenuModel fileMenu (const FileState& file)
{
    MenuModel menu;
    addFileItems (menu, file, true);
    return menu;
}

MenuModel overflowMenu (const OverflowState& state)
{
    MenuModel menu;
    if (state.standalone)
        menu.add (1, state.fullScreen ? "Exit full screen" : "Full screen");
    // Id 3 is skipped in these fixed rows because the system default output row uses it further
    // down.
    menu.add (2, "Settings...");
    menu.add (4, "Reset stuck notes");
    menu.add (5, "Report a bug...");

    if (! state.sourceMenuInOverflow)
        return menu;

    menu.addSeparator();
    switch (state.sourceMode)
    {
        case 0:
            // Here 200 plus the position toggles listening, whereas the same id from
            // midiSourceMenu toggles silent, so the two menus can't share a resolver.
            for (size_t i = 0; i < state.inputs.size(); ++i)
                menu.add (200 + (int) i, inputLabel (state.inputs[i]), state.outputs.deviceManager, state.outputs.deviceManager && state.inputs[i].listening);
            break;
        case 1:
            if (state.outputs.deviceManager && state.outputs.hasDeviceType)
                addOutputItems (menu, state.outputs, state.pin, 3, 300);
            break;
        case 2:
            addPluginSection (menu, state.plugins, 20, 30, 31, 32, false);
            break;
        // Catches source mode 3, the MIDI file, and any value outside the known modes.
        default:
            addFileItems (menu, state.file, false);
            break;
    }
    return menu;
}

Choice resolveInstrumentMenu (int id, int instrumentCount)
{
    if (id == 10 || id == 11)
        return { Action::setPluginMode, id - 10 };
    if (id >= 100 && inRange (id - 100, instrumentCount))
        return { Action::chooseInstrument, id - 100 };
    return {};
}

Choice resolvePluginMenu (int id, int pluginCount)
{
    switch (id)
    {
        case 10:
        case 11:
            return { Action::setPluginMode, id - 10 };
        case 2:
            return { Action::openPluginEditor };
        case 3:
            return { Action::scanFast };
        case 4:
            return { Action::scanThorough };
        default:
            break;
    }
    // The position is checked against the count given now, as the list may have shrunk since the
    // menu opened. Id 105 with five plug-ins means position 5, which is out of range and gives no
    // action.
    if (id >= 100 && inRange (id - 100, pluginCount))
        return { Action::loadPlugin, id - 100 };
    return {};
}

Choice resolveMidiSourceMenu (int id, int capturedInputCount, bool deviceManager)
{
    if (! deviceManager)
        return {};
    // The 200 series is tested first, because 202 would also pass the test for 100 and above and,
    // with a long enough list, be taken for position 102.
    if (id >= 200)
        return inRange (id - 200, capturedInputCount) ? Choice { Action::toggleInputSilent, id - 200 } : Choice {};
    if (id >= 100 && inRange (id - 100, capturedInputCount))
        return { Action::toggleInputListening, id - 100 };
    return {};
}

Choice resolveAudioOutputMenu (int id, int outputCount, bool deviceManager)
{
    if (id == 99)
        return { Action::followDefaultOutput };
    if (deviceManager && id >= 100 && inRange (id - 100, outputCount))
        return { Action::chooseOutput, id - 100 };
    return {};
}

Choice resolveFileMenu (int id)
{
    switch (id)
    {
        case 400:
            return { Action::importFile };
        case 401:
            return { Action::playToggle };
        case 402:
            return { Action::stop };
        case 403:
            return { Action::toggleLoop };
        case 404:
            return { Action::toggleMuteDrums };
        case 405:
            return { Action::revealFile };
        case 406:
            return { Action::ejectFile };
        default:
            return {};
    }
}

Choice resolveOverflowMenu (int id, int pluginCount, int capturedInputCount, int outputCount, bool deviceManager)
{
    switch (id)
    {
        case 1:
            return { Action::toggleFullScreen };
        case 2:
            return { Action::openSettings };
        case 3:
            return { Action::followDefaultOutput };
        case 4:
            return { Action::resetStuckNotes };
        case 5:
            return { Action::reportBug };
        case 20:
        case 21:
            return { Action::setPluginMode, id - 20 };
        case 30:
            return { Action::openPluginEditor };
        case 31:
            return { Action::scanFast };
        case 32:
            return { Action::scanThorough };
        // 404 and 405 are left out because overflowMenu doesn't add those rows.
        case 400:
        case 401:
        case 402:
        case 403:
        case 406:
            return resolveFileMenu (id);
        default:
            break;
    }

    // Each list range is a hundred ids wide and returns at once, so an id past the end of its own
    // list gives no action instead of falling through to the next range. With two outputs, 301 is
    // the second one and 302 resolves to nothing.
    if (id >= 100 && id < 200)
        return inRange (id - 100, pluginCount) ? Choice { Action::loadPlugin, id - 100 } : Choice {};
    if (id >= 200 && id < 300)
        return deviceManager && inRange (id - 200, capturedInputCount) ? Choice { Action::toggleInputListening, id - 200 } : Choice {};
    if (id >= 300 && id < 400)
        return deviceManager && inRange (id - 300, outputCount) ? Choice { Action::chooseOutput, id - 300 } : Choice {};
    return {};
}
} // namespace TopBarMenus
