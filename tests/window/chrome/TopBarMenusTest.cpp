/*
 * Checks the top bar's menus as plain data, with no window open. Builder functions turn value
 * structs into a menu model, whose rows are compared as texts and looked up by id for their tick
 * and enabled state. Resolver functions go the other way, from a chosen id to a Choice, and are
 * given the row counts because an id past the last row must resolve to nothing. The ids are
 * therefore the contract between the two halves, and changing one in a builder means changing its
 * resolver. One test also turns the model into a real juce::PopupMenu and reads it back.
 */
#include "window/chrome/TopBarMenus.h"

#include <gtest/gtest.h>

using namespace TopBarMenus;

namespace
{
// The dash is built from its code point because a juce::String made from a plain char literal
// expects ASCII.
const juce::String emDashSilent = "  " + juce::String::charToString ((juce::juce_wchar) 0x2014) + "  silent";

// The first flag marks an input as silent, the second says that it is listened to. Keys is audible
// and listening; Pads listens but is silent, so the two rows differ in the suffix and in the
// submenu tick.
std::vector<MidiInputRow> twoInputs()
{
    return { { { "Keys", "k" }, false, true }, { { "Pads", "p" }, true, true } };
}

// Takes finished strings, for expectations that contain emDashSilent; plain literals go through
// list.
juce::StringArray strings (std::initializer_list<juce::String> texts)
{
    juce::StringArray out;
    for (const auto& t : texts)
        out.add (t);
    return out;
}

// Decodes each literal as UTF-8, which the implicit conversion from const char* to juce::String
// would not do.
juce::StringArray list (std::initializer_list<const char*> texts)
{
    juce::StringArray out;
    for (auto* t : texts)
        out.add (juce::String::fromUTF8 (t));
    return out;
}
} // namespace

