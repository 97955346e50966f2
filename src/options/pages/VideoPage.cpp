/*
 * Builds and runs the controls for recording the window to a movie and publishing it live.
 * Settings come in through setOffer, setTake and setLiveOutput, which fill the controls without
 * notifying; a user's change runs an onChange handler, which updates the page and then calls the
 * matching callback on the panel. refreshRows derives dimming, notes and the estimate from the
 * controls, and asks the panel for a reflow when the alpha rows must appear or go. setOffer has to
 * come before setTake, because it refills the codec list and resets its selection.
 */
#include "options/pages/VideoPage.h"

#include "options/OptionsLayout.h"
#include "options/OptionsPanel.h"

namespace
{
const juce::String kMidDot = juce::String::fromUTF8 (" \xc2\xb7 ");
const juce::String kEmDash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
const juce::String kRoughly = juce::String::fromUTF8 ("\xe2\x89\x88");

// estimateText also prints this rate as 128 kbps a track, written out there as its own number, so
// the two have to change together.
constexpr juce::int64 kAudioTrackBps = 128000;
// The rate shown is held between these. The unit choice in estimateText relies on the floor lying
// below 1 Mbps and the ceiling above 10 Mbps.
constexpr juce::int64 kFloorBps = 200000, kCeilingBps = 40000000;
constexpr double kUsableShare = 0.92; // what the container and audio leave of the cap

// Bits per frame of the codec without bitrate control, by resolution id 1..3.
constexpr double kUncappedBitsPerFrame[] { 8833333.333333334, 4755206.025697829, 2504799.881849062 };

struct ComboItem
{
    int id;
    const char* text;
};
// The id is the cap in megabytes itself. "Off" is 1 because a ComboBox uses id 0 for no selection,
// so code reading this box treats 1 or less as no cap.
constexpr ComboItem kMaxSizes[] { { 1, "Off (unlimited)" }, { 10, "10 MB (Discord)" }, { 25, "25 MB" }, { 50, "50 MB" }, { 100, "100 MB" }, { 500, "500 MB" } };
// The id is the length in seconds, so it goes to the estimate and the callback unconverted.
constexpr ComboItem kTargetLengths[] { { 15, "15 seconds" }, { 30, "30 seconds" }, { 60, "1 minute" }, { 120, "2 minutes" }, { 300, "5 minutes" }, { 600, "10 minutes" } };

void addItems (juce::ComboBox& combo, const ComboItem* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        combo.addItem (items[i].text, items[i].id);
}

void videoRowLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
}

// Lets setTake test a stored value first, since selecting an id the list lacks would leave the box
// with nothing chosen.
bool comboHasItem (const juce::ComboBox& combo, int id)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemId (i) == id)
            return true;
    return false;
}
} // namespace

juce::String VideoPage::liveOutputTitle() const
{
    return offered.liveOutput ? "Publish to " + offered.protocolName : juce::String ("Publish live to other apps");
}

