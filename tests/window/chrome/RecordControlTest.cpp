/*
 * Checks RecordControl's badge, width, mouse zones and tint, and how GrabClipButton tells a click
 * from a file drag. RecordControl is driven by setting its fields directly or by passing it mouse
 * events made with mouseAt. GrabClipButton runs in a fixture whose callbacks count clicks, write
 * small files into a temporary folder and store the offered paths in place of a real drag. Its
 * tests send whole press, move and release gestures and then read those counters.
 */
#include "WindowTestSupport.h"

#include "window/chrome/GrabClipButton.h"
#include "window/chrome/RecordControl.h"

namespace
{
using LookTestSupport::mouseAt;

class RecordControlTest : public WindowTest
{
};

TEST_F (RecordControlTest, TheBadgeNamesTheFormatOrTheUncappedElapsedTime)
{
    struct Case
    {
        bool recording;
        RecordFormat format;
        int elapsed;
        const char* badge;
    };
    // Minutes are not folded into hours: 61 * 60 + 5 = 3665 seconds reads 61:05, and 6000 seconds
    // reads 100:00 with a third digit. While not recording, the elapsed time is ignored, as the 99
    // shows, and a format value outside the named ones falls back to MIDI.
    const Case cases[] = {
        { false, RecordFormat::audio, 0, "AUDIO" },
        { false, RecordFormat::video, 0, "VIDEO" },
        { false, RecordFormat::midi, 99, "MIDI" },
        { false, (RecordFormat) 7, 0, "MIDI" },
        { true, RecordFormat::audio, 0, "00:00" },
        { true, RecordFormat::video, 59, "00:59" },
        { true, RecordFormat::midi, 60, "01:00" },
        { true, RecordFormat::audio, 61 * 60 + 5, "61:05" },
        { true, RecordFormat::audio, 100 * 60, "100:00" },
    };
    RecordControl control;
    for (const auto& c : cases)
    {
        control.recording = c.recording;
        control.recordFormat = c.format;
        control.elapsedSeconds = c.elapsed;
        EXPECT_EQ (control.badgeText(), juce::String (c.badge)) << c.recording << " " << (int) c.format << " " << c.elapsed;
    }
}

TEST_F (RecordControlTest, TheIdealWidthIsMeasuredInTheControlsFonts)
{
    RecordControl control;
    const auto label = HarmoFonts::sans ({}, 14.5f, 500);
    const auto badge = HarmoFonts::mono ({}, 10.5f, 500);
    // A new control is idle with the audio format, hence these two texts. The 85 is the width
    // expected beyond the text and does not change with the state.
    EXPECT_EQ (control.getIdealWidth(), label.getStringWidth ("Record") + badge.getStringWidth ("AUDIO") + 85);

    control.recording = true;
    control.elapsedSeconds = 75;
    EXPECT_EQ (control.getIdealWidth(), label.getStringWidth ("Stop") + badge.getStringWidth ("01:15") + 85);
    // Guards the test itself: if both labels were equally wide, a control that went on measuring
    // the idle label would pass unnoticed.
    EXPECT_NE (label.getStringWidth ("Stop"), label.getStringWidth ("Record"));
}

TEST_F (RecordControlTest, TheRightmost26PixelsOpenTheMenuAndTheRestToggles)
{
    struct Case
    {
        float x, y;
        bool dragged;
        int records, menus;
    };
    // The control is 150 × 28: the menu zone starts at x 124.
    const Case cases[] = {
        { 123.0f, 14.0f, false, 1, 0 }, // 27 px from the right edge
        { 124.0f, 14.0f, false, 0, 1 }, // 26 px
        { 149.0f, 27.0f, false, 0, 1 },
        { 0.0f, 0.0f, false, 1, 0 },
        { 150.0f, 14.0f, false, 0, 0 }, // released outside
        { -1.0f, 14.0f, false, 0, 0 },
        { 40.0f, 28.0f, false, 0, 0 },
        { 40.0f, 14.0f, true, 0, 0 }, // a drag is no click
    };
    for (const auto& c : cases)
    {
        RecordControl control;
        control.setBounds (0, 0, 150, 28);
        int records = 0, menus = 0;
        control.onRecord = [&]
        { ++records; };
        control.onMenu = [&]
        { ++menus; };
        const juce::Point<float> at (c.x, c.y);
        // The optional third argument is where the button went down. The dragged row releases at x
        // 40 after a press at x 20, so it must count as neither a toggle nor a menu click,
        // although the release is inside the control.
        control.mouseUp (mouseAt (control, at, c.dragged ? std::optional (juce::Point<float> (c.x - 20.0f, c.y)) : std::nullopt));
        EXPECT_EQ (records, c.records) << c.x << "," << c.y;
        EXPECT_EQ (menus, c.menus) << c.x << "," << c.y;
    }

    RecordControl bare; // no callbacks set: nothing to call, nothing breaks
    bare.setBounds (0, 0, 150, 28);
    // One release in each zone: x 10 is in the toggling part, x 140 is past 124 and in the menu
    // part.
    bare.mouseUp (mouseAt (bare, { 10.0f, 10.0f }));
    bare.mouseUp (mouseAt (bare, { 140.0f, 10.0f }));
}

TEST_F (RecordControlTest, RecordingTintsTheBoxWithTheDangerColour)
{
    RecordControl control;
    control.setBounds (0, 0, 150, 28);
    // The same pixel is rendered idle and recording; the test asks for a difference beyond the
    // tolerance of 2, not for a particular colour.
    const auto idle = LookTestSupport::render (control).getPixelAt (100, 4);
    control.recording = true;
    const auto busy = LookTestSupport::render (control).getPixelAt (100, 4);
    EXPECT_FALSE (LookTestSupport::near (idle, busy, 2));
}

//==============================================================================
class GrabClipButtonTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // createTempFile only picks an unused name, so the directory has to be made before clips
        // can be written into it.
        folder = juce::File::createTempFile ("grab");
        folder.createDirectory();
        button.setBounds (0, 0, 120, 28);
        button.setVisible (true);
        button.onClick = [this]
        { ++clicks; };
        button.startFileDrag = [this] (const juce::StringArray& paths)
        { offered.add (paths); };
        // Writes a new numbered clip on each call, so `writes` tells both how often the button
        // asked and which names to expect.
        button.getFiles = [this]
        {
            ++writes;
            auto clip = folder.getChildFile ("clip" + juce::String (writes) + ".wav");
            clip.replaceWithText ("RIFF");
            // One real file among a missing one, a directory and an empty File. The stem is added
            // after these, which shows that a rejected entry does not end the search.
            juce::Array<juce::File> files { clip, folder.getChildFile ("missing.wav"), folder, juce::File() };
            if (withStem)
            {
                auto stem = folder.getChildFile ("stem" + juce::String (writes) + ".wav");
                stem.replaceWithText ("RIFF");
                files.add (stem);
            }
            return files;
        };
    }
    void TearDown() override { folder.deleteRecursively(); }

    void press (float dx)
    {
        button.mouseDown (mouseAt (button, { 10.0f, 10.0f }));
        // A distance of 0 sends no drag event at all, giving a plain press and release.
        if (dx > 0.0f)
            button.mouseDrag (mouseAt (button, { 10.0f + dx, 10.0f }, juce::Point<float> (10.0f, 10.0f)));
        button.mouseUp (mouseAt (button, { 10.0f + dx, 10.0f }, juce::Point<float> (10.0f, 10.0f)));
    }

    juce::File folder;
    GrabClipButton button;
    int clicks = 0, writes = 0;
    bool withStem = false;
    // One entry per drag started, so its size is the number of drags.
    juce::Array<juce::StringArray> offered;
};

