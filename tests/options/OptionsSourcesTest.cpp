/*
 * Lays out, clicks and paints the rows of the options panel's audio source list, checking which
 * callbacks they fire. The fixture pushes descriptors into a panel, gives its list box a size so
 * that row components exist, and sends mouse releases straight to a row. An OptionsSpy attached
 * after the push collects the resulting calls as text. One plain test builds a row on its own to
 * check its widths.
 */
#include "options/OptionsPanel.h"
#include "options/controls/SourceRowComponent.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kRowWidth = 520, kRowHeight = 34;

// The kind doubles as the identity that callbacks report: a click on row 0 holding kind 2 comes
// back as (2,...), not (0,...). The mask 0b0001 starts a source with only its first track on.
AudioSourceDesc source (int kind, bool available = true)
{
    AudioSourceDesc d;
    d.label = kind == 0 ? "App audio (synth)" : kind == 1 ? "Desktop audio"
                                                          : "Microphone / audio input";
    d.kind = kind;
    d.enabled = true;
    d.available = available;
    d.gain = 0.8f;
    d.trackMask = 0b0001;
    d.isInput = kind == 2;
    return d;
}

/** The sources list of a panel, its rows laid out at a width. */
struct OptionsSources : ::testing::Test
{
    void push (std::vector<AudioSourceDesc> sources)
    {
        panel.setAudioSources (std::move (sources));
        // A ListBox makes components only for rows in view, so without a height here row() would
        // find nothing. Six rows leave room for what the tests push.
        list().setBounds (0, 0, kRowWidth, 6 * kRowHeight); // the page shows it only with a device manager
        list().updateContent();
    }

    juce::ListBox& list() { return panel.controls().audioSources; }

    SourceRowComponent* row (int index)
    {
        return dynamic_cast<SourceRowComponent*> (list().getComponentForRowNumber (index));
    }

    void click (int index, juce::Point<int> at, bool dragged = false)
    {
        auto* r = row (index);
        ASSERT_NE (r, nullptr);
        r->mouseUp (mouseEventOn (*r, at.toFloat(), juce::ModifierKeys::leftButtonModifier, at.toFloat(), 1, dragged));
    }

    OptionsPanel panel;
};
} // namespace

TEST (SourceRowComponent, TheGainSliderIs60BelowWidth336AndAtMost130)
{
    struct Case
    {
        int width, slider;
    };
    // Between the limits the slider gets the width less 276: 337 gives 61, 400 gives 124 and 406
    // gives 130.
    for (const auto k : { Case { 200, 60 }, Case { 335, 60 }, Case { 336, 60 }, Case { 337, 61 }, Case { 400, 124 }, Case { 406, 130 }, Case { 800, 130 } })
    {
        SCOPED_TRACE (k.width);
        SourceRowComponent row;
        row.setSize (k.width, kRowHeight);
        EXPECT_EQ (row.gainSlider().getWidth(), k.slider);
        EXPECT_EQ (row.gainSlider().getRight(), k.width - 6);
        // The last track box ends 10 px before the slider: at width 400 that is 400 - 6 - 124 - 10
        // = 260.
        EXPECT_EQ (row.areas().trackBoxes[3].getRight(), k.width - 6 - k.slider - 10);
    }
}