juce::String VideoPage::estimateText (const EstimateInput& in)
{
    if (in.noBitrateControl)
    {
        // The clamp keeps the table index valid for an id outside 1 to 3; an empty selection, id
        // 0, reads the window-native row.
        const int row = juce::jlimit (1, 3, in.resolutionId) - 1;
        // Native size at 60 fps gives 8833333.33 * 60 = 530 Mbps, which is 3975 MB a minute and
        // prints as 4.0 GB. 720p at 30 fps gives about 75 Mbps and 564 MB, below the 1000 MB where
        // the text changes to GB.
        const double bps = kUncappedBitsPerFrame[row] * (in.frameRateId == 2 ? 30.0 : 60.0);
        const double mbPerMinute = 60.0 * bps * 0.125 / 1000000.0;
        return "No size limit: this codec has no bitrate control. " + kRoughly + juce::String (juce::roundToInt (bps / 1000000.0)) + " Mbps, roughly "
               + (mbPerMinute >= 1000.0 ? juce::String (mbPerMinute / 1000.0, 1) + " GB" : juce::String (juce::roundToInt (mbPerMinute)) + " MB") + " per minute"
               + (in.resolutionId == 1 ? juce::String::fromUTF8 (" at this window size \xe2\x80\x94 pick 1080p, 30 fps, or the smaller codec if that is too much.") : juce::String ("."));
    }
    if (in.maxMegabytes <= 1)
        return juce::String::fromUTF8 ("No size limit \xe2\x80\x94 the encoder picks its own (high) bitrate.");

    // One track is charged for even when none is recorded, so the video rate is never worked out
    // as if the whole share were its own.
    const juce::int64 tracks = juce::jmax (in.recordTracks, 1);
    // The sum is kept in 64 bits: 500 MB leaves 460,000,000 usable bytes, and eight times that no
    // longer fits a 32-bit int.
    const auto usableBytes = (juce::int64) ((double) in.maxMegabytes * 1000000.0 * kUsableShare);
    // Bits available per second, less the audio. With 50 MB, 60 seconds and one track: 46,000,000
    // * 8 / 60 = 6,133,333, minus 128,000 leaves 6,005,333, shown as 6.0 Mbps. The result can be
    // negative: 10 MB over 600 seconds gives 122,666 - 128,000.
    const juce::int64 v = usableBytes * 8 / juce::jmax (in.targetSeconds, 1) - tracks * kAudioTrackBps;
    // Both values are needed below: r is the number shown, while the unclamped v picks the unit
    // and tells whether the cap is too tight. For 500 MB over 15 seconds v is about 245 Mbps and r
    // stops at 40.
    const juce::int64 r = juce::jlimit (kFloorBps, kCeilingBps, v);

    juce::String text = kRoughly;
    if (v < 1000000)
        text << juce::String (r / 1000) << " kbps";
    else if (v < 10000000)
        text << juce::String ((double) r / 1000000.0, 1) << " Mbps";
    else
        text << juce::String (r / 1000000) << " Mbps";
    text << " video";
    if (in.recordTracks > 1)
        text << kMidDot << juce::String (tracks) << " audio tracks (" << juce::String (tracks * 128) << " kbps)";
    text << kMidDot << "recording stops at " << juce::String (in.maxMegabytes) << " MB";
    // Tested on v, since r has already been raised to the floor and could not show the shortfall.
    if (v < kFloorBps)
        text << kEmDash << "too tight for this length; the take will stop at the cap";
    if (in.transparency)
        text << kEmDash << "under-counts: the rate covers the base layer only, not the alpha layer";
    return text;
}

//==============================================================================
VideoPage::VideoPage (OptionsPanel& owner, juce::Component& content)
    : panel (owner)
{
    // The panel reference has to be bound by now, because buildControls ends up asking it whether
    // transparency can be rendered.
    buildControls();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &resolution, &frameRate, &format, &alphaCodec, &maxSize, &targetLength, &alphaMode, &resolutionLabel, &frameRateLabel, &formatLabel, &alphaCodecLabel, &maxSizeLabel, &targetLengthLabel, &saveToLabel, &alphaModeLabel, &alphaNote, &estimate, &folderPath, &windowNote, &alphaHint, &liveStatus, &liveDescription, &credits, &alpha, &liveOutput, &changeFolder, &revealFolder })
        content.addChildComponent (c);
}

