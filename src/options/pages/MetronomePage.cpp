// The Metronome page: a metronome bar and the click's settings. Unlike every other page it
// writes the processor's metronome itself; the audio thread hears a change at its next block.
#include "options/OptionsPanel.h"

#include "options/OptionsLayout.h"
#include "widgets/timeline/MetronomeBar.h"

namespace
{
using OptionsSetup::rowLabel;

constexpr double kDefaultVolume = 0.7; // where a double-click puts the volume
// The bar starts 4 down in a block of 52 and is 44 high, which leaves 4 below it. Change the three
// together.
constexpr int kBarBlock = 52, kBarHeight = 44, kBarTop = 4;
} // namespace

// Wires the controls once. The handlers that write to the metronome test the pointer when they
// fire, not now, so this can run before setMetronome supplies one; until then a change moves the
// control and writes nothing.
void OptionsPanel::buildMetronomeControls()
{
    auto& c = pageControls;
    rowLabel (c.soundLabel, "Sound");
    rowLabel (c.volumeLabel, "Volume");
    rowLabel (c.subdivisionLabel, "Subdivision");

    // Combo box ids start at 1 because JUCE keeps 0 for "nothing selected". The stored sound
    // counts from 0, so "Wood" has id 3 and is written as 2. setMetronome adds the 1 back.
    c.metronomeSound.addItemList ({ "Click", "Beep", "Wood", "Tick" }, 1);
    c.metronomeSound.onChange = [this]
    {
        const int id = pageControls.metronomeSound.getSelectedId();
        if (id > 0 && metronome != nullptr)
            metronome->controls().sound = juce::jlimit (0, 3, id - 1);
    };
    // Here the id is stored as it stands, with no shift: "Triplets" has id 3 and is written as 3.
    c.subdivision.addItemList ({ "Beats", "Eighths", "Triplets", "Sixteenths" }, 1);
    c.subdivision.onChange = [this]
    {
        const int id = pageControls.subdivision.getSelectedId();
        if (id > 0 && metronome != nullptr)
            metronome->controls().subdivision = juce::jlimit (1, 4, id);
    };
    OptionsSetup::sliderRange (c.metronomeVolume, 0.0, 1.0, 0.01);
    c.metronomeVolume.setDoubleClickReturnValue (true, kDefaultVolume);
    c.metronomeVolume.setPopupDisplayEnabled (true, false, nullptr); // no text box: the value shows while dragged
    c.metronomeVolume.onValueChange = [this]
    {
        if (metronome != nullptr)
            metronome->controls().volume = juce::jlimit (0.0f, 1.0f, (float) pageControls.metronomeVolume.getValue());
    };
    // Ties a toggle to one atomic flag through a pointer to member. The inner handler must capture
    // flag by value, since it runs long after this helper's arguments are gone.
    auto writes = [this] (ToggleSwitch& toggle, std::atomic<bool> Metronome::Controls::*flag)
    {
        toggle.onChange = [this, flag] (bool on)
        {
            if (metronome != nullptr)
                (metronome->controls().*flag) = on;
        };
    };
    writes (c.accentDownbeat, &Metronome::Controls::accent);
    writes (c.clickAudible, &Metronome::Controls::audible);
    writes (c.clickInCapture, &Metronome::Controls::inCapture);
    writes (c.followHost, &Metronome::Controls::hostSync);
    // This toggle has no flag in the metronome's controls. The choice goes out through the
    // callback, and its current state comes in as an argument of setMetronome.
    c.followMidiFile.onChange = [this] (bool on)
    {
        if (onFollowMidiFileTempo)
            onFollowMidiFileTempo (on);
    };
    // addChildComponent adds the labels hidden, so they don't show until something makes them
    // visible.
    for (auto* label : { &c.soundLabel, &c.volumeLabel, &c.subdivisionLabel })
        content.addChildComponent (label);
}

// Brings the page in line with the metronome's present settings. It may be called again at any
// time: the bar is created on the first call with a metronome and kept afterwards.
void OptionsPanel::setMetronome (Metronome* metronomeToEdit, Build buildKind, bool followMidiFile)
{
    // Has to be worked out before the two members are overwritten. The layout depends on whether a
    // metronome exists and on the build kind; a call that changes neither only refreshes values.
    const bool relayout = (metronome == nullptr) != (metronomeToEdit == nullptr) || build != buildKind;
    metronome = metronomeToEdit;
    build = buildKind;
    auto& c = pageControls;
    c.followMidiFile.on = followMidiFile;
    if (metronome != nullptr)
    {
        if (metronomeBar == nullptr)
        {
            metronomeBar = std::make_unique<MetronomeBar> (*metronome);
            content.addChildComponent (*metronomeBar);
        }
        const auto& m = metronome->controls();
        // Values are loaded without notification, so filling the page doesn't run the handlers and
        // write the same settings back. The limits keep the id on a real item: a stored sound of 7
        // becomes 3 and selects id 4.
        c.metronomeSound.setSelectedId (juce::jlimit (0, 3, m.sound.load()) + 1, juce::dontSendNotification);
        c.subdivision.setSelectedId (juce::jlimit (1, 4, m.subdivision.load()), juce::dontSendNotification);
        c.metronomeVolume.setValue (m.volume.load(), juce::dontSendNotification);
        c.accentDownbeat.on = m.accent.load();
        c.clickAudible.on = m.audible.load();
        c.clickInCapture.on = m.inCapture.load();
        c.followHost.on = m.hostSync.load();
    }
    // Comes after the pointer, the build and the bar are set, because layoutMetronome reads all
    // three.
    if (relayout)
        reflowKeepingScroll();
    content.repaint();
}

void OptionsPanel::layoutMetronome (juce::Rectangle<int>& area)
{
    // The bar is dereferenced below, so both it and the metronome must exist. Until then the
    // callout is the whole page.
    if (metronome == nullptr || metronomeBar == nullptr)
    {
        calloutBlock (area, "The metronome is still starting up.");
        return;
    }
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Transport");
    const auto block = card.block (kBarBlock);
    put (*metronomeBar, { block.getX(), block.getY() + kBarTop, block.getWidth(), kBarHeight });
    card.end();

    card.begin ("Click");
    labelledRows (card, 120, { { c.soundLabel, c.metronomeSound, 160 }, { c.volumeLabel, c.metronomeVolume, 240 }, { c.subdivisionLabel, c.subdivision, 160 } });
    toggleRow (card, "Accent downbeat", "Louder click on beat 1.", c.accentDownbeat);
    card.end();

    card.begin ("Output");
    toggleRow (card, "Play click out loud", "Through your monitoring output.", c.clickAudible);
    toggleRow (card, "Include in recordings & meters", "Off keeps the click out of your bounces and out of the visualizers.", c.clickInCapture);
    // Only the plugin build gets this row. The toggle's state is still loaded from the metronome
    // in other builds.
    if (build == Build::plugin)
        toggleRow (card, "Follow host tempo", "Take the tempo from the DAW instead of the tap control above.", c.followHost);
    card.end();

    card.begin ("MIDI file");
    toggleRow (card, "Follow the MIDI file", "While a file plays, the click takes its tempo, its bar lines and its time signature from the file, including any tempo changes inside it. The BPM above is locked and shows the file's own tempo; pause and it is yours again.", c.followMidiFile);
    card.end();
}
