// The Devices page ("Audio & MIDI"): the audio device, which it sets on the shell's device
// manager itself, the MIDI output and inputs, the lesson card and the audio sources list.
#include "options/OptionsPanel.h"

#include "engine/audio/DeviceManager.h"
#include "options/OptionsLayout.h"
#include "options/controls/DeviceNames.h"

namespace
{
using OptionsSetup::rowLabel;

// Ids start at 1 because a combo box reports 0 when nothing is selected. Device i of a list takes
// the first id plus i, so output 0 is id 2, and 999 marks the extra entry for a chosen device that
// is not in the list.
constexpr int kDefaultOutputId = 1, kFirstOutputId = 2, kMissingOutputId = 999;
constexpr int kNoMidiOutId = 1, kFirstMidiOutId = 2, kMissingMidiOutId = 999;
// The two maximums limit the height of the list boxes, not their contents: further rows are
// reached by scrolling.
constexpr int kSourceRowHeight = 34, kMaxListedSources = 6, kMaxListedInputs = 4;
constexpr int kSplitRowWidth = 476; // narrower, Rate and Buffer share the row in halves
constexpr int kLessonCodeChars = 256;
constexpr int kSliderPopupMs = 2000;

const juce::String kNotConnected = " (not connected)";
const juce::String kNoDeviceValue = juce::String::fromUTF8 ("\xe2\x80\x94");
constexpr int kNoDeviceValueId = 1;

// Finds a driver type by its name. A name that matches nothing falls back to the first type, so
// the output menu can still be filled; the result is null when the manager has no types at all,
// which callers must test.
juce::AudioIODeviceType* typeNamed (juce::AudioDeviceManager& manager, const juce::String& name)
{
    const auto& types = manager.getAvailableDeviceTypes(); // creates and scans them once
    for (auto* type : types)
        if (type->getTypeName() == name)
            return type;
    return types.isEmpty() ? nullptr : types.getFirst();
}

// Length of a buffer in milliseconds, to one decimal: 512 samples at 48000 Hz are 10.67 ms and
// read "10.7". A rate of zero gives "0.0" instead of a division by zero.
juce::String milliseconds (int samples, double rate)
{
    return juce::String (rate > 0.0 ? samples * 1000.0 / rate : 0.0, 1);
}
} // namespace