// Rows count up from two bases: 100 + i switches listening for input i, 200 + i decides whether it
// plays the instrument. Pads, at index 1, is thus both 101 and 201.
TEST (TopBarMenus, MidiSourceMenuInEachSituation)
{
    struct Case
    {
        const char* what;
        std::vector<MidiInputRow> inputs;
        bool deviceManager;
        juce::StringArray texts;
    };
    // In texts() a separator reads "-" and a submenu only its title after "> ", without its rows.
    // Without a device manager the inputs are still listed, but the separator and the submenu are
    // gone.
    const Case cases[] {
        { "no inputs", {}, true, list ({ "No MIDI inputs" }) },
        { "inputs", twoInputs(), true, strings ({ "Keys", "Pads" + emDashSilent, "-", "> Plays the instrument" }) },
        { "not standalone", twoInputs(), false, strings ({ "Keys", "Pads" + emDashSilent }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto menu = midiSourceMenu (c.inputs, c.deviceManager);
        EXPECT_EQ (menu.texts(), c.texts);
    }

    // Id 1 is the placeholder row, which only informs and so is disabled.
    const auto none = midiSourceMenu ({}, true);
    EXPECT_FALSE (none.find (1)->enabled);

    // Keys has its listening flag set here, yet its row must be neither ticked nor enabled: the
    // missing device manager outweighs the flag.
    const auto outside = midiSourceMenu (twoInputs(), false);
    EXPECT_FALSE (outside.find (100)->enabled);
    EXPECT_FALSE (outside.find (100)->ticked) << "nothing listens outside the standalone build";

    // Listening and playing are ticked separately: silent Pads keeps its tick at 101 and loses it
    // at 201. find also reaches rows inside the submenu, which texts() leaves out.
    const auto menu = midiSourceMenu (twoInputs(), true);
    EXPECT_TRUE (menu.find (101)->ticked) << "a silent input listens";
    EXPECT_TRUE (menu.find (200)->ticked) << "an audible input plays the instrument";
    EXPECT_FALSE (menu.find (201)->ticked);
    EXPECT_EQ (menu.find (201)->text, "Pads") << "the submenu names inputs without the suffix";
}

TEST (TopBarMenus, AnInputBothDisabledAndSilentShowsTheSuffixUnticked)
{
    // The flags are the reverse of Keys in twoInputs: silent and not listening. The suffix must
    // follow the first flag and the tick at 100 the second, so neither may be derived from the
    // other.
    const std::vector<MidiInputRow> inputs { { { "Keys", "k" }, true, false } };
    const auto menu = midiSourceMenu (inputs, true);
    EXPECT_EQ (menu.find (100)->text, "Keys" + emDashSilent);
    EXPECT_FALSE (menu.find (100)->ticked);
    EXPECT_FALSE (menu.find (200)->ticked);
}

TEST (TopBarMenus, AudioOutputMenuTicksThePinOrTheDefault)
{
    // The flags stand for a device manager and a device type; the last number is the index of the
    // default device, here 0 for Built-in, which puts that name in brackets in the first row.
    OutputList outputs { true, true, { "Built-in", "Interface" }, 0 };

    struct Case
    {
        const char* pin;
        bool defaultTicked, firstTicked, secondTicked;
    };
    // Id 99 is the row for the system default and 100 + i is output i. A pin that names no listed
    // device ticks nothing, not even the default row, so the menu never claims that the default
    // was chosen.
    const Case cases[] {
        { "", true, false, false },
        { "Interface", false, false, true },
        { "Unplugged", false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pin);
        const auto menu = audioOutputMenu (outputs, c.pin);
        EXPECT_EQ (menu.texts(), list ({ "System default (Built-in)", "-", "Built-in", "Interface" }));
        EXPECT_EQ (menu.find (99)->ticked, c.defaultTicked);
        EXPECT_EQ (menu.find (100)->ticked, c.firstTicked);
        EXPECT_EQ (menu.find (101)->ticked, c.secondTicked);
    }

    // Index 5 lies past the two names, so the label must drop the brackets instead of reading a
    // name out of range.
    outputs.defaultIndex = 5;
    EXPECT_EQ (audioOutputMenu (outputs, {}).find (99)->text, "System default");

    // A default OutputList has no device manager, which gives one disabled row. Its id 1 must also
    // resolve to an empty Choice.
    const auto hosted = audioOutputMenu ({}, {});
    EXPECT_EQ (hosted.texts(), list ({ "Audio device is managed by the host" }));
    EXPECT_FALSE (hosted.find (1)->enabled);
    EXPECT_EQ (resolveAudioOutputMenu (1, 0, false), Choice {});

    EXPECT_TRUE (audioOutputMenu ({ true, false, {}, -1 }, {}).items.empty()) << "no device type: an empty menu";
}

TEST (TopBarMenus, PluginMenuInBothModes)
{
    // The fields are the mode, the plug-in names, whether an editor can be opened, the loaded name
    // and the scan progress. Mode 0 shows just the two mode rows, 10 and 11.
    PluginState plugins { 0, {}, false, {}, {} };
    EXPECT_EQ (pluginMenu (plugins).texts(), list ({ "Internal synth", "External plugin" }));
    EXPECT_TRUE (pluginMenu (plugins).find (10)->ticked);

    plugins.pluginMode = 1;
    const auto empty = pluginMenu (plugins);
    EXPECT_EQ (empty.texts(), list ({ "Internal synth", "External plugin", "-", "No plugins found", "-", "Open plugin editor", "-", "Rescan plugins...", "Scan all plugins (thorough)..." }));
    EXPECT_FALSE (empty.find (1)->enabled);
    EXPECT_FALSE (empty.find (2)->enabled);
    EXPECT_TRUE (empty.find (11)->ticked);

    // While 3 of 40 are scanned the "No plugins found" row is left out, so two separators follow
    // each other. Id 3, which starts a scan when idle, belongs to a disabled row here.
    plugins.scan = { 3, 40, "Foo.vst3" };
    const auto whileScanning = pluginMenu (plugins);
    EXPECT_EQ (whileScanning.texts(), list ({ "Internal synth", "External plugin", "-", "-", "Open plugin editor", "-", "Scanning 3/40...", "Now: Foo.vst3" }));
    EXPECT_FALSE (whileScanning.find (3)->enabled);

    // The loaded plug-in is matched by name: Beta is at index 1, so 101 is ticked and 100 is not.
    plugins = { 1, { "Alpha", "Beta" }, true, "Beta", {} };
    const auto loaded = pluginMenu (plugins);
    EXPECT_FALSE (loaded.find (100)->ticked);
    EXPECT_TRUE (loaded.find (101)->ticked);
    EXPECT_TRUE (loaded.find (2)->enabled);
}

TEST (TopBarMenus, InstrumentMenuOffersTheModesOnlyWhenTheSelectorIsHidden)
{
    // The current instrument is matched by its id, "cp80", and not by the shown name, "CP-80".
    const std::vector<InternalInstrument> packs { { "synth", "Synth", {} }, { "cp80", "CP-80", {} } };
    EXPECT_EQ (instrumentMenu (false, 1, packs, "cp80").texts(), list ({ "Synth", "CP-80" }));
    const auto withModes = instrumentMenu (true, 1, packs, "cp80");
    EXPECT_EQ (withModes.texts(), list ({ "Internal synth", "External plugin", "-", "Synth", "CP-80" }));
    EXPECT_TRUE (withModes.find (11)->ticked);
    EXPECT_TRUE (withModes.find (101)->ticked);
    EXPECT_FALSE (withModes.find (100)->ticked);
    EXPECT_TRUE (instrumentMenu (false, 0, {}, "cp80").items.empty());
}

TEST (TopBarMenus, FileMenuFollowsThePlayer)
{
    EXPECT_EQ (fileMenu ({}).texts(), list ({ "Import MIDI file..." }));

    // The flags are loaded, playing, loop and mute drums, in that order. Playing changes the text
    // of row 401 between Pause and Play, while its id stays the same.
    const FileState playing { true, true, true, false, "song.mid" };
    const auto menu = fileMenu (playing);
    EXPECT_EQ (menu.texts(), list ({ "Import MIDI file...", "-", "Pause", "Stop", "Loop", "-", "Mute drums (channel 10)", "-", "Reveal in file manager", "Eject song.mid" }));
    EXPECT_TRUE (menu.find (403)->ticked);
    EXPECT_FALSE (menu.find (404)->ticked);

    const FileState paused { true, false, false, true, "song.mid" };
    EXPECT_EQ (fileMenu (paused).find (401)->text, "Play");
    EXPECT_TRUE (fileMenu (paused).find (404)->ticked);
}

TEST (TopBarMenus, OverflowMenuFoldsTheSourceControlOfTheMode)
{
    OverflowState state;
    state.standalone = true;
    state.inputs = twoInputs();
    state.outputs = { true, true, { "Built-in" }, 0 };
    state.plugins = { 1, { "Alpha" }, false, {}, {} };
    state.file = { true, false, false, false, "a.mid" };

    const juce::StringArray head = list ({ "Full screen", "Settings...", "Reset stuck notes", "Report a bug..." });

    // The source mode alone must not change the menu; its rows appear only when
    // sourceMenuInOverflow is set.
    for (int mode = 0; mode < 4; ++mode)
    {
        state.sourceMode = mode;
        state.sourceMenuInOverflow = false;
        EXPECT_EQ (overflowMenu (state).texts(), head) << "without the fold the menu ends after the bug report";
    }

    struct Case
    {
        int mode;
        juce::StringArray tail;
    };
    // The folded menus are shorter than the full ones: MIDI lacks the "Plays the instrument"
    // submenu, and the file section lacks the rows for muting drums and revealing the file.
    const Case cases[] {
        { 0, strings ({ "Keys", "Pads" + emDashSilent }) },
        { 1, list ({ "System default (Built-in)", "-", "Built-in" }) },
        { 2, list ({ "Internal synth", "External plugin", "-", "Alpha", "-", "Open plugin editor", "-", "Rescan plugins...", "Scan all plugins (thorough)..." }) },
        { 3, list ({ "Import MIDI file...", "-", "Play", "Stop", "Loop", "Eject a.mid" }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        state.sourceMode = c.mode;
        state.sourceMenuInOverflow = true;
        auto expected = head;
        expected.add ("-");
        expected.addArray (c.tail);
        EXPECT_EQ (overflowMenu (state).texts(), expected);
    }

    // Unlike midiSourceMenu, the fold adds no "No MIDI inputs" row: four head rows and the
    // separator make five.
    state.sourceMode = 0;
    state.inputs.clear();
    EXPECT_EQ (overflowMenu (state).texts().size(), head.size() + 1) << "no inputs: only the separator";

    state.standalone = false;
    state.sourceMenuInOverflow = false;
    EXPECT_EQ (overflowMenu (state).texts(), list ({ "Settings...", "Reset stuck notes", "Report a bug..." }));

    state.standalone = true;
    state.fullScreen = true;
    EXPECT_EQ (overflowMenu (state).find (1)->text, "Exit full screen");
}

TEST (TopBarMenus, TheIdMapsOfTheFourMenus)
{
    // Two plug-ins, three captured inputs and two outputs, with the device manager.
    const auto midi = [] (int id)
    { return resolveMidiSourceMenu (id, 3, true); };
    const auto output = [] (int id)
    { return resolveAudioOutputMenu (id, 2, true); };
    // The counts are plug-ins, inputs and outputs, in this order. All differing ranges live in one
    // menu, so ids are renumbered: plug-ins start at 100, inputs at 200 and outputs at 300,
    // whereas the MIDI menu has its inputs at 100.
    const auto overflow = [] (int id)
    { return resolveOverflowMenu (id, 2, 3, 2, true); };

    // Ranges are probed at their last row and one past it: with three inputs, 102 gives index 2
    // and 103 gives nothing. Id 0 is what a juce popup returns when dismissed, so it must do
    // nothing. In the overflow menu 404 and 405 are refused because the fold does not offer those
    // rows, while 406 still ejects.
    const std::pair<Choice, Choice> cases[] {
        { midi (0), {} },
        { midi (1), {} },
        { midi (100), { Action::toggleInputListening, 0 } },
        { midi (102), { Action::toggleInputListening, 2 } },
        { midi (103), {} },
        { midi (200), { Action::toggleInputSilent, 0 } },
        { midi (203), {} },
        { output (99), { Action::followDefaultOutput } },
        { output (101), { Action::chooseOutput, 1 } },
        { output (102), {} },
        { output (3), {} },
        { resolveFileMenu (400), { Action::importFile } },
        { resolveFileMenu (401), { Action::playToggle } },
        { resolveFileMenu (402), { Action::stop } },
        { resolveFileMenu (403), { Action::toggleLoop } },
        { resolveFileMenu (404), { Action::toggleMuteDrums } },
        { resolveFileMenu (405), { Action::revealFile } },
        { resolveFileMenu (406), { Action::ejectFile } },
        { resolveFileMenu (407), {} },
        { overflow (0), {} },
        { overflow (-4), {} },
        { overflow (1), { Action::toggleFullScreen } },
        { overflow (2), { Action::openSettings } },
        { overflow (3), { Action::followDefaultOutput } },
        { overflow (4), { Action::resetStuckNotes } },
        { overflow (5), { Action::reportBug } },
        { overflow (20), { Action::setPluginMode, 0 } },
        { overflow (21), { Action::setPluginMode, 1 } },
        { overflow (30), { Action::openPluginEditor } },
        { overflow (31), { Action::scanFast } },
        { overflow (32), { Action::scanThorough } },
        { overflow (101), { Action::loadPlugin, 1 } },
        { overflow (102), {} },
        { overflow (202), { Action::toggleInputListening, 2 } },
        { overflow (203), {} },
        { overflow (301), { Action::chooseOutput, 1 } },
        { overflow (302), {} },
        { overflow (404), {} },
        { overflow (405), {} },
        { overflow (406), { Action::ejectFile } },
        { resolveOverflowMenu (200, 2, 3, 2, false), {} },
        { resolveOverflowMenu (300, 2, 3, 2, false), {} },
        { resolveMidiSourceMenu (100, 3, false), {} },
        { resolvePluginMenu (10, 2), { Action::setPluginMode, 0 } },
        { resolvePluginMenu (1, 2), {} },
        { resolvePluginMenu (2, 2), { Action::openPluginEditor } },
        { resolvePluginMenu (3, 2), { Action::scanFast } },
        { resolvePluginMenu (4, 2), { Action::scanThorough } },
        { resolvePluginMenu (101, 2), { Action::loadPlugin, 1 } },
        { resolvePluginMenu (102, 2), {} },
        { resolveInstrumentMenu (11, 2), { Action::setPluginMode, 1 } },
        { resolveInstrumentMenu (101, 2), { Action::chooseInstrument, 1 } },
        { resolveInstrumentMenu (102, 2), {} },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        // Cast to int so that a failure prints numbers; the trace gives the row of the table.
        EXPECT_EQ ((int) cases[i].first.action, (int) cases[i].second.action);
        EXPECT_EQ (cases[i].first.index, cases[i].second.index);
    }
}

TEST (TopBarMenus, TheModelBecomesTheSamePopupMenu)
{
    const auto model = midiSourceMenu (twoInputs(), true);
    const auto popup = model.toPopupMenu();

    juce::StringArray texts;
    // The second argument makes the iterator enter submenus, so the rows of "Plays the instrument"
    // follow their title.
    juce::PopupMenu::MenuItemIterator it (popup, true);
    while (it.next())
    {
        const auto& item = it.getItem();
        // Each row becomes text, id and an "x" if ticked, as in "Keys|100|x". The submenu title
        // carries id 0, so it can't be mistaken for a choice.
        texts.add (item.isSeparator ? juce::String ("-") : item.text + "|" + juce::String (item.itemID) + (item.isTicked ? "|x" : ""));
    }
    EXPECT_EQ (texts, strings ({ "Keys|100|x", "Pads" + emDashSilent + "|101|x", "-", "Plays the instrument|0", "Keys|200|x", "Pads|201" }));
}

TEST (TopBarMenus, TheScanSectionShowsProgressOrTheScanItems)
{
    struct Case
    {
        ScanProgress scan;
        juce::StringArray section; // after "Open plugin editor"
        bool itemsEnabled;
    };
    // A scan runs while the first number is below the second. 40 of 40 is finished, so the scan
    // rows return and the file name is ignored; 0 of 1 is already running. An empty name drops
    // only the "Now:" row.
    const Case cases[] {
        { {}, list ({ "-", "Rescan plugins...", "Scan all plugins (thorough)..." }), true },
        { { 40, 40, "Done.vst3" }, list ({ "-", "Rescan plugins...", "Scan all plugins (thorough)..." }), true },
        { { 12, 40, "Foo.vst3, Bar.vst3" }, list ({ "-", "Scanning 12/40...", "Now: Foo.vst3, Bar.vst3" }), false },
        { { 13, 40, "" }, list ({ "-", "Scanning 13/40..." }), false },
        { { 0, 1, "" }, list ({ "-", "Scanning 0/1..." }), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section.joinIntoString ("|"));
        const auto menu = pluginMenu ({ 1, { "Alpha" }, false, {}, c.scan });
        auto texts = menu.texts();
        // Cuts everything up to and including the editor row. With one plug-in that row is at
        // index 5, so six rows go. Were it missing, indexOf would give -1, nothing would be cut
        // and the comparison would fail.
        texts.removeRange (0, texts.indexOf ("Open plugin editor") + 1);
        EXPECT_EQ (texts, c.section);
        // find gives null for an id that the menu lacks, so a row is checked only if present.
        for (const auto id : { 3, 4 })
            if (const auto* item = menu.find (id))
                EXPECT_EQ (item->enabled, c.itemsEnabled);
    }
}
