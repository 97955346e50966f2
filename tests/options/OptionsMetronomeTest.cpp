#include "OptionsSpy.h"
#include "options/OptionsPanel.h"

#include <gtest/gtest.h>

TEST (OptionsMetronome, ItsControlsWriteTheMetronomeDirectlyWithoutACallback)
{
    OptionsPanel panel;
    Metronome metronome;
    auto& m = metronome.controls();
    m.sound = 1;
    m.subdivision = 3;
    m.volume = 0.4f;
    m.accent = false;
    m.audible = true;
    m.inCapture = true;
    m.hostSync = false;
    panel.setMetronome (&m, true);
    OptionsSpy spy (panel);

    auto& c = panel.controls();
    EXPECT_EQ (c.metronomeSound.getText(), "Beep");
    EXPECT_EQ (c.subdivision.getText(), "Triplets");
    EXPECT_FLOAT_EQ ((float) c.metronomeVolume.getValue(), 0.4f);
    EXPECT_EQ ((std::vector<bool> { c.accentDownbeat.on, c.clickAudible.on, c.clickInCapture.on, c.followHost.on, c.followMidiFile.on }),
               (std::vector<bool> { false, true, true, false, true }));

    c.subdivision.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (m.subdivision.load(), 4) << "Sixteenths";
    c.metronomeSound.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (m.sound.load(), 2) << "Wood";
    c.metronomeVolume.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (m.volume.load(), 0.25f);
    for (auto* toggle : { &c.accentDownbeat, &c.clickAudible, &c.clickInCapture, &c.followHost })
        toggle->onChange (! toggle->on);
    EXPECT_EQ ((std::vector<bool> { m.accent, m.audible, m.inCapture, m.hostSync }), (std::vector<bool> { true, false, false, true }));
    EXPECT_TRUE (spy.calls.empty());

    c.followMidiFile.onChange (false);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onFollowMidiFileTempo(false)" }));

    panel.setMetronome (nullptr, false);
    c.subdivision.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (m.subdivision.load(), 4) << "let go: the controls change only themselves";
}

TEST (OptionsMetronome, StoredValuesOutOfRangeShowTheNearestChoice)
{
    OptionsPanel panel;
    Metronome metronome;
    auto& m = metronome.controls();
    m.sound = 9;
    m.subdivision = -2;
    panel.setMetronome (&m, false);
    EXPECT_EQ (panel.controls().metronomeSound.getText(), "Tick");
    EXPECT_EQ (panel.controls().subdivision.getText(), "Beats");
}