// Sets texts, handlers and list models, then adds the controls as hidden children; layoutDevices
// places them later. Driver, output, rate and buffer go to the choose methods below, which work on
// the device manager, while the other handlers forward to a callback of the panel if one is set.
void OptionsPanel::buildDeviceControls()
{
    auto& c = pageControls;
    const std::pair<juce::Label*, const char*> labels[] { { &c.inputLabel, "Input" }, { &c.driverLabel, "Driver" }, { &c.outputLabel, "Output" }, { &c.rateLabel, "Rate" }, { &c.bufferLabel, "Buffer" }, { &c.midiOutLabel, "MIDI out" }, { &c.stuckNotesLabel, "Stuck notes" } };
    for (const auto& [label, text] : labels)
        rowLabel (*label, text);
    c.midiHint.setText (juce::String::fromUTF8 ("Keyboards connect automatically. The box picks which inputs are active; the speaker picks which of those reach the instrument \xe2\x80\x94 a silenced input still drives every widget."), juce::dontSendNotification);
    c.sourcesHint.setText ("1-4 pick which record tracks a source feeds (each active track is written as its own file) " + juce::String::fromUTF8 ("\xc2\xb7") + " M folds the input to mono", juce::dontSendNotification);
    for (auto* hint : { &c.midiHint, &c.sourcesHint })
    {
        hint->setJustificationType (juce::Justification::centredLeft);
        hint->setMinimumHorizontalScale (1.0f); // wraps instead of squeezing
    }

    c.driver.onChange = [this]
    { chooseDriver(); };
    c.output.onChange = [this]
    { chooseOutput(); };
    c.rate.onChange = [this]
    { chooseRateOrBuffer (pageControls.rate); };
    c.buffer.onChange = [this]
    { chooseRateOrBuffer (pageControls.buffer); };

    c.midiOut.setTextWhenNothingSelected ("No device");
    c.midiOut.onChange = [this]
    {
        // The id leads back to an identifier through midiOutIds, which setMidiOutputs fills in
        // step with the menu: id 3 is entry 1. The "not connected" entry has id 999, far past the
        // end of an ordinary list, so picking it calls nothing and the stored choice stays.
        const int id = pageControls.midiOut.getSelectedId();
        if (! onMidiOutDevice)
            return;
        if (id == kNoMidiOutId)
            onMidiOutDevice ({});
        else if (id >= kFirstMidiOutId && id - kFirstMidiOutId < midiOutIds.size())
            onMidiOutDevice (midiOutIds[id - kFirstMidiOutId]);
    };
    c.resetStuckNotes.setTooltip ("Release every note the app thinks is still sounding");
    c.resetStuckNotes.onClick = [this]
    {
        if (onResetStuckNotes)
            onResetStuckNotes();
    };

    midiInputList.listBox = &c.midiInputs;
    midiInputList.onClick = [this] (const MidiInputsList::Row& row, MidiInputsList::Hit hit)
    { midiInputClicked (row, hit); };
    sourceList.listBox = &c.audioSources;
    sourceList.onSourceEnabled = [this] (int kind, bool on)
    {
        if (onAudioSourceEnabled)
            onAudioSourceEnabled (kind, on);
    };
    sourceList.onSourceGain = [this] (int kind, float gain)
    {
        if (onAudioSourceGain)
            onAudioSourceGain (kind, gain);
    };
    sourceList.onSourceTracks = [this] (int kind, juce::uint32 mask)
    {
        if (onAudioSourceTracks)
            onAudioSourceTracks (kind, mask);
    };
    sourceList.onSourceMono = [this] (int kind, bool mono)
    {
        if (onAudioSourceMono)
            onAudioSourceMono (kind, mono);
    };
    // The box asks the model for its rows, so after a change to the model's rows or sources
    // updateContent must be called, as refreshMidiInputs and setAudioSources do.
    c.midiInputs.setModel (&midiInputList);
    c.midiInputs.setRowHeight (MidiInputsList::kRowHeight);
    c.midiInputs.getVerticalScrollBar().setAutoHide (true);
    c.midiInputs.getViewport()->setScrollBarThickness (8);
    c.audioSources.setModel (&sourceList);
    c.audioSources.setRowHeight (kSourceRowHeight);
    for (auto* list : { &c.midiInputs, &c.audioSources })
        list->setOutlineThickness (1);

    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.inputLabel, &c.driverLabel, &c.outputLabel, &c.rateLabel, &c.bufferLabel, &c.midiOutLabel, &c.stuckNotesLabel, &c.midiHint, &c.sourcesHint, &c.driver, &c.output, &c.rate, &c.buffer, &c.midiOut, &c.resetStuckNotes, &c.midiInputs, &c.audioSources })
        content.addChildComponent (control);
    buildLessonControls();
}

// Called at the end of buildDeviceControls. The controls start hidden here as well, and
// layoutLesson places either the join row or the running lesson's rows.
void OptionsPanel::buildLessonControls()
{
    auto& c = pageControls;
    rowLabel (c.joinLabel, "Join with a code");
    rowLabel (c.syncDelayLabel, "Sync delay");
    c.lessonStatus.setJustificationType (juce::Justification::centredLeft);
    c.copyLessonLink.setTooltip ("Copy the link the student opens in their browser");
    c.copyLessonLink.onClick = [this]
    {
        if (onCopyLessonLink)
            onCopyLessonLink();
    };

    c.lessonCode.setMultiLine (false);
    c.lessonCode.setJustification (juce::Justification::centredLeft);
    c.lessonCode.setIndents (10, 0);
    c.lessonCode.setInputRestrictions (kLessonCodeChars);
    // One lambda serves both the Join button and the Return key, so the two paths trim the code
    // alike and ignore one that is blank. It captures nothing but the panel, so the copies held by
    // the two handlers behave the same.
    auto join = [this]
    {
        const auto code = pageControls.lessonCode.getText().trim();
        if (code.isNotEmpty() && onJoinLesson)
            onJoinLesson (code);
    };
    c.joinButton.onClick = join;
    c.lessonCode.onReturnKey = join;

    OptionsSetup::sliderRange (c.syncDelay, 0.0, 800.0, 10.0);
    c.syncDelay.setTextValueSuffix (" ms");
    c.syncDelay.setPopupDisplayEnabled (true, true, nullptr, kSliderPopupMs);
    // With the wheel enabled, scrolling the page with the pointer over this slider would change
    // the delay.
    c.syncDelay.setScrollWheelEnabled (false);
    // Runs for the user's changes. setLessonStatus sets the same slider without notification, so a
    // delay pushed from outside is not reported back.
    c.syncDelay.onValueChange = [this]
    {
        if (onLessonDelay)
            onLessonDelay ((int) pageControls.syncDelay.getValue());
    };
    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.joinLabel, &c.syncDelayLabel, &c.lessonStatus, &c.copyLessonLink, &c.lessonCode, &c.joinButton, &c.syncDelay })
        content.addChildComponent (control);
}