// Fills the lists, gives the controls their starting values and installs the handlers. The
// live-output texts start in the unavailable state, matching a default Offer, until setOffer
// replaces it.
void VideoPage::buildControls()
{
    // addItemList numbers its items upwards from 1, so in these lists an id is the stored value
    // plus one. The handlers subtract that one and the setters add it back.
    resolution.addItemList ({ "Window native", "1080p", "720p" }, 1);
    frameRate.addItemList ({ "60 fps", "30 fps" }, 1);
    format.addItemList ({ ".mov (H.264)", ".mp4 (H.264)" }, 1);
    addItems (maxSize, kMaxSizes, std::size (kMaxSizes));
    addItems (targetLength, kTargetLengths, std::size (kTargetLengths));
    alphaMode.addItemList ({ "Straight (most consumers)", "Premultiplied (as painted)", "Both (two streams)" }, 1);
    resolution.setSelectedId (1, juce::dontSendNotification);
    frameRate.setSelectedId (1, juce::dontSendNotification);
    format.setSelectedId (1, juce::dontSendNotification);
    maxSize.setSelectedId (1, juce::dontSendNotification);
    targetLength.setSelectedId (60, juce::dontSendNotification);
    alphaMode.setSelectedId (1, juce::dontSendNotification);

    videoRowLabel (resolutionLabel, "Resolution");
    videoRowLabel (frameRateLabel, "Frame rate");
    videoRowLabel (formatLabel, "Format");
    videoRowLabel (alphaCodecLabel, "Alpha codec");
    videoRowLabel (maxSizeLabel, "Max size");
    videoRowLabel (targetLengthLabel, "Target length");
    videoRowLabel (saveToLabel, "Save to");
    videoRowLabel (alphaModeLabel, "Alpha");
    for (auto* label : { &alphaNote, &estimate, &windowNote, &alphaHint, &liveStatus, &liveDescription, &credits })
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setBorderSize ({});
        label->setMinimumHorizontalScale (1.0f); // wraps rather than squeezes
    }
    folderPath.setJustificationType (juce::Justification::centredLeft);
    windowNote.setText (juce::String::fromUTF8 ("Records this window \xc2\xb7 audio is your Tonarium mix"), juce::dontSendNotification);
    credits.setText ("Live output is built on the platform's sharing framework; its licence is in THIRD-PARTY-NOTICES.txt.", juce::dontSendNotification);
    liveStatus.setText ("Not available in this build.", juce::dontSendNotification);
    liveOutput.setTitle (liveOutputTitle());
    OptionsLayout::dimUnless (liveOutput, false);
    refreshLiveOutputAlphaHint();

    // Calls a panel callback if one is set. The handlers name the callback at the time of the
    // event, so one assigned or replaced after this page was built is still reached.
    auto send = [] (auto& callback, auto... args)
    {
        if (callback)
            callback (args...);
    };
    resolution.onChange = [this, send]
    {
        send (panel.onVideoResolution, resolution.getSelectedId() - 1);
        refreshRows();
    };
    frameRate.onChange = [this, send]
    {
        send (panel.onVideoFrameRate, frameRate.getSelectedId() == 2 ? 30 : 60);
        refreshRows();
    };
    format.onChange = [this, send]
    {
        // The choice is kept outside the box, because refreshRows forces the box to item 1 during
        // a transparent take and needs this value to restore it.
        videoFormat = format.getSelectedId() - 1;
        send (panel.onVideoFormat, videoFormat);
    };
    alpha.onChange = [this, send] (bool on)
    {
        // Set before refreshRows, which reads it through transparency() and reflows the page when
        // the answer has changed.
        videoAlpha = on;
        refreshRows();
        send (panel.onVideoAlpha, on);
    };
    alphaCodec.onChange = [this, send]
    {
        const int id = alphaCodec.getSelectedId();
        // An empty selection has id 0, which would index before the start of the list, so it is
        // dropped without telling the panel.
        if (id < 1 || id > (int) alphaCodecs.size())
            return;
        refreshRows();
        send (panel.onVideoAlphaCodec, alphaCodecs[(size_t) (id - 1)].id);
    };
    maxSize.onChange = [this, send]
    {
        refreshRows();
        const int id = maxSize.getSelectedId();
        // Turns the "Off" id 1 into 0, the form Take uses for no cap; other ids are already
        // megabytes, so 25 is sent as 25.
        send (panel.onVideoMaxSize, id < 2 ? 0 : id);
    };
    targetLength.onChange = [this, send]
    {
        refreshRows();
        send (panel.onVideoTargetLength, targetLength.getSelectedId());
    };
    changeFolder.onClick = [this, send]
    { send (panel.onChooseVideoFolder); };
    revealFolder.onClick = [this, send]
    { send (panel.onRevealVideoFolder); };

    liveOutput.onChange = [this, send] (bool on)
    {
        if (! offered.liveOutput) // nothing to publish to: the switch stays off and says so
        {
            liveOutput.on = false;
            liveOutput.repaint();
            return;
        }
        // layout places the alpha mode, hint and status rows according to this switch, so flipping
        // it changes the page's height.
        panel.reflowKeepingScroll();
        send (panel.onLiveOutputEnabled, on);
    };
    alphaMode.onChange = [this, send]
    {
        const int id = alphaMode.getSelectedId();
        refreshLiveOutputAlphaHint();
        // Ids 1 to 3 become modes 0 to 2, the numbering setLiveOutput takes. An empty selection is
        // sent as 0, straight alpha.
        send (panel.onLiveOutputAlphaMode, id <= 0 ? 0 : juce::jmin (id, 3) - 1);
    };
}