TEST_F (GrabClipButtonTest, SevenPixelsIsAClickAndEightStartADragWithoutAClick)
{
    struct Case
    {
        float dx;
        int clicks, writes, drags;
    };
    // The threshold is 8 pixels from the press. At 7 the gesture is still a click and no file is
    // written; at 8 the clip is written once, one drag starts and the click is dropped.
    const Case cases[] = { { 0.0f, 1, 0, 0 }, { 7.0f, 1, 0, 0 }, { 8.0f, 0, 1, 1 }, { 40.0f, 0, 1, 1 } };

    for (const auto& c : cases)
    {
        clicks = writes = 0;
        offered.clear();
        press (c.dx);
        EXPECT_EQ (clicks, c.clicks) << c.dx;
        EXPECT_EQ (writes, c.writes) << c.dx;
        EXPECT_EQ (offered.size(), c.drags) << c.dx;
        // The same button serves the next case, so a release must leave neither the drag flag set
        // nor the button down.
        EXPECT_FALSE (button.dragStarted);
        EXPECT_NE (button.getState(), juce::Button::buttonDown);
    }
}

TEST_F (GrabClipButtonTest, EachDragWritesANewClipAndOffersOnlyExistingFiles)
{
    withStem = true;
    press (20.0f);
    press (20.0f);
    // Stops the test here on a wrong count, as the checks below index both entries.
    ASSERT_EQ (offered.size(), 2);
    EXPECT_EQ (writes, 2);
    const juce::StringArray first { folder.getChildFile ("clip1.wav").getFullPathName(), folder.getChildFile ("stem1.wav").getFullPathName() };
    EXPECT_EQ (offered[0], first);
    EXPECT_EQ (offered[1][0], folder.getChildFile ("clip2.wav").getFullPathName());

    // Moving on after the drag started writes nothing more.
    button.mouseDown (mouseAt (button, { 10.0f, 10.0f }));
    // The first move, 10 pixels, already passes the threshold. The two further moves belong to the
    // same gesture, so `writes` goes from 2 to 3 and no further.
    for (float dx : { 10.0f, 30.0f, 60.0f })
        button.mouseDrag (mouseAt (button, { 10.0f + dx, 10.0f }, juce::Point<float> (10.0f, 10.0f)));
    button.mouseUp (mouseAt (button, { 70.0f, 10.0f }, juce::Point<float> (10.0f, 10.0f)));
    EXPECT_EQ (writes, 3);
    EXPECT_EQ (clicks, 0);
}

TEST_F (GrabClipButtonTest, NoDragStartsWhenNoFileExists)
{
    // Neither entry can be offered: one file does not exist and the other is a directory.
    button.getFiles = [this]
    {
        ++writes;
        return juce::Array<juce::File> { folder.getChildFile ("nothing.wav"), folder };
    };
    press (30.0f);
    // The producer was asked once, and the gesture no longer counts as a click even though no drag
    // came of it.
    EXPECT_EQ (writes, 1);
    EXPECT_TRUE (offered.isEmpty());
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);

    button.getFiles = nullptr; // without a producer a long move is still just a press
    press (30.0f);
    EXPECT_TRUE (offered.isEmpty());
}
} // namespace