//==============================================================================
void OptionsPanel::layoutDevices (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    // The audio card, the MIDI inputs and the meter sources need a device manager. Without one the
    // page comes down to the MIDI output, the stuck-note button and, once its state has been
    // pushed, the lesson card.
    if (deviceManager != nullptr)
    {
        card.begin ("Audio");
        labelledRow (card, c.inputLabel, c.inputDevice, 70, 300);
        // With a single driver type there is nothing to choose, so the row is left out.
        if (deviceManager->getAvailableDeviceTypes().size() > 1)
            labelledRow (card, c.driverLabel, c.driver, 70, 300);
        labelledRow (card, c.outputLabel, c.output, 70, 300);

        const auto row = card.row (OptionsLayout::kRowHeight);
        // Fixed columns for a wide row: the Rate label spans 0 to 70 and its box 70 to 220, then
        // after a gap of 16 the Buffer label spans 236 to 296 and its box 296 to 476. That last
        // edge is kSplitRowWidth, so a change to a column must change the constant too.
        if (row.getWidth() >= kSplitRowWidth)
        {
            const auto at = [&row] (int x, int w, int h)
            { return juce::Rectangle<int> (row.getX() + x, row.getCentreY() - h / 2, w, h); };
            put (c.rateLabel, at (0, 70, OptionsLayout::kLabelHeight));
            put (c.rate, at (70, 150, OptionsLayout::kControlHeight));
            put (c.bufferLabel, at (236, 60, OptionsLayout::kLabelHeight));
            put (c.buffer, at (296, 180, OptionsLayout::kControlHeight));
        }
        else
        {
            // Two equal halves with a 16 pixel gap: a row 400 wide gives 192 for Rate, and Buffer
            // starts at 208 and has 192 as well. The jmax below keeps the left width from going
            // negative in a row narrower than the gap.
            const int half = (row.getWidth() - 16) / 2;
            const auto left = OptionsLayout::labelledRow (row.withWidth (juce::jmax (0, half)), 70, 150);
            const auto right = OptionsLayout::labelledRow (row.withLeft (row.getX() + half + 16), 60, 180);
            put (c.rateLabel, left.label);
            put (c.rate, left.control);
            put (c.bufferLabel, right.label);
            put (c.buffer, right.control);
        }
        card.end();
    }

    card.begin ("MIDI");
    labelledRows (card, 96, { { c.midiOutLabel, c.midiOut, 300 }, { c.stuckNotesLabel, c.resetStuckNotes, 160 } });
    if (deviceManager != nullptr)
    {
        put (c.midiHint, card.block (36));
        // An empty list keeps the height of one row, and seven inputs show four and scroll. The 2
        // pixels added below make room for the one pixel outline at the top and bottom.
        const int rows = juce::jlimit (1, kMaxListedInputs, (int) midiInputList.rows.size());
        put (c.midiInputs, card.block (rows * MidiInputsList::kRowHeight + 2));
    }
    card.end();

    if (state.lessonStatePushed)
        layoutLesson (card);

    if (deviceManager != nullptr)
    {
        card.begin ("Meter sources");
        // Same rule as for the inputs, with up to six rows: eight sources get 6 * 34 + 2 = 206
        // pixels and scroll.
        const int rows = juce::jlimit (1, kMaxListedSources, (int) sourceList.sources.size());
        put (c.audioSources, card.block (rows * kSourceRowHeight + 2));
        put (c.sourcesHint, card.block (18));
        card.end();
    }
}