//==============================================================================
void VideoPage::setOffer (const Offer& offer)
{
    // alphaCodecs is a reference to the vector inside offered, so this assignment also replaces
    // the list that the rest of the page reads.
    offered = offer;
    alphaCodec.clear (juce::dontSendNotification);
    // Item ids are list positions plus one, not the codecs' own ids; selectedCodec and the
    // onChange handler convert back.
    for (size_t i = 0; i < alphaCodecs.size(); ++i)
        alphaCodec.addItem (alphaCodecs[i].name, (int) i + 1);
    alphaCodec.setSelectedId (alphaCodecs.empty() ? 0 : 1, juce::dontSendNotification); // until the stored one is pushed
    liveOutput.setTitle (liveOutputTitle());
    credits.setText ("Live output is built on " + (offered.protocolName.isNotEmpty() ? offered.protocolName : juce::String ("the platform's sharing framework"))
                         + "; its licence is in THIRD-PARTY-NOTICES.txt.",
                     juce::dontSendNotification);
    // Only the unavailable case writes the status here; otherwise that text belongs to
    // setLiveOutput.
    if (! offered.liveOutput)
    {
        liveOutput.on = false;
        liveStatus.setText ("Not available in this build.", juce::dontSendNotification);
    }
    OptionsLayout::dimUnless (liveOutput, offered.liveOutput);
    refreshLiveOutputAlphaHint();
    // The offer decides which cards and rows exist, so the page is laid out again even when
    // transparency() stays the same and refreshRows would not ask for it.
    panel.reflowKeepingScroll();
    refreshRows();
}

// Shows a stored take. No selection here sends a notification, so pushing settings in does not
// echo them back through the panel's callbacks. Values the lists do not hold fall back to a listed
// one.
void VideoPage::setTake (const Take& take)
{
    // The clamp comes before the shift from stored value to id: 2 selects item 3, and an
    // out-of-range 7 also selects item 3.
    resolution.setSelectedId (juce::jlimit (0, 2, take.resolution) + 1, juce::dontSendNotification);
    frameRate.setSelectedId (take.frameRate == 30 ? 2 : 1, juce::dontSendNotification);
    videoFormat = take.format == 1 ? 1 : 0;
    // The value is held twice: videoAlpha drives the page's logic and alpha.on is what the switch
    // shows, so both are written.
    videoAlpha = take.alpha;
    alpha.on = take.alpha;
    // Starts at the first codec, which stays chosen when the stored id is not offered. With ids 1
    // and 7 on offer, a stored 7 selects item 2 and a stored 9 selects item 1.
    int codecItem = 1;
    for (size_t i = 0; i < alphaCodecs.size(); ++i)
        if (alphaCodecs[i].id == take.alphaCodecId)
            codecItem = (int) i + 1;
    alphaCodec.setSelectedId (alphaCodecs.empty() ? 0 : codecItem, juce::dontSendNotification);
    // A stored 0 is not in the list and selects 1, "Off"; 100 selects itself; an unlisted 75 also
    // becomes "Off".
    maxSize.setSelectedId (comboHasItem (maxSize, take.maxMegabytes) && take.maxMegabytes > 1 ? take.maxMegabytes : 1, juce::dontSendNotification);
    targetLength.setSelectedId (comboHasItem (targetLength, take.targetSeconds) ? take.targetSeconds : 60, juce::dontSendNotification);
    folderPath.setText (take.folder.getFullPathName(), juce::dontSendNotification);
    refreshRows();
}

