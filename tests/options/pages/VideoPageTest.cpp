/*
 * Checks the video page: the estimate text worked out from size cap, length and tracks, the way
 * the controls enable, show and hide one another, and the values they send. An offer says what can
 * be captured or published and with which alpha codecs, a take or live output state fills the
 * controls in, and clicks or combo choices then change them. The tests read the result from the
 * controls, from the laid-out rows and from the calls recorded by a spy. Ids in the combos start
 * at 1, and often differ from the value sent.
 */
#include "PageInput.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

using namespace PageInput;

namespace
{
// These hold bytes beyond ASCII, which a juce::String built straight from a char pointer does not
// accept; fromUTF8 decodes them.
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");
const juce::String kDash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
const juce::String kAbout = juce::String::fromUTF8 ("\xe2\x89\x88");

// The number is the codec's own id, which takes and callbacks use; its place in the offered list
// is a separate matter. The last text opens the note under the codec row.
const VideoPage::AlphaCodec kProRes { 0, "ProRes 4444 (universal)", "No bitrate control." };
const VideoPage::AlphaCodec kHevc { 1, "HEVC with Alpha (small)", "" };

struct VideoPageFixture : ::testing::Test
{
    VideoPageFixture()
    {
        panel.setSize (1000, 800);
        panel.showPage (OptionsNav::video);
    }

    // The leading true says there is something to capture; without it the page holds nothing but a
    // callout.
    void offer (std::vector<VideoPage::AlphaCodec> codecs, bool liveOutput = false)
    {
        panel.video().setOffer ({ true, liveOutput, std::move (codecs), "Syphon" });
    }

    OptionsPanel panel;
    VideoPage& video = panel.video();
};
} // namespace