// The card has two shapes, chosen by the "Start a lesson" switch: off, it offers the join row; on,
// it shows the status, the link, the sync delay and the partner's sound. Turning the switch
// therefore needs a new layout, not just a repaint.
void OptionsPanel::layoutLesson (CardBuilder& card)
{
    auto& c = pageControls;
    card.begin ("Lesson");
    toggleRow (card, "Start a lesson", "See each other's keys during an online lesson. The other person joins from their browser or their own Tonarium. Only notes are sent, never sound.", c.startLesson);
    if (state.lessonsUnavailable.isNotEmpty())
        accentNoteRow (card, state.lessonsUnavailable, 0);
    if (! c.startLesson.on)
    {
        const auto row = card.row (OptionsLayout::kRowHeight);
        const int w = row.getWidth();
        // The label takes a third of the row up to 130, the button 80 at the right edge, and the
        // field what remains less a gap of 10, up to 160. At w = 300 the label is 100 wide, the
        // field runs from 100 to 210 and the button starts at 220. In a very narrow row the field
        // shrinks to zero.
        const int labelWidth = juce::jmin (w / 3, 130);
        const int y = row.getCentreY();
        put (c.joinLabel, { row.getX(), y - 10, labelWidth, 20 });
        put (c.joinButton, { row.getRight() - juce::jmin (80, w), y - 15, juce::jmin (80, w), 30 });
        put (c.lessonCode, { row.getX() + labelWidth, y - 15, juce::jlimit (0, 160, w - labelWidth - 80 - 10), 30 });
    }
    else
    {
        const auto row = card.row (OptionsLayout::kRowHeight);
        const int w = row.getWidth();
        const int y = row.getCentreY();
        // The status gets what the 110 pixel button leaves, less a gap of 10: w = 400 gives 280.
        // In a tight row the inner jmin shrinks the gap first, so w = 115 gives 5 - 5 = 0, and the
        // outer jmax holds the width at zero.
        put (c.lessonStatus, { row.getX(), y - 10, juce::jmax (0, w - 110 - juce::jmin (w - 110, 10)), 20 });
        put (c.copyLessonLink, { row.getRight() - juce::jmin (110, w), y - 15, juce::jmin (110, w), 30 });
        labelledRow (card, c.syncDelayLabel, c.syncDelay, 96, 220);
        toggleRow (card, "Hear their playing", "Play their notes through your instrument as well as showing them. Wear headphones, or the sound goes back into the call and they hear themselves.", c.hearPartner);
        accentNoteRow (card, "Their notes appear on every widget in their own colour. To give them a keyboard of their own, set its MIDI source to Lesson partner. Raise the sync delay until a key lights as you hear the note in the call.", 0);
    }
    card.end();
}

//==============================================================================
void OptionsPanel::setDeviceManager (juce::AudioDeviceManager* manager)
{
    // The listener registration moves together with the pointer, so the panel listens to the
    // manager it shows and to no former one. Passing the same manager again skips this step but
    // still refreshes the page, without registering twice.
    if (manager != deviceManager)
    {
        // Must come before the pointer is replaced, or the old manager would go on notifying this
        // panel.
        if (deviceManager != nullptr)
            deviceManager->removeChangeListener (this);
        deviceManager = manager;
        if (deviceManager != nullptr)
            deviceManager->addChangeListener (this);
    }
    // Null is accepted: the audio refresh then returns at once, the MIDI input list is emptied,
    // and the reflow drops the cards that need a manager. The reflow comes last because the number
    // of inputs decides the height of the MIDI card.
    refreshAudioDevices();
    refreshMidiInputs();
    reflowKeepingScroll();
}

// Takes the device's own name, not the text shown in the menu, because refreshAudioDevices looks
// it up in the driver's list. An empty name stands for the system default. This records the choice
// and updates the menus; it does not open a device.
void OptionsPanel::setPinnedOutput (const juce::String& deviceName)
{
    if (deviceName == pinnedOutputName)
        return;
    pinnedOutputName = deviceName;
    refreshAudioDevices();
}

