/*
 * Checks the Devices page against a real juce::AudioDeviceManager that is fed by fake devices, and
 * then the MIDI lists and the lesson card on the same panel. Tests that need audio call the
 * fixture's open() first, which registers the fake driver, opens a device and hands the manager to
 * the panel. They then alter the fake lists or the manager, refresh the panel and read the combo
 * boxes back. In the other direction they choose items and look at the manager, or at a spy that
 * records the callbacks. Tests of the lesson card and the MIDI output need no device and skip
 * open().
 */
#include "options/OptionsPanel.h"
#include "options/controls/DeviceNames.h"
#include "support/FakeAudioDevices.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Bytes a driver may hand over that are not UTF-8: a stray continuation byte and a cut sequence.
const juce::String kBadUtf8 (juce::CharPointer_UTF8 ("Ke\x80y \xe2\x82"));

/** A panel on the Devices page over a device manager of fake devices, open at 48 kHz. */
struct OptionsDevices : ::testing::Test
{
    // Brings up the manager before the panel sees it, so the panel's lists are first filled from a
    // device that is already running. The ASSERTs leave only this function: after a failure the
    // panel has no manager, but the test body still goes on.
    void open (juce::StringArray outputs, int defaultOutput = 0, bool secondType = false)
    {
        devices.outputNames = std::move (outputs);
        devices.defaultOutput = defaultOutput;
        manager.addAudioDeviceType (devices.makeType());
        if (secondType)
            manager.addAudioDeviceType (devices.makeType ("Other"));
        // The driver types have to be added before this call, which looks for the named device
        // among them. It asks for two inputs and no outputs, so tests can pass an empty output
        // list and still get an open device. JUCE returns an error text here, and an empty one
        // means success.
        ASSERT_TRUE (manager.initialise (2, 0, nullptr, false, "USB Interface", nullptr).isEmpty());
        auto setup = manager.getAudioDeviceSetup();
        // A fixed rate makes the millisecond figures in the buffer list predictable: 256 samples
        // at 48000 Hz are 5.3 ms.
        setup.sampleRate = 48000.0;
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());

        panel.setSize (1000, 800);
        panel.setDeviceManager (&manager);
    }

    // A destructor body runs while all members are still alive, so the panel lets go of the
    // manager before either is destroyed.
    ~OptionsDevices() override { panel.setDeviceManager (nullptr); }

    static juce::StringArray itemTexts (juce::ComboBox& combo)
    {
        juce::StringArray texts;
        for (int i = 0; i < combo.getNumItems(); ++i)
            texts.add (combo.getItemText (i));
        return texts;
    }

    FakeAudioDevices devices; // outlives the manager's devices
    juce::AudioDeviceManager manager;
    OptionsPanel panel;
    // Refers into the panel, so it has to be declared after it.
    OptionsControls& c = panel.controls();
};

// Rows with the identifiers "in:0", "in:1" and so on. Those with an even index are enabled, and
// none is silenced.
std::vector<MidiInputsList::Row> inputs (int count)
{
    std::vector<MidiInputsList::Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back ({ juce::MidiDeviceInfo ("Keys " + juce::String (i), "in:" + juce::String (i)), i % 2 == 0, false });
    return rows;
}
} // namespace

TEST_F (OptionsDevices, TheOutputListOffersTheSystemDefaultTheDevicesAndAPinnedDeviceThatIsGone)
{
    struct Case
    {
        juce::StringArray outputs;
        int defaultOutput;
        juce::String pinned;
        juce::StringArray items;
        juce::String selected;
    };
    // The first item names the default device in brackets when it has a name. With no devices, or
    // with an empty name at the default index as in the second case, it stays plain, and the
    // unnamed device gets no item of its own. A pinned name that is not among the devices is added
    // at the end, marked, and stays selected.
    const Case cases[] {
        { {}, 0, {}, { "System default" }, "System default" },
        { { "", "Speakers" }, 0, {}, { "System default", "Speakers" }, "System default" },
        { { "Speakers", "Headphones" }, 1, "Headphones", { "System default (Headphones)", "Speakers", "Headphones" }, "Headphones" },
        { { "Speakers" }, 0, "Gone Box", { "System default (Speakers)", "Speakers", "Gone Box (not connected)" }, "Gone Box (not connected)" },
    };
    // Opened once with no outputs; each case then swaps the fake list underneath the running
    // manager.
    open ({});
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.items.joinIntoString ("|"));
        devices.outputNames = k.outputs;
        devices.defaultOutput = k.defaultOutput;
        // The driver type has to scan again before the panel refreshes, so that the refresh finds
        // the new names.
        manager.getAvailableDeviceTypes().getFirst()->scanForDevices();
        panel.setPinnedOutput (k.pinned);
        panel.refreshAudioDevices();
        EXPECT_EQ (itemTexts (c.output), k.items);
        EXPECT_EQ (c.output.getText(), k.selected);
    }
}

