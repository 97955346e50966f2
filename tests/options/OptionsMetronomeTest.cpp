/*
 * Checks the Metronome page, whose controls write straight into the metronome's shared settings
 * instead of calling back. The first test edits one setting at a time, compares a snapshot of all
 * of them, and renders a block of audio beside an unedited metronome to show whether the click
 * itself changes. The other tests look from the opposite side: what the page shows for the stored
 * values, for each kind of build, and with no metronome at all. The tempo switch for MIDI files is
 * not one of those settings and does report through a callback.
 */
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"
#include "widgets/timeline/MetronomeBar.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;
// At 120 BPM a beat lasts 0.5 s, or 24000 samples at this rate, so the second beat stays out.
// Sixteenths still fall inside at 6000, 12000 and 18000, which lets a change of subdivision be
// heard.
constexpr int kBlock = 23000; // just short of the second beat at 120 BPM: the first beat and its subdivisions

/** Every field the page may write, read as plain values. */
struct Fields
{
    int sound, subdivision;
    float volume;
    bool accent, audible, inCapture, hostSync;
    // Compares all the fields at once, so a control that also writes a second one is caught.
    bool operator== (const Fields&) const = default;
};

// Takes a plain copy of the live settings, which a later edit does not alter.
Fields fieldsOf (const Metronome& m)
{
    const auto& c = m.controls();
    return { c.sound, c.subdivision, c.volume, c.accent, c.audible, c.inCapture, c.hostSync };
}

/** The clicks of the first block after a restart: what the audio thread hears next. */
juce::AudioBuffer<float> firstBlock (Metronome& m)
{
    // Restarts the metronome from its first beat before rendering. Two metronomes treated this way
    // are in step, so any difference between their blocks comes from their settings.
    m.prepare (kRate);
    m.controls().running = true;
    m.controls().resetRequest = true;
    juce::AudioBuffer<float> clicks (1, kBlock);
    m.advance (clicks, kBlock, nullptr, {});
    return clicks;
}

bool sameSound (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // An exact comparison is right here: equal settings run through the same arithmetic, and a
    // single differing sample is a change.
    for (int i = 0; i < kBlock; ++i)
        if (a.getSample (0, i) != b.getSample (0, i))
            return false;
    return true;
}

struct OptionsMetronome : ::testing::Test
{
    OptionsMetronome()
    {
        panel.setSize (1000, 800);
        // Set before a test hands the metronome to the panel, so the page has to read these values
        // and cannot rely on its own defaults.
        auto& m = metronome.controls();
        m.sound = 1;
        m.subdivision = 2;
        m.volume = 0.4f;
        m.accent = false;
        m.audible = true;
        m.inCapture = true;
        m.hostSync = false;
    }

    std::vector<juce::String> toggleTitles() const
    {
        // The title of a switch is part of the page's layout and not of the switch itself, so the
        // tests look it up here.
        std::vector<juce::String> titles;
        for (const auto& d : panel.pageLayout().decorations)
            if (d.kind == Decoration::toggleText)
                titles.push_back (d.title);
        return titles;
    }

    // Declared before the panel, so it is destroyed after it and the panel's pointer stays valid
    // to the end.
    Metronome metronome;
    OptionsPanel panel;
    OptionsControls& c = panel.controls();
};
} // namespace

TEST_F (OptionsMetronome, EachControlWritesItsOneFieldAndTheNextBlockHearsIt)
{
    struct Case
    {
        const char* control;
        std::function<void (OptionsControls&)> act;
        std::function<void (Fields&)> expect;
        bool audibleInTheClickBlock; // the other flags route the clicks later, in the mix
    };
    // The ids of the two lists map differently. A sound is stored as its id less one, so item 3
    // becomes 2, while a subdivision is stored as the id itself: 4 for sixteenths and 1 for beats.
    // The switches are assigned inside the call, so that the switch and the value its handler gets
    // agree.
    const Case cases[] {
        { "Sound: Wood", [] (OptionsControls& k)
          { k.metronomeSound.setSelectedId (3, juce::sendNotificationSync); },
          [] (Fields& f)
          { f.sound = 2; },
          true },
        { "Subdivision: Sixteenths", [] (OptionsControls& k)
          { k.subdivision.setSelectedId (4, juce::sendNotificationSync); },
          [] (Fields& f)
          { f.subdivision = 4; },
          true },
        { "Subdivision: Beats", [] (OptionsControls& k)
          { k.subdivision.setSelectedId (1, juce::sendNotificationSync); },
          [] (Fields& f)
          { f.subdivision = 1; },
          true },
        { "Volume", [] (OptionsControls& k)
          { k.metronomeVolume.setValue (0.9, juce::sendNotificationSync); },
          [] (Fields& f)
          { f.volume = 0.9f; },
          true },
        { "Accent downbeat", [] (OptionsControls& k)
          { k.accentDownbeat.onChange (k.accentDownbeat.on = true); },
          [] (Fields& f)
          { f.accent = true; },
          true },
        { "Play click out loud", [] (OptionsControls& k)
          { k.clickAudible.onChange (k.clickAudible.on = false); },
          [] (Fields& f)
          { f.audible = false; },
          false },
        { "Include in recordings", [] (OptionsControls& k)
          { k.clickInCapture.onChange (k.clickInCapture.on = false); },
          [] (Fields& f)
          { f.inCapture = false; },
          false },
        { "Follow host tempo", [] (OptionsControls& k)
          { k.followHost.onChange (k.followHost.on = true); },
          [] (Fields& f)
          { f.hostSync = true; },
          false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.control);
        // A new pair for each case, so that no edit carries over. Both get the same start, and
        // only one is given to the page.
        Metronome edited, untouched;
        for (auto* m : { &edited, &untouched })
        {
            auto& controls = m->controls();
            controls.sound = 1;
            controls.subdivision = 2;
            controls.volume = 0.4f;
            controls.accent = false;
        }
        OptionsPanel page;
        page.setMetronome (&edited, OptionsPanel::Build::plugin, false);
        OptionsSpy spy (page);

        // Taken after the page has the metronome and before the action, then altered by the one
        // change the case allows.
        auto expected = fieldsOf (edited);
        k.act (page.controls());
        k.expect (expected);
        EXPECT_EQ (fieldsOf (edited), expected) << "that one field, and no other";
        // Works in both directions: the first five cases must change the block, and the last three
        // must leave it equal sample for sample.
        EXPECT_EQ (! sameSound (firstBlock (edited), firstBlock (untouched)), k.audibleInTheClickBlock);
        EXPECT_TRUE (spy.calls.empty());
    }
}