// Refills the menu and midiOutIds together, so that entry i keeps id 2 + i for the change handler.
// The current device is sought by identifier and by name, and nothing here notifies, so a refill
// does not call back.
void OptionsPanel::setMidiOutputs (const juce::Array<juce::MidiDeviceInfo>& outputs, const juce::String& currentIdentifier, const juce::String& currentName)
{
    auto& combo = pageControls.midiOut;
    combo.clear (juce::dontSendNotification);
    midiOutIds.clear();
    combo.addItem ("None", kNoMidiOutId);
    combo.addSeparator();
    int byIdentifier = 0, byName = 0;
    for (const auto& output : outputs)
    {
        const int id = kFirstMidiOutId + midiOutIds.size();
        combo.addItem (DeviceNames::shown (output.name), id);
        midiOutIds.add (output.identifier);
        if (currentIdentifier.isNotEmpty() && output.identifier == currentIdentifier)
            byIdentifier = id;
        // Compares the raw name, not the shown one, and keeps the first of several devices that
        // share it. A match by identifier takes precedence below.
        if (currentName.isNotEmpty() && output.name == currentName && byName == 0)
            byName = id;
    }

    // "None" is selected when neither an identifier nor a name was chosen. If one was chosen but
    // matches no device, the last branch keeps it visible.
    if (currentIdentifier.isEmpty() && currentName.isEmpty())
        combo.setSelectedId (kNoMidiOutId, juce::dontSendNotification);
    else if (byIdentifier != 0 || byName != 0)
        combo.setSelectedId (byIdentifier != 0 ? byIdentifier : byName, juce::dontSendNotification);
    else
    {
        // The user's choice stands while its device is away; picking this entry changes nothing.
        combo.addSeparator();
        combo.addItem (DeviceNames::shown (currentName.isNotEmpty() ? currentName : currentIdentifier) + kNotConnected, kMissingMidiOutId);
        combo.setSelectedId (kMissingMidiOutId, juce::dontSendNotification);
    }
}

void OptionsPanel::setLessonStatus (const juce::String& status, int syncDelayMs)
{
    // Both setters suppress notification, so the pushed delay does not come back through
    // onLessonDelay.
    pageControls.lessonStatus.setText (status, juce::dontSendNotification);
    pageControls.syncDelay.setValue (syncDelayMs, juce::dontSendNotification);
}

void OptionsPanel::setAudioSources (std::vector<AudioSourceDesc> sources)
{
    // Must be read before the move below replaces the old list. The count sets the card's height,
    // so a new count needs a reflow, while the same count gets by with a repaint.
    const bool countChanged = sources.size() != sourceList.sources.size();
    sourceList.sources = std::move (sources);
    pageControls.audioSources.updateContent();
    pageControls.audioSources.repaint();
    if (countChanged)
        reflowKeepingScroll();
}