void VideoPage::setLiveOutput (bool enabled, int mode, const juce::String& status)
{
    // A stored "on" is shown as off while live output is not offered, in line with the switch's
    // own handler.
    liveOutput.on = enabled && offered.liveOutput;
    alphaMode.setSelectedId (juce::jlimit (0, 2, mode) + 1, juce::dontSendNotification);
    liveStatus.setText (offered.liveOutput ? status : juce::String ("Not available in this build."), juce::dontSendNotification);
    refreshLiveOutputAlphaHint();
    // Both the switch and the length of the texts affect the layout, so it is redone after they
    // are set.
    panel.reflowKeepingScroll();
}

//==============================================================================
const VideoPage::AlphaCodec* VideoPage::selectedCodec() const
{
    // With nothing selected the id is 0 and the row -1, which gives nullptr. The pointer is into
    // the offer's vector, so it must not be kept across setOffer.
    const int row = alphaCodec.getSelectedId() - 1;
    return row >= 0 && row < (int) alphaCodecs.size() ? &alphaCodecs[(size_t) row] : nullptr;
}

// Safe to repeat, since it derives everything from the present state and selects without
// notifying. It does not watch its inputs: a change to the panel's recordTracks or backdrop switch
// shows at the next call.
void VideoPage::refreshRows()
{
    const auto& theme = LookContext::of (panel).theme();
    const bool transparent = transparency();
    const auto* codec = selectedCodec();
    // With no valid codec row the take is the plain one, which has bitrate control.
    const bool noBitrateControl = transparent && codec != nullptr && codec->id != 1;
    const int maxMegabytes = maxSize.getSelectedId();

    // Item 1 is renamed before it is selected, because the box goes on showing the old text until
    // the selection is set again.
    format.changeItemText (1, transparent ? ".mov (alpha)" : ".mov (H.264)");
    // A transparent take shows item 1 whatever the stored format. videoFormat is left alone, so
    // .mp4 comes back when transparency is turned off.
    format.setSelectedId (transparent || videoFormat != 1 ? 1 : 2, juce::dontSendNotification);
    OptionsLayout::dimUnless (format, ! transparent);
    OptionsLayout::dimUnless (formatLabel, ! transparent);
    OptionsLayout::dimUnless (maxSize, ! noBitrateControl);
    OptionsLayout::dimUnless (maxSizeLabel, ! noBitrateControl);
    // A target length matters only for spreading a size cap over time, so it dims both without a
    // cap and with a codec that cannot follow one.
    OptionsLayout::dimUnless (targetLength, ! noBitrateControl && maxMegabytes > 1);
    OptionsLayout::dimUnless (targetLengthLabel, ! noBitrateControl && maxMegabytes > 1);

    // Without transparency the old note can stay as it is, because layout does not place it then.
    if (transparent)
    {
        const juce::String lead = codec != nullptr && codec->note.isNotEmpty() ? codec->note + " " : juce::String();
        auto colour = theme.danger;
        juce::String warning = juce::String::fromUTF8 ("Needs Theme \xe2\x86\x92 Backdrop \xe2\x86\x92 Transparent background, or the alpha channel comes out fully opaque.");
        // The window's own limit is tested first, since no backdrop setting can overcome it. With
        // the backdrop already transparent, only the edit-mode advice remains, in the faint colour
        // instead of the danger one.
        if (! panel.canRenderTransparency())
        {
            warning = "This window can't render a transparent background here, so the alpha channel will come out fully opaque.";
        }
        else if (panel.controls().transparent.on)
        {
            warning = "Leave edit mode before recording: the canvas is always opaque while editing. Chrome is still captured, so use focus mode for a clean take.";
            colour = theme.textFaint;
        }
        alphaNote.setText (lead + warning, juce::dontSendNotification);
        alphaNote.setColour (juce::Label::textColourId, juce::Colour (colour));
    }

    estimate.setText (estimateText ({ resolution.getSelectedId(), frameRate.getSelectedId(), maxMegabytes, juce::jmax (targetLength.getSelectedId(), 1), panel.recordTracks.size(), transparent, noBitrateControl }),
                      juce::dontSendNotification);

    // Reflows only when the rows appear or go, not on every refresh. The flag is updated first, so
    // a refresh reached from within the reflow would not start another.
    if (transparent != alphaRowsShown)
    {
        alphaRowsShown = transparent;
        panel.reflowKeepingScroll();
    }
}