TEST_F (OptionsDevices, ChoosingAnOutputPinsItsStoredNameAndTheMissingOneStaysPinned)
{
    open ({ "Speakers", kBadUtf8 });
    panel.setPinnedOutput ("Gone Box");
    OptionsSpy spy (panel);

    // 999 is the id of the pinned device that is missing. The system default has id 1 and the
    // devices follow from 2, so "Speakers" is 2 and the badly encoded name is 3. Selecting 999
    // again through the combo would send nothing, as it is already selected, hence the direct call
    // below.
    ASSERT_EQ (c.output.getSelectedId(), 999);
    c.output.onChange(); // chosen again: the combo's own handler, as a fresh choice calls it
    EXPECT_EQ (panel.pinnedOutput(), "Gone Box");
    EXPECT_EQ (c.output.getSelectedId(), 999) << "still listed after the refresh";

    // The name shown for this item differs from the driver's bytes. Pinning the shown text would
    // store a name that no device reports.
    c.output.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.pinnedOutput().toStdString(), kBadUtf8.toStdString()) << "the name as the driver gave it, not as shown";
    EXPECT_EQ (c.output.getSelectedId(), 3);

    // The system default is stored as an empty name, which is also what the callback carries.
    c.output.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (panel.pinnedOutput().isEmpty());
    // Three choices give three calls; choosing the missing device again counts as one of them.
    ASSERT_EQ (spy.calls.size(), 3u);
    EXPECT_EQ (spy.calls[0], "onAudioOutputDevice('Gone Box')");
    EXPECT_EQ (spy.calls[2], "onAudioOutputDevice('')");
}

TEST_F (OptionsDevices, RateAndBufferListWhatTheDeviceOffersAndAChoiceReopensIt)
{
    open ({});
    OptionsSpy spy (panel);
    EXPECT_EQ (itemTexts (c.rate), (juce::StringArray { "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (c.rate.getText(), "48000 Hz");
    EXPECT_EQ (c.buffer.getText(), "256 (5.3 ms)");

    // Ids count from 1 in list order, so this is 44100 Hz. The device is reopened and the buffer
    // text is worked out anew: 256 / 44100 is 5.8 ms, where 48000 gave 5.3.
    c.rate.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (c.rate.getText(), "44100 Hz");
    EXPECT_EQ (c.buffer.getText(), "256 (5.8 ms)");

    // Two rates have the ids 1 and 2. An id with no rate behind it must leave the device as it is.
    c.rate.setSelectedId (7, juce::sendNotificationSync); // a stale id
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_TRUE (spy.calls.empty()) << "the panel sets these itself";
}

TEST_F (OptionsDevices, WithTheDriverCallbackSetTheDeviceManagerIsUntouched)
{
    open ({}, 0, true);
    EXPECT_EQ (itemTexts (c.driver), (juce::StringArray { "Fake", "Other" }));
    {
        // While the spy's callback is set, a choice of driver is only reported. The manager keeps
        // "Fake", and the combo goes back to it.
        OptionsSpy spy (panel);
        c.driver.setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (spy.calls, std::vector<std::string> { "onAudioDriverType('Other')" });
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Fake");
        EXPECT_EQ (c.driver.getText(), "Fake") << "the refresh shows what runs";
    }
    // With the callback empty, the same choice makes the panel switch the manager itself.
    panel.onAudioDriverType = nullptr;
    c.driver.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Other");
}

TEST_F (OptionsDevices, TheDriverMenuListsJackFirstWhileItsServerRunsAndChoosesTheDriverShown)
{
    FakeAudioDevices jack; // lists its server's "system" while the server runs
    devices.outputNames = { "default" };
    manager.addAudioDeviceType (devices.makeType ("ALSA")); // first, as a saved ALSA setup adds it
    manager.addAudioDeviceType (jack.makeType ("JACK"));
    manager.addAudioDeviceType (devices.makeType ("Other"));
    // Sets up the manager by hand instead of through open(), since the order of the driver types
    // is what matters here. It asks for outputs only, on the first type's "default" device.
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false, "default", nullptr).isEmpty());
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");

    struct Case
    {
        juce::StringArray serverClients;
        juce::StringArray menu;
    };
    // JACK is the second type in the manager, but heads the menu as long as it lists a device.
    // Without one the menu keeps the manager's order. A menu position is therefore not an index
    // into the manager's types.
    const Case cases[] { { { "system" }, { "JACK", "ALSA", "Other" } }, { {}, { "ALSA", "JACK", "Other" } } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.menu.joinIntoString ("|"));
        jack.outputNames = k.serverClients;
        for (auto* type : manager.getAvailableDeviceTypes())
            type->scanForDevices();
        // Handing over the same manager again makes the panel rebuild the driver menu from the
        // fresh scan.
        panel.setDeviceManager (&manager);
        EXPECT_EQ (itemTexts (c.driver), k.menu);
        EXPECT_EQ (c.driver.getText(), "ALSA") << "the driver in use stays chosen";

        // Each item chooses the driver it names.
        OptionsSpy spy (panel);
        // Guards the link between item and driver after the reordering. As the spy only records,
        // "ALSA" keeps running, and the combo returns to it after each choice.
        for (int i = 0; i < c.driver.getNumItems(); ++i)
            c.driver.setSelectedId (c.driver.getItemId (i), juce::sendNotificationSync);
        std::vector<std::string> chosen;
        for (const auto& name : k.menu)
            chosen.push_back ("onAudioDriverType('" + name.toStdString() + "')");
        // Choosing the item that is already selected sends no change, so no call is expected for
        // "ALSA". With JACK running, the calls left are JACK and Other.
        chosen.erase (std::remove (chosen.begin(), chosen.end(), "onAudioDriverType('ALSA')"), chosen.end());
        EXPECT_EQ (spy.calls, chosen);
    }
}