//==============================================================================
void OptionsPanel::refreshAudioDevices()
{
    // Refills the driver, output, rate and buffer menus from the manager's present state.
    // Selections are made without notification; otherwise they would run the choose methods, which
    // call this method again. Without a manager the menus stay as they were.
    if (deviceManager == nullptr)
        return;
    auto& c = pageControls;
    const auto& types = deviceManager->getAvailableDeviceTypes();
    const auto currentType = deviceManager->getCurrentAudioDeviceType();

    // Ids stay the manager's indices, whatever order the menu shows them in.
    juce::Array<juce::AudioIODeviceType*> shownTypes (types.begin(), types.size());
    DeviceManager::putRunningJackFirst (shownTypes);
    c.driver.clear (juce::dontSendNotification);
    for (auto* type : shownTypes)
        if (const int id = types.indexOf (type) + 1; type->getTypeName().isNotEmpty())
        {
            // The id comes from the manager's own list, not from the shown order: a type at index
            // 2 keeps id 3 even when it is moved to the top, and chooseDriver reads it back as
            // types[2].
            c.driver.addItem (DeviceNames::shown (type->getTypeName()), id);
            if (type->getTypeName() == currentType)
                c.driver.setSelectedId (id, juce::dontSendNotification);
        }

    c.output.clear (juce::dontSendNotification);
    if (auto* type = typeNamed (*deviceManager, currentType))
    {
        // The argument false asks for output names; true would ask for inputs.
        const auto names = type->getDeviceNames (false);
        const auto defaultName = names[type->getDefaultDeviceIndex (false)]; // empty when out of range
        c.output.addItem (defaultName.isEmpty() ? juce::String ("System default") : "System default (" + DeviceNames::shown (defaultName) + ")", kDefaultOutputId);
        c.output.addSeparator();
        // A blank name is skipped but still counts: names A, blank, C get the ids 2 and 4, so id -
        // kFirstOutputId stays the index that chooseOutput needs.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                c.output.addItem (DeviceNames::shown (names[i]), kFirstOutputId + i);

        const int pinned = names.indexOf (pinnedOutputName);
        // An empty pin is tested before the lookup result is used, since a blank name in the list
        // could otherwise match it. A pinned device that is missing gets its own entry below, so
        // the menu shows the user's choice rather than the default.
        if (pinnedOutputName.isEmpty())
            c.output.setSelectedId (kDefaultOutputId, juce::dontSendNotification);
        else if (pinned >= 0)
            c.output.setSelectedId (kFirstOutputId + pinned, juce::dontSendNotification);
        else
        {
            c.output.addSeparator();
            c.output.addItem (DeviceNames::shown (pinnedOutputName) + kNotConnected, kMissingOutputId);
            c.output.setSelectedId (kMissingOutputId, juce::dontSendNotification);
        }
    }

    // Ids in these two menus are the index plus one in the device's own lists, which
    // chooseRateOrBuffer reads again.
    c.rate.clear (juce::dontSendNotification);
    c.buffer.clear (juce::dontSendNotification);
    auto* device = deviceManager->getCurrentAudioDevice();
    c.rate.setEnabled (device != nullptr);
    c.buffer.setEnabled (device != nullptr);
    if (device == nullptr)
    {
        // No device has a rate or a buffer: a dimmed dash says so where empty boxes looked broken.
        for (auto* box : { &c.rate, &c.buffer })
        {
            box->addItem (kNoDeviceValue, kNoDeviceValueId);
            box->setSelectedId (kNoDeviceValueId, juce::dontSendNotification);
        }
    }
    else
    {
        const double rate = device->getCurrentSampleRate();
        const auto rates = device->getAvailableSampleRates();
        for (int i = 0; i < rates.size(); ++i)
        {
            c.rate.addItem (juce::String (juce::roundToInt (rates[i])) + " Hz", i + 1);
            // Rates are compared as whole hertz, so a reported 44099.999 still selects the 44100
            // entry.
            if (juce::roundToInt (rates[i]) == juce::roundToInt (rate))
                c.rate.setSelectedId (i + 1, juce::dontSendNotification);
        }
        const auto sizes = device->getAvailableBufferSizes();
        for (int i = 0; i < sizes.size(); ++i)
        {
            // The time depends on the rate in force, so a new rate needs new labels: 480 samples
            // read 10.0 ms at 48000 Hz and 5.0 ms at 96000 Hz.
            c.buffer.addItem (juce::String (sizes[i]) + " (" + milliseconds (sizes[i], rate) + " ms)", i + 1);
            if (sizes[i] == device->getCurrentBufferSizeSamples())
                c.buffer.setSelectedId (i + 1, juce::dontSendNotification);
        }
    }
}

// When onAudioDriverType is set it takes over the switch, and the manager is not touched here;
// otherwise the type is set directly. The refresh then shows the type the manager reports, which
// may differ from the one picked.
void OptionsPanel::chooseDriver()
{
    if (deviceManager == nullptr)
        return;
    const auto& types = deviceManager->getAvailableDeviceTypes();
    const int id = pageControls.driver.getSelectedId();
    // Rejects id 0, no selection, and an id past the end of the list.
    if (id < 1 || id > types.size())
        return;
    const auto name = types[id - 1]->getTypeName();
    if (onAudioDriverType)
        onAudioDriverType (name);
    else
        deviceManager->setCurrentAudioDeviceType (name, true);
    refreshAudioDevices();
}