void VideoPage::refreshLiveOutputAlphaHint()
{
    // consumerHint spells out the same two names, so a renamed stream has to be changed in both
    // places.
    const juce::String straight = "\"Tonarium\"", premultiplied = "\"Tonarium Premultiplied\"";
    const int id = alphaMode.getSelectedId();
    juce::String text;
    if (id == 3)
        text = "Publishes " + straight + " AND " + premultiplied + " from one picture -- pick the matching one in each consumer. Each stream copies every frame it sends.";
    else if (id == 2)
        text = "Publishes " + premultiplied + ", the pixels as painted. For a consumer that blends premultiplied alpha; one expecting straight alpha shows glow as a dark shadow.";
    else
        text = "Publishes " + straight + " with straight alpha, what most consumers expect. One that blends premultiplied alpha shows glow as a hot halo: pick Premultiplied for it.";
    alphaHint.setText (text, juce::dontSendNotification);
    // Where transparency cannot be rendered the description does not depend on the mode, and
    // layout writes that text instead.
    if (panel.canRenderTransparency())
        liveDescription.setText (consumerHint(), juce::dontSendNotification);
}

juce::String VideoPage::consumerHint() const
{
    // The streams the chosen mode publishes, as a consumer lists them and pw-link names them.
    const int id = alphaMode.getSelectedId();
    const auto pick = id == 2 ? juce::String ("\"Tonarium Premultiplied\"") : id == 3 ? juce::String ("\"Tonarium\" or \"Tonarium Premultiplied\"")
                                                                                      : juce::String ("\"Tonarium\"");
    // The longer name contains a space and is quoted so that a shell passes it to pw-link as one
    // argument. With both streams published, the command names the straight one as its example.
    const auto node = id == 2 ? juce::String ("\"Tonarium Premultiplied\"") : juce::String ("Tonarium");
    return "In the consumer, add a " + offered.protocolName + " video source and pick " + pick
           + ". Where no session manager (such as WirePlumber) links it for you, link it yourself: pw-link " + node + " <the consumer's node>.";
}

// Applies the look's fonts and colours. The fonts here must match those that layout and
// textBlockHeight measure with, or the wrapped text will not fit its block.
void VideoPage::applyThemeColours()
{
    const auto& look = LookContext::of (panel);
    const auto& theme = look.theme();
    for (auto* label : { &alphaNote, &estimate, &windowNote, &alphaHint, &liveStatus, &liveDescription, &credits })
        label->setFont (look.uiFont (11.0f, 400));
    folderPath.setFont (look.uiMonoFont (11.0f, 400));
    estimate.setColour (juce::Label::textColourId, juce::Colour (theme.textTertiary));
    windowNote.setColour (juce::Label::textColourId, juce::Colour (theme.textTertiary));
    folderPath.setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    for (auto* label : { &alphaNote, &alphaHint, &liveStatus, &liveDescription, &credits })
        label->setColour (juce::Label::textColourId, juce::Colour (theme.textFaint));
    // Has to come last: the loop above has just made alphaNote faint, and refreshRows puts back
    // the danger colour where the warning needs it.
    refreshRows();
}

//==============================================================================
int VideoPage::textBlockHeight (const juce::String& text, int inner) const
{
    if (text.isEmpty())
        return 0;
    // Measures 32 px narrower than the space given, but never below 80, so the height errs on the
    // roomy side. An inner width of 400 is measured at 368; 112 and 113 give 80 and 81.
    const int width = inner < 113 ? 80 : inner - 32;
    return OptionsLayout::wrappedTextHeight (LookContext::of (panel).uiFont (11.0f, 400), text, width) + 6;
}