TEST (VideoPageEstimate, ReadsTheCapTheLengthAndTheTracks)
{
    struct Case
    {
        const char* what;
        // In order: the resolution id (1 the window's size, 2 1080p, 3 720p), the frame rate id (1
        // is 60, 2 is 30), the cap in MB with 1 for none, the length in seconds, the audio tracks,
        // whether the take has alpha, and whether its codec lacks bitrate control.
        VideoPage::EstimateInput in;
        juce::String text;
    };
    // 100 MB is 800 megabits, about 13.3 Mbps over 60 s; the 12 shown leaves room for audio and
    // some reserve. 10 MB over 600 s is only about 133 kbps, less than the 256 kbps of two audio
    // tracks, so the video rate rests on its floor of 200 kbps and the warning appears. 500 MB
    // over 15 s would allow about 267 Mbps and is held at 40. Without bitrate control the size
    // follows from the rate: 285 Mbps times 60 s, divided by 8, is about 2.1 GB.
    const Case cases[] {
        { "100 MB over a minute, one track", { 1, 1, 100, 60, 1, false, false }, kAbout + "12 Mbps video" + kDot + "recording stops at 100 MB" },
        { "no track counts as one", { 1, 1, 100, 60, 0, false, false }, kAbout + "12 Mbps video" + kDot + "recording stops at 100 MB" },
        { "25 MB over a minute: one decimal below 10 Mbps", { 1, 1, 25, 60, 1, false, false }, kAbout + "2.9 Mbps video" + kDot + "recording stops at 25 MB" },
        { "10 MB over 10 minutes, two tracks: the floor and the warning", { 1, 1, 10, 600, 2, false, false }, kAbout + "200 kbps video" + kDot + "2 audio tracks (256 kbps)" + kDot + "recording stops at 10 MB" + kDash + "too tight for this length; the take will stop at the cap" },
        { "500 MB over 15 s: the ceiling", { 1, 1, 500, 15, 1, false, false }, kAbout + "40 Mbps video" + kDot + "recording stops at 500 MB" },
        { "an alpha take with bitrate control under-counts", { 1, 1, 100, 60, 1, true, false }, kAbout + "12 Mbps video" + kDot + "recording stops at 100 MB" + kDash + "under-counts: the rate covers the base layer only, not the alpha layer" },
        { "no cap", { 1, 1, 1, 60, 1, false, false }, "No size limit" + kDash + "the encoder picks its own (high) bitrate." },
        { "ProRes 1080p60", { 2, 1, 100, 60, 1, true, true }, "No size limit: this codec has no bitrate control. " + kAbout + "285 Mbps, roughly 2.1 GB per minute." },
        { "ProRes 720p30", { 3, 2, 100, 60, 1, true, true }, "No size limit: this codec has no bitrate control. " + kAbout + "75 Mbps, roughly 564 MB per minute." },
        { "ProRes at the window's size", { 1, 2, 1, 60, 1, true, true }, "No size limit: this codec has no bitrate control. " + kAbout + "265 Mbps, roughly 2.0 GB per minute at this window size" + kDash + "pick 1080p, 30 fps, or the smaller codec if that is too much." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (VideoPage::estimateText (c.in), c.text);
    }
}

TEST_F (VideoPageFixture, TransparencyForcesTheAlphaMovAndRestoresTheChosenFormat)
{
    OptionsSpy spy (panel);
    offer ({ kProRes });
    panel.setCanvasTransparent (true, true);
    choose (video.format, 2);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onVideoFormat(1)" }));

    flipRow (panel, video.alpha);
    EXPECT_EQ (video.format.getText(), ".mov (alpha)");
    EXPECT_FALSE (video.format.isEnabled());
    // Compared with a tolerance because JUCE keeps a component's alpha in a single byte, so 0.45
    // does not come back exactly.
    EXPECT_NEAR (video.formatLabel.getAlpha(), 0.45f, 0.01f);
    EXPECT_TRUE (isPlaced (panel, video.alphaCodec)) << "the alpha rows appear";
    // The codec's own note comes first and the advice on edit mode is joined to it.
    EXPECT_TRUE (video.alphaNote.getText().startsWith ("No bitrate control. Leave edit mode")) << video.alphaNote.getText();

    flipRow (panel, video.alpha);
    EXPECT_EQ (video.format.getSelectedId(), 2);
    EXPECT_TRUE (video.format.isEnabled());
    EXPECT_FALSE (isPlaced (panel, video.alphaCodec));
    // Forcing the alpha format and restoring the chosen one are silent: the only format call is
    // the one from the user's choice.
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onVideoFormat(1)", "onVideoAlpha(true)", "onVideoAlpha(false)" }));
}

TEST_F (VideoPageFixture, TargetLengthNeedsACapAndBitrateControl)
{
    struct Case
    {
        const char* what;
        std::vector<VideoPage::AlphaCodec> codecs;
        bool alpha;
        int maxSizeId;
        bool maxSizeEnabled, targetEnabled;
    };
    // Max size is locked only when an alpha take uses a codec without bitrate control; target
    // length also needs a cap. With no codec offered the wish for alpha has no effect here, and
    // the take behaves like a plain one.
    const Case cases[] {
        { "a plain take with a cap", { kProRes }, false, 100, true, true },
        { "a plain take without a cap", { kProRes }, false, 1, true, false },
        { "an alpha take without bitrate control", { kProRes }, true, 100, false, false },
        { "an alpha take with bitrate control", { kHevc, kProRes }, true, 25, true, true },
        { "alpha asked for where no codec is offered", {}, true, 50, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        offer (c.codecs);
        // The combo's id 1 means no cap, which a take stores as 0; other ids are the cap in MB.
        // The codec is named by its own id, so the offer above has to fill the codec list first.
        video.setTake ({ 0, 60, 0, c.alpha, c.codecs.empty() ? 0 : c.codecs.front().id, c.maxSizeId == 1 ? 0 : c.maxSizeId, 60, {} });
        EXPECT_EQ (video.maxSize.isEnabled(), c.maxSizeEnabled);
        EXPECT_EQ (video.targetLength.isEnabled(), c.targetEnabled);
        EXPECT_NEAR (video.targetLengthLabel.getAlpha(), c.targetEnabled ? 1.0f : 0.45f, 0.01f);
    }
}

TEST_F (VideoPageFixture, AnAlphaTakeWithNoValidCodecRowCountsAsHavingBitrateControl)
{
    offer ({ kProRes });
    video.setTake ({ 0, 60, 0, true, 0, 100, 60, {} });
    // Establishes that the valid codec row locks the cap, so the change below can come only from
    // losing that row.
    ASSERT_FALSE (video.maxSize.isEnabled());
    video.alphaCodec.setSelectedId (0, juce::dontSendNotification); // nothing selected
    // The selection was cleared without a notification, so the rows have to be worked out by hand.
    video.refreshRows();
    EXPECT_TRUE (video.maxSize.isEnabled());
    EXPECT_EQ (video.estimate.getText(), kAbout + "12 Mbps video" + kDot + "recording stops at 100 MB" + kDash + "under-counts: the rate covers the base layer only, not the alpha layer");
}

TEST_F (VideoPageFixture, EachControlSendsItsValue)
{
    // This codec order sets row and id apart: row 1 is id 1, but row 2 is id 0.
    offer ({ kHevc, kProRes });
    video.setTake ({ 0, 60, 0, true, 1, 0, 60, {} });
    OptionsSpy spy (panel);
    struct Case
    {
        juce::ComboBox* combo;
        int id;
        std::string call;
    };
    // A ComboBox reports only a change, so each pair leaves the choice the take made and then
    // returns to it. Resolution sends its id less one and the alpha codec its own id, while max
    // size and target length send the id itself, except that max size 1 goes out as 0.
    const Case cases[] {
        { &video.resolution, 3, "onVideoResolution(2)" },
        { &video.resolution, 1, "onVideoResolution(0)" },
        { &video.frameRate, 2, "onVideoFrameRate(30)" },
        { &video.frameRate, 1, "onVideoFrameRate(60)" },
        { &video.maxSize, 10, "onVideoMaxSize(10)" },
        { &video.maxSize, 1, "onVideoMaxSize(0)" },
        { &video.targetLength, 120, "onVideoTargetLength(120)" },
        { &video.alphaCodec, 2, "onVideoAlphaCodec(0)" },
        { &video.alphaCodec, 1, "onVideoAlphaCodec(1)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        spy.calls.clear();
        choose (*c.combo, c.id);
        EXPECT_EQ (spy.calls, (std::vector<std::string> { c.call }));
    }
}

TEST_F (VideoPageFixture, TheLiveOutputAlphaModeIsClampedAndItsHintWrittenFirst)
{
    offer ({}, true);
    video.alphaMode.addItem ("beyond the table", 7);
    juce::StringArray hintsSeen;
    std::vector<int> modes;
    // Reads the hint inside the callback, which shows that the text is already in place when the
    // mode is reported.
    panel.onLiveOutputAlphaMode = [&] (int mode)
    {
        modes.push_back (mode);
        hintsSeen.add (video.alphaHint.getText());
    };
    choose (video.alphaMode, 3);
    choose (video.alphaMode, 2);
    choose (video.alphaMode, 7);
    video.alphaMode.setSelectedId (0, juce::sendNotificationSync);
    // The mode is the id less one, held to 0 to 2: 3 gives 2, 2 gives 1, 7 would give 6 and is
    // held at 2, and 0 would give -1 and is held at 0.
    EXPECT_EQ (modes, (std::vector<int> { 2, 1, 2, 0 }));
    ASSERT_EQ (hintsSeen.size(), 4);
    EXPECT_TRUE (hintsSeen[0].startsWith ("Publishes \"Tonarium\" AND \"Tonarium Premultiplied\" from one picture")) << hintsSeen[0];
    EXPECT_TRUE (hintsSeen[1].startsWith ("Publishes \"Tonarium Premultiplied\", the pixels as painted.")) << hintsSeen[1];
    EXPECT_EQ (hintsSeen[2], hintsSeen[3]);
    EXPECT_TRUE (hintsSeen[3].startsWith ("Publishes \"Tonarium\" with straight alpha")) << hintsSeen[3];
    // Words for this platform: no GPU path, and no receivers this platform does not have.
    auto texts = hintsSeen;
    // The menu entries are checked along with the hints, since the user reads both.
    for (int i = 0; i < video.alphaMode.getNumItems(); ++i)
        texts.add (video.alphaMode.getItemText (i));
    for (const auto& text : texts)
        for (const auto* foreign : { "GPU", "TouchDesigner", "Resolume", "Syphon", "OBS", "server" })
            EXPECT_FALSE (text.contains (foreign)) << text;
}

TEST_F (VideoPageFixture, WithoutLiveOutputItsSwitchSaysSoAndDoesNothing)
{
    offer ({ kProRes }, false);
    OptionsSpy spy (panel);
    // The row keeps its place even when the switch is disabled, so the status text has something
    // to explain.
    ASSERT_FALSE (toggleRowOf (panel, video.liveOutput).isEmpty());
    EXPECT_EQ (video.liveStatus.getText(), "Not available in this build.");
    EXPECT_TRUE (isPlaced (panel, video.liveStatus));
    EXPECT_FALSE (video.liveOutput.isEnabled());

    flipRow (panel, video.liveOutput);
    video.liveOutput.onChange (true); // even a click that reached the switch
    EXPECT_FALSE (video.liveOutput.on);
    EXPECT_TRUE (spy.calls.empty());
    EXPECT_FALSE (isPlaced (panel, video.alphaMode));

    // A pushed state is refused as well: neither the switch nor the status text follows it while
    // live output is not offered.
    video.setLiveOutput (true, 1, "Publishing as Tonarium");
    EXPECT_FALSE (video.liveOutput.on);
    EXPECT_EQ (video.liveStatus.getText(), "Not available in this build.");
}

TEST_F (VideoPageFixture, PublishingShowsTheAlphaRowsWhereLiveOutputIsOffered)
{
    offer ({}, true);
    OptionsSpy spy (panel);
    EXPECT_FALSE (isPlaced (panel, video.alphaMode));
    // The click sends the call and lays the page out before it returns, so the alpha rows can be
    // looked for at once.
    flipRow (panel, video.liveOutput);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onLiveOutputEnabled(true)" }));
    EXPECT_TRUE (isPlaced (panel, video.alphaMode));
    EXPECT_TRUE (isPlaced (panel, video.liveDescription));
}

TEST_F (VideoPageFixture, WithNothingToCaptureThePageHoldsOneCallout)
{
    // With the first flag false there are no cards at all, and even the video button is left out.
    panel.video().setOffer ({ false, false, {}, "Syphon" });
    EXPECT_TRUE (panel.pageLayout().chromes.empty());
    ASSERT_EQ (panel.pageLayout().decorations.size(), 1u);
    EXPECT_EQ (panel.pageLayout().decorations[0].kind, Decoration::callout);
    EXPECT_FALSE (isPlaced (panel, panel.controls().videoButton));
}

TEST_F (VideoPageFixture, TheAlphaRowsComeAndGoKeepingTheScrollPosition)
{
    offer ({ kProRes });
    panel.setSize (1000, 420); // short enough to scroll
    panel.scroller().setViewPosition (0, 120);
    // Taken from the viewport, which may have limited the 120 asked for; above 0 it gives the
    // layout below a position it could lose.
    const int scrolled = panel.scroller().getViewPositionY();
    ASSERT_GT (scrolled, 0);
    flipRow (panel, video.alpha);
    EXPECT_TRUE (isPlaced (panel, video.alphaNote));
    EXPECT_EQ (panel.scroller().getViewPositionY(), scrolled);
}

TEST_F (VideoPageFixture, ThePipeWireCardNamesItsProtocolAndShowsTheStatusItIsGiven)
{
    panel.setCanvasTransparent (false, true); // the standalone window, which owns what it publishes
    panel.video().setOffer ({ true, true, { kProRes }, "PipeWire" });
    const juce::String status = "Publishing as \"Tonarium\" + \"Tonarium Premultiplied\" - connected.";
    // Mode 2 is the third entry, which publishes both streams, as the status text says.
    video.setLiveOutput (true, 2, status);
    EXPECT_EQ (video.liveOutput.getTitle(), "Publish to PipeWire");
    EXPECT_EQ (video.liveStatus.getText(), status);
    ASSERT_TRUE (isPlaced (panel, video.liveStatus));
    EXPECT_TRUE (video.liveDescription.getText().contains ("add a PipeWire video source")) << video.liveDescription.getText();
    EXPECT_TRUE (video.liveDescription.getText().contains ("pw-link Tonarium <")) << "where no session manager links it";
    EXPECT_FALSE (video.liveDescription.getText().contains ("OBS"));
    EXPECT_EQ (video.credits.getText(), "Live output is built on PipeWire; its licence is in THIRD-PARTY-NOTICES.txt.");

    // The stream the consumer is told to pick is one that is published.
    struct Case
    {
        int id;
        const char* pick;
        const char* link;
    };
    // The closing full stop in the first pick keeps it from matching the third mode's text, which
    // goes on with "or". The name with a space needs quotes in the shell command, and where both
    // streams are published the command links the plain one.
    for (const auto& c : { Case { 1, "pick \"Tonarium\".", "pw-link Tonarium <" },
                           Case { 2, "pick \"Tonarium Premultiplied\".", "pw-link \"Tonarium Premultiplied\" <" },
                           Case { 3, "pick \"Tonarium\" or \"Tonarium Premultiplied\".", "pw-link Tonarium <" } })
    {
        choose (video.alphaMode, c.id);
        EXPECT_TRUE (video.liveDescription.getText().contains (c.pick)) << video.liveDescription.getText();
        EXPECT_TRUE (video.liveDescription.getText().contains (c.link)) << video.liveDescription.getText();
    }

    // Scrolls to 60 above the switch for the picture, with jmax keeping the position from going
    // below 0.
    panel.scroller().setViewPosition (0, juce::jmax (0, video.liveOutput.getY() - 60));
    EXPECT_TRUE (keepTestPicture (panel.createComponentSnapshot (panel.getLocalBounds()), "options/live-output-pipewire.png"));
}