// Turns the picked entry into pinnedOutputName and hands that name to the callback, empty for the
// system default. The "not connected" entry leaves the pin as it is. The refresh rebuilds the
// menu, so that entry disappears once another output is pinned.
void OptionsPanel::chooseOutput()
{
    const int id = pageControls.output.getSelectedId();
    if (id < 1)
        return;
    if (id == kDefaultOutputId)
        pinnedOutputName.clear();
    else if (id != kMissingOutputId && deviceManager != nullptr)
        if (auto* type = typeNamed (*deviceManager, deviceManager->getCurrentAudioDeviceType()))
            pinnedOutputName = type->getDeviceNames (false)[id - kFirstOutputId]; // as stored, not as shown
    if (onAudioOutputDevice)
        onAudioOutputDevice (pinnedOutputName);
    refreshAudioDevices();
}

// Serves both menus, told apart by the address of the combo. It copies the current setup, replaces
// one field and applies the whole, so the device and the other value are kept.
void OptionsPanel::chooseRateOrBuffer (juce::ComboBox& combo)
{
    auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
    if (device == nullptr)
        return;
    // No selection gives -1, which the range checks reject, as they do an index past a list that
    // has shrunk since the menu was filled. The dash shown without a device has id 1, but the null
    // check above has returned by then.
    const int index = combo.getSelectedId() - 1;
    auto setup = deviceManager->getAudioDeviceSetup();
    if (&combo == &pageControls.rate)
    {
        const auto rates = device->getAvailableSampleRates();
        if (! juce::isPositiveAndBelow (index, rates.size()))
            return;
        setup.sampleRate = rates[index];
    }
    else
    {
        const auto sizes = device->getAvailableBufferSizes();
        if (! juce::isPositiveAndBelow (index, sizes.size()))
            return;
        setup.bufferSize = sizes[index];
    }
    deviceManager->setAudioDeviceSetup (setup, true); // a refused value shows in the refresh below
    refreshAudioDevices();
}

//==============================================================================
std::vector<MidiInputsList::Row> OptionsPanel::systemMidiInputs() const
{
    // Builds the rows from the system's MIDI inputs. The fallback below uses deviceManager without
    // a null check, so callers must have one set, as refreshMidiInputs makes sure.
    std::vector<MidiInputsList::Row> rows;
    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        MidiInputsList::Row row { device };
        // The callback, when set, decides whether an input is on; the manager's own state counts
        // only without it. With no isMidiInputSilent callback an input is taken as audible.
        row.enabled = isMidiInputEnabled ? isMidiInputEnabled (device.identifier, device.name)
                                         : deviceManager->isMidiInputDeviceEnabled (device.identifier);
        row.silent = isMidiInputSilent && isMidiInputSilent (device.identifier, device.name);
        rows.push_back (std::move (row));
    }
    return rows;
}

// Rows come from midiInputRows when it is set, otherwise from the system, and without a manager
// the list is empty. It does not reflow, so a caller that expects a new number of rows has to do
// that itself, as setDeviceManager does.
void OptionsPanel::refreshMidiInputs()
{
    midiInputList.rows.clear();
    if (deviceManager != nullptr)
        midiInputList.rows = midiInputRows ? midiInputRows() : systemMidiInputs();
    pageControls.midiInputs.updateContent();
    pageControls.midiInputs.repaint();
}

// The speaker toggles whether the input is silenced, and a hit elsewhere toggles whether it is
// enabled. The row may belong to the list that refreshMidiInputs clears, so it must not be read
// after that call.
void OptionsPanel::midiInputClicked (const MidiInputsList::Row& row, MidiInputsList::Hit hit)
{
    if (deviceManager == nullptr)
        return;
    if (hit == MidiInputsList::Hit::speaker)
    {
        // A disabled input has nothing to silence.
        if (row.enabled && onMidiInputSilent)
            onMidiInputSilent (row.device, ! row.silent);
    }
    else if (onMidiInputEnabled)
    {
        // A set callback replaces the direct call on the manager, matching systemMidiInputs, where
        // a callback may likewise replace the manager's answer.
        onMidiInputEnabled (row.device.identifier, ! row.enabled);
    }
    else
    {
        deviceManager->setMidiInputDeviceEnabled (row.device.identifier, ! row.enabled);
    }
    // A click here is a toggle, not a selection, so no row is left highlighted.
    pageControls.midiInputs.deselectAllRows();
    refreshMidiInputs();
}