void VideoPage::layout (juce::Rectangle<int>& area)
{
    auto& p = panel;
    auto& c = p.controls();
    // With neither feature on offer the callout takes the page's place and none of the controls
    // are put down.
    if (! offered.videoCapture && ! offered.liveOutput)
    {
        p.calloutBlock (area, "Window recording and live output are Standalone features -- in a plugin the host owns the window, so there is nothing here to capture.");
        return;
    }

    CardBuilder card (area, p.laidOut.chromes);
    if (offered.videoCapture)
    {
        card.begin ("Video");
        const auto top = card.row (OptionsLayout::kRowHeight);
        p.put (c.videoButton, { top.getX(), top.getCentreY() - 15, juce::jmin (140, top.getWidth()), 30 });
        p.put (c.videoStatusLabel, { top.getX() + 152, top.getCentreY() - 10, juce::jmax (0, top.getWidth() - 152), 20 });
        p.labelledRow (card, resolutionLabel, resolution, 96, 160);
        p.labelledRow (card, frameRateLabel, frameRate, 96, 120);
        p.labelledRow (card, formatLabel, format, 96, 160);
        // These rows follow the same two conditions as transparency(), which is why refreshRows
        // can use its change as the signal to reflow.
        if (! alphaCodecs.empty())
        {
            p.toggleRow (card, "Transparent video (alpha)", "Writes a real alpha channel so the take composites over other footage with no keying. Needs a transparent background.", alpha);
            if (videoAlpha)
            {
                p.labelledRow (card, alphaCodecLabel, alphaCodec, 96, 220);
                p.put (alphaNote, card.block (58));
            }
        }
        p.labelledRow (card, maxSizeLabel, maxSize, 96, 160);
        p.labelledRow (card, targetLengthLabel, targetLength, 96, 160);
        // The long no-bitrate-control line wraps rather than lose its advice.
        const int innerWidth = area.getWidth() - 2 * CardBuilder::kInset;
        p.put (estimate, card.block (juce::jmax (20, OptionsLayout::wrappedTextHeight (LookContext::of (p).uiFont (11.0f, 400), estimate.getText(), innerWidth))));

        const auto save = card.row (OptionsLayout::kRowHeight);
        const int y = save.getCentreY();
        // The row is filled from the right: two 90 px buttons 8 apart, with the path taking what
        // is left. In a row from 0 to 500, Change starts at 410, Reveal at 312, and the path runs
        // from 96 to 300.
        const juce::Rectangle<int> change { save.getRight() - 90, y - 15, 90, 30 };
        const juce::Rectangle<int> reveal { change.getX() - 8 - 90, y - 15, 90, 30 };
        p.put (saveToLabel, { save.getX(), y - 10, juce::jmin (96, save.getWidth()), 20 });
        p.put (changeFolder, change);
        p.put (revealFolder, reveal);
        p.put (folderPath, { save.getX() + 96, y - 10, juce::jmax (0, reveal.getX() - 12 - save.getX() - 96), 20 });
        p.put (windowNote, card.block (20));
        card.end();
    }

    card.begin ("Live output");
    // Without a sharing framework there is nothing to publish to, and advice about one would mislead.
    p.toggleRow (card, liveOutput.getTitle(), offered.liveOutput ? "Sends this window live to other apps as a " + offered.protocolName + " video source WITH its alpha channel, which a screen capture of the window loses." : juce::String ("Sends this window live to other apps."), liveOutput);
    const int inner = area.getWidth() - 2 * CardBuilder::kInset;
    // The mode and stream rows appear only while publishing is switched on, which keeps the card
    // short otherwise.
    if (offered.liveOutput && liveOutput.on)
    {
        p.labelledRow (card, alphaModeLabel, alphaMode, 60, 260);
        p.put (alphaHint, card.block (32));
        p.put (liveStatus, card.block (22));
        // The text is written here, just before its height is measured, so that the block fits the
        // wording chosen for this window.
        liveDescription.setText (p.canRenderTransparency()
                                     ? consumerHint()
                                     : "Sends this plugin's window live to other apps as a " + offered.protocolName + " source. In a plugin the feed is OPAQUE (transparency needs the standalone app), and it pauses while this window is closed.",
                                 juce::dontSendNotification);
        p.put (liveDescription, card.block (textBlockHeight (liveDescription.getText(), inner)));
    }
    else if (! offered.liveOutput)
    {
        p.put (liveStatus, card.block (22));
    }
    if (offered.liveOutput)
        p.put (credits, card.block (textBlockHeight (credits.getText(), inner)));
    card.end();
}