TEST_F (OptionsMetronome, ThePageShowsTheMetronomeAsItStandsAndTheMidiFileSwitchCallsBack)
{
    panel.setMetronome (&metronome, OptionsPanel::Build::standalone, true);
    EXPECT_EQ (c.metronomeSound.getText(), "Beep");
    EXPECT_EQ (c.subdivision.getText(), "Eighths");
    EXPECT_FLOAT_EQ ((float) c.metronomeVolume.getValue(), 0.4f);
    EXPECT_EQ ((std::vector<bool> { c.accentDownbeat.on, c.clickAudible.on, c.clickInCapture.on, c.followHost.on, c.followMidiFile.on }),
               (std::vector<bool> { false, true, true, false, true }));

    OptionsSpy spy (panel);
    // Calls the handler directly with false; the metronome has no field for this, so the callback
    // is the only outcome to check.
    c.followMidiFile.onChange (false);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onFollowMidiFileTempo(false)" }));

    // After this the page must no longer write to the old metronome, which still exists and keeps
    // its 2.
    panel.setMetronome (nullptr, OptionsPanel::Build::standalone, false);
    c.subdivision.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (metronome.controls().subdivision.load(), 2) << "let go: the controls change only themselves";
}

TEST_F (OptionsMetronome, WithoutAMetronomeThePageIsOneCallout)
{
    panel.showPage (OptionsNav::metronome);
    // Held across setMetronome below, so the page has to renew this same object in place; the
    // later count of cards reads through it.
    const auto& layout = panel.pageLayout();
    ASSERT_EQ (layout.decorations.size(), 1u);
    EXPECT_EQ (layout.decorations[0].kind, Decoration::callout);
    EXPECT_EQ (layout.decorations[0].text, "The metronome is still starting up.");
    EXPECT_TRUE (layout.chromes.empty());
    EXPECT_TRUE (layout.placed.empty());

    panel.setMetronome (&metronome, OptionsPanel::Build::standalone, false);
    // The strip is asked for only once a metronome is set, and the test stops here if there is
    // none, since the next lines use it.
    ASSERT_NE (panel.metronomeStrip(), nullptr);
    EXPECT_TRUE (panel.metronomeStrip()->isVisible());
    EXPECT_EQ (panel.metronomeStrip()->getHeight(), 44);
    EXPECT_EQ (layout.chromes.size(), 4u);
}

TEST_F (OptionsMetronome, TheHostTempoRowShowsOnlyOutsideTheStandalone)
{
    panel.showPage (OptionsNav::metronome);
    const juce::String host = "Follow host tempo";
    panel.setMetronome (&metronome, OptionsPanel::Build::standalone, false);
    // The title and the switch are laid out separately, so both are checked: a title without its
    // switch, or the reverse, would fail.
    auto titles = toggleTitles();
    EXPECT_EQ (std::count (titles.begin(), titles.end(), host), 0);
    EXPECT_FALSE (c.followHost.isVisible());

    panel.setMetronome (&metronome, OptionsPanel::Build::plugin, false);
    titles = toggleTitles();
    EXPECT_EQ (std::count (titles.begin(), titles.end(), host), 1);
    EXPECT_TRUE (c.followHost.isVisible());
}

TEST_F (OptionsMetronome, DoubleClickOnVolumeReturnsItTo07)
{
    panel.setMetronome (&metronome, OptionsPanel::Build::standalone, false);
    // Shows the page first so that the slider has a size, from which the click position is worked
    // out.
    panel.showPage (OptionsNav::metronome);
    auto& volume = c.metronomeVolume;
    // A quarter of the way along, so that the 0.7 comes from the reset and not from where the
    // pointer is. The stored volume was 0.4 before.
    const juce::Point<float> at ((float) volume.getWidth() / 4.0f, (float) volume.getHeight() / 2.0f);
    volume.mouseDoubleClick (mouseEventOn (volume, at, juce::ModifierKeys::leftButtonModifier, at, 2));
    EXPECT_FLOAT_EQ (metronome.controls().volume.load(), 0.7f);
}

TEST_F (OptionsMetronome, StoredValuesOutOfRangeShowTheNearestChoice)
{
    // Both values are limited to the list before they become ids: 9 shows the last sound and -2
    // the first subdivision. Used as they are, they would match no item and leave the boxes empty.
    metronome.controls().sound = 9;
    metronome.controls().subdivision = -2;
    panel.setMetronome (&metronome, OptionsPanel::Build::standalone, false);
    EXPECT_EQ (c.metronomeSound.getText(), "Tick");
    EXPECT_EQ (c.subdivision.getText(), "Beats");
}