TEST_F (OptionsDevices, WithoutADeviceRateAndBufferShowADimmedDashAndADeviceBringsTheirListsBack)
{
    open ({});
    manager.closeAudioDevice();
    // The test refreshes the panel itself after closing the device, and again after reopening it.
    panel.refreshAudioDevices();
    for (auto* box : { &c.rate, &c.buffer })
    {
        EXPECT_FALSE (box->isEnabled());
        EXPECT_EQ (box->getText(), juce::String::fromUTF8 ("\xe2\x80\x94"));
        // The dash is the only item, so no old rate or size can still be chosen.
        EXPECT_EQ (box->getNumItems(), 1);
    }

    // Reopens the device with its last setup, which is why the lists below are those of 48000 Hz
    // again.
    manager.restartLastAudioDevice();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    panel.refreshAudioDevices();
    EXPECT_TRUE (c.rate.isEnabled());
    EXPECT_TRUE (c.buffer.isEnabled());
    EXPECT_EQ (itemTexts (c.rate), (juce::StringArray { "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (c.buffer.getText(), "256 (5.3 ms)");
}

TEST_F (OptionsDevices, TheRateAndBufferRowSplitsInHalvesBelow476)
{
    open ({});
    // The row is the content width less the page margins (2 × 28) and the card's insets (2 × 16).
    struct Case
    {
        int rowWidth;
        // At full size the rate takes a label of 70 and a combo of 150. After a gap of 16 and a
        // label of 60 the buffer combo starts at 70 + 150 + 16 + 60 = 296, and its 180 end at
        // exactly 476, the narrowest row that holds both. At 475 the right half starts at 229 + 16
        // = 245, so its combo starts at 305 and is 170 wide.
        int bufferFromRate; // buffer combo x − rate combo x
        int bufferWidth;
    };
    // In halves the right half is (475 − 16) / 2 + 1 = 230 wide: the 60 px label keeps its width
    // and the combo gives way.
    for (const auto k : { Case { 476, 296 - 70, 180 }, Case { 475, (475 - 16) / 2 + 16 + 60 - 70, 230 - 60 }, Case { 600, 296 - 70, 180 } })
    {
        SCOPED_TRACE (k.rowWidth);
        panel.layoutContent (k.rowWidth + 2 * 28 + 2 * 16);
        EXPECT_EQ (c.buffer.getX() - c.rate.getX(), k.bufferFromRate);
        // The rate combo keeps its width in both forms: the left half of 475 is 229 wide, and 70 +
        // 150 still fits.
        EXPECT_EQ (c.rate.getWidth(), 150);
        EXPECT_EQ (c.buffer.getWidth(), k.bufferWidth);
    }
}

TEST_F (OptionsDevices, TheMidiListShowsOneToFourRowsAndScrollsBeyond)
{
    open ({});
    // The height is 26 for each row plus 2, for at least one row and at most four: an empty list
    // gives 26 + 2 = 28, two rows 54, and both four and six rows 106.
    for (const auto& [count, height] : { std::pair { 0, 28 }, std::pair { 2, 54 }, std::pair { 4, 106 }, std::pair { 6, 106 } })
    {
        SCOPED_TRACE (count);
        // The panel keeps this function after the loop pass has ended, so it needs its own copy of
        // the count.
        panel.midiInputRows = [count = count]
        { return inputs (count); };
        // The rows have to be read before the page is laid out, because the height of the list
        // depends on their number.
        panel.refreshMidiInputs();
        panel.reflowKeepingScroll();
        EXPECT_EQ (c.midiInputs.getHeight(), height);
        EXPECT_EQ (c.midiInputs.getModel()->getNumRows(), count);
    }
}

TEST_F (OptionsDevices, AClickOnTheNameSwitchesAnInputAndTheSpeakerSilencesOnlyAnEnabledOne)
{
    open ({});
    // The first input is disabled and has odd bytes in both name and identifier; the second is
    // enabled and not silenced.
    std::vector<MidiInputsList::Row> rows { { juce::MidiDeviceInfo (kBadUtf8, "id:\x01 odd"), false, false }, { juce::MidiDeviceInfo ("Piano <&>", "in:piano"), true, false } };
    int asked = 0;
    panel.midiInputRows = [&]
    { ++asked; return rows; };
    panel.refreshMidiInputs();
    panel.reflowKeepingScroll();
    OptionsSpy spy (panel);

    auto& list = c.midiInputs;
    auto clickRow = [&] (int row, int x)
    {
        const juce::Point<float> at ((float) x, 13.0f); // as the row reports it
        list.getModel()->listBoxItemClicked (row, mouseEventOn (list, at, juce::ModifierKeys::leftButtonModifier, at));
    };
    const int width = list.getVisibleRowWidth();
    // With a row height H of 26 the speaker reaches from W - 28 up to W - 6, so W - 22 lies inside
    // it.
    const int speaker = width - 12 - 10; // inside [a − (H − 4) + 6, a + 6) with a = W − 12

    clickRow (0, speaker);
    EXPECT_TRUE (spy.calls.empty()) << "a disabled input ignores the speaker";
    // Left of the speaker a click switches the input: on for the disabled row, and off for the
    // enabled one below. The rows themselves never change here, so each answer comes from the same
    // starting state.
    clickRow (0, 60);
    clickRow (1, speaker);
    clickRow (1, 5);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onMidiInputEnabled('id:\x01 odd',true)", "onMidiInputSilent(in:piano,true)", "onMidiInputEnabled('in:piano',false)" }));
    // One read for the refresh and one for each of the four clicks, including the click that was
    // ignored.
    EXPECT_EQ (asked, 1 + 4) << "each click reads the rows again";

    // Odd names draw; nothing reads past them.
    juce::Image image (juce::Image::ARGB, width, MidiInputsList::kRowHeight, true);
    juce::Graphics g (image);
    for (int row = 0; row < 2; ++row)
        list.getModel()->paintListBoxItem (row, g, width, MidiInputsList::kRowHeight, false);
}

TEST_F (OptionsDevices, WithoutADeviceManagerThePageHasNoAudioCardNoInputsListAndNoSources)
{
    panel.setSize (1000, 800);
    // Three inputs are on offer, so the empty list below is due to the absent manager and not to a
    // lack of rows.
    panel.midiInputRows = []
    { return inputs (3); };
    panel.refreshMidiInputs();
    panel.showPage (OptionsNav::devices);
    std::vector<std::string> titles;
    for (const auto& chrome : panel.pageLayout().chromes)
        titles.push_back (chrome.title.toStdString());
    EXPECT_EQ (titles, std::vector<std::string> { "MIDI" });
    EXPECT_FALSE (c.midiInputs.isVisible());
    EXPECT_EQ (c.midiInputs.getModel()->getNumRows(), 0);

    // Handing over the manager is enough to rebuild the page that is already showing; no page
    // change is needed.
    open ({});
    titles.clear();
    for (const auto& chrome : panel.pageLayout().chromes)
        titles.push_back (chrome.title.toStdString());
    EXPECT_EQ (titles, (std::vector<std::string> { "Audio", "MIDI", "Meter sources" }));
    EXPECT_TRUE (c.midiInputs.isVisible());
}

TEST_F (OptionsDevices, JoinSendsTheTrimmedCodeAndABlankCodeDoesNothing)
{
    panel.setSize (1000, 800);
    panel.setLessonState (false, false);
    OptionsSpy spy (panel);
    for (const auto* code : { "", "   ", "\t", " AB12 " })
    {
        c.lessonCode.setText (code);
        c.joinButton.triggerClick();
        // The click is a posted message and the code is read when it arrives. Running the queue
        // inside the loop lets each click see its own text instead of the last one.
        runPostedMessages();
    }
    c.lessonCode.setText ("CD34");
    // The Return key sends the code just as the button does.
    c.lessonCode.onReturnKey();
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onJoinLesson('AB12')", "onJoinLesson('CD34')" }));
    EXPECT_TRUE (c.lessonCode.isVisible());

    // The assignment is evaluated first, so the switch is already on when its handler runs, as
    // after a real click. The rows change at once, before any state is pushed back.
    c.startLesson.onChange (c.startLesson.on = true);
    EXPECT_FALSE (c.lessonCode.isVisible()) << "hosting shows the status, the link and the delay";
    EXPECT_TRUE (c.syncDelay.isVisible());
}

TEST_F (OptionsDevices, TheLessonCardFollowsEveryPushOfItsSwitch)
{
    panel.setSize (1000, 800);
    panel.setLessonState (false, false);
    const auto hostingRowsShown = [this]
    { return c.syncDelay.isVisible() && c.copyLessonLink.isVisible() && c.lessonStatus.isVisible(); };
    const auto joinRowShown = [this]
    { return c.joinLabel.isVisible() && c.lessonCode.isVisible() && c.joinButton.isVisible(); };

    struct Step
    {
        const char* what;
        bool userFlipsOn; // the user turns the switch on before the push
        bool pushedHosting;
    };

    // The steps build on each other. In the first one the user turns the switch on, and the push
    // then repeats the false that was pushed before the loop. A setter that skipped unchanged
    // values would leave the switch on and the hosting rows visible.
    const Step steps[] {
        { "a start that fails at once", true, false },
        { "a start that runs", true, true },
        { "the partner ends the lesson", false, false },
        { "a joined lesson", false, true },
        { "the lesson ends again", false, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.userFlipsOn)
            c.startLesson.onChange (c.startLesson.on = true);
        panel.setLessonState (step.pushedHosting, false);
        EXPECT_EQ (c.startLesson.on, step.pushedHosting);
        EXPECT_EQ (hostingRowsShown(), step.pushedHosting);
        EXPECT_EQ (joinRowShown(), ! step.pushedHosting);
    }
}

TEST_F (OptionsDevices, TheMidiOutListNamesEachOutputAndSendsItsIdentifier)
{
    panel.setMidiOutputs ({ juce::MidiDeviceInfo ("Synth", "out:1"), juce::MidiDeviceInfo (kBadUtf8, "out:2") }, "out:2");
    // Id 1 stands for no output and the devices follow from 2, so the second one, "out:2", has id
    // 3.
    EXPECT_EQ (c.midiOut.getSelectedId(), 3);
    OptionsSpy spy (panel);
    c.midiOut.setSelectedId (1, juce::sendNotificationSync);
    c.midiOut.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onMidiOutDevice('')", "onMidiOutDevice('out:1')" }));
    // The chosen output is gone from the list. Its identifier alone has no name to show, so the
    // last known name is passed along and appears in its readable form.
    panel.setMidiOutputs ({}, "out:2", kBadUtf8);
    EXPECT_EQ (c.midiOut.getText(), DeviceNames::shown (kBadUtf8) + " (not connected)");
}