TEST_F (OptionsSources, EachBoxTogglesItsOwnTrackMonoIsOnlyOnTheInputAndTheRestSwitchesTheSource)
{
    panel.setSize (1000, 800);
    push ({ source (0), source (1, false), source (2) });
    OptionsSpy spy (panel);
    const auto& parts = row (2)->areas();

    struct Case
    {
        int row;
        juce::Point<int> at;
        std::string call; // empty: nothing
    };
    // The order matters, since a click works on the state the former ones left. The mask goes from
    // 1 to 0 with T1 off, 2 with T2, A with T4 and E with T3; likewise the label click turns
    // source 2 off and the gap click turns it on again.
    const Case cases[] {
        { 2, parts.trackBoxes[0].getCentre(), "onAudioSourceTracks(2,0)" }, // T1 was on
        { 2, parts.trackBoxes[1].getCentre(), "onAudioSourceTracks(2,2)" },
        { 2, parts.trackBoxes[3].getCentre(), "onAudioSourceTracks(2,A)" },
        { 2, parts.trackBoxes[2].getCentre(), "onAudioSourceTracks(2,E)" },
        { 2, parts.monoBox.getCentre(), "onAudioSourceMono(2,true)" },
        { 0, parts.monoBox.getCentre(), "onAudioSourceEnabled(0,false)" }, // no M on the instrument's row
        { 2, parts.labelArea.getCentre(), "onAudioSourceEnabled(2,false)" },
        { 2, { parts.trackBoxes[0].getRight() + 1, parts.trackBoxes[0].getCentreY() }, "onAudioSourceEnabled(2,true)" }, // a gap
        { 1, parts.labelArea.getCentre(), "" },                                                                          // unavailable
        { 1, parts.trackBoxes[0].getCentre(), "" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.call);
        spy.calls.clear();
        click (k.row, k.at);
        EXPECT_EQ (spy.calls, k.call.empty() ? std::vector<std::string>() : std::vector<std::string> { k.call });
    }
    spy.calls.clear();
    click (2, parts.trackBoxes[1].getCentre(), true);
    EXPECT_TRUE (spy.calls.empty()) << "a press that became a drag";
}

TEST_F (OptionsSources, WhileATakeRecordsTheTrackBoxesAreInertButTheRestStillWorks)
{
    panel.setSize (1000, 800);
    auto input = source (2);
    input.recording = true;
    push ({ input });
    OptionsSpy spy (panel);
    const auto& parts = row (0)->areas();
    for (const auto& box : parts.trackBoxes)
        click (0, box.getCentre());
    click (0, parts.monoBox.getCentre());
    click (0, parts.enableBox.getCentre());
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onAudioSourceMono(2,true)", "onAudioSourceEnabled(2,false)" }));
}

TEST_F (OptionsSources, AnUnavailableSourceSaysSoAndShowsNoSlider)
{
    panel.setSize (1000, 800);
    auto off = source (0);
    off.enabled = false;
    push ({ source (1, false), off, source (2) });
    EXPECT_EQ (row (0)->shownLabel(), "Desktop audio  (unavailable)");
    EXPECT_EQ (row (2)->shownLabel(), "Microphone / audio input");
    EXPECT_FALSE (row (0)->gainSlider().isVisible());
    EXPECT_FALSE (row (1)->gainSlider().isVisible()) << "a source that is off";
    EXPECT_TRUE (row (2)->gainSlider().isVisible());

    juce::Image image (juce::Image::ARGB, kRowWidth, kRowHeight, true);
    // Nothing is compared here: painting has to get through an unavailable, an off and a working
    // row.
    for (int i = 0; i < 3; ++i)
    {
        juce::Graphics g (image);
        row (i)->paintEntireComponent (g, false);
    }
}

TEST_F (OptionsSources, DoubleClickingTheGainReportsOneAndAStaleRowDoesNothing)
{
    panel.setSize (1000, 800);
    push ({ source (0), source (2) });
    OptionsSpy spy (panel);
    auto& gain = row (1)->gainSlider();
    const juce::Point<float> at (5.0f, 5.0f);
    // The click count of 2 marks the double click; the gain goes from the 0.8 set by source() to
    // 1.
    gain.mouseDoubleClick (mouseEventOn (gain, at, juce::ModifierKeys::leftButtonModifier, at, 2));
    EXPECT_EQ (spy.calls, std::vector<std::string> { "onAudioSourceGain(2,1.00)" });

    // Copies of the callbacks, taken while the row exists. The next push leaves a single source,
    // so calling them then must find nothing at row 1 and report nothing.
    const auto staleToggle = row (1)->onEnabledToggled;
    const auto staleTrack = row (1)->onTrackToggled;
    push ({ source (0) });
    spy.calls.clear();
    staleToggle();
    staleTrack (0);
    EXPECT_TRUE (spy.calls.empty());
}
