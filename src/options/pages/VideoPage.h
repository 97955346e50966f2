#pragma once

#include "look/IconTextButton.h"
#include "look/ToggleSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class OptionsPanel;

/** The Video & streaming page: recording the window to a movie file, with an estimate of the
    take's bitrate and size, and publishing the window live to other applications.

    Every value it shows comes from the main window's last push or the user's last change here;
    it never reads the recorder or the live output. Its controls are children of the panel's
    content, hidden unless its layout places them. [[ message_thread ]]
*/
class VideoPage
{
public:
    /** One transparent-video codec the platform offers; id 1 is the one with bitrate control. */
    struct AlphaCodec
    {
        int id = 0;
        juce::String name, note;
    };

    /** What the estimate line is computed from, as the controls hold it. */
    struct EstimateInput
    {
        int resolutionId = 1;   // 1 window native, 2 1080p, 3 720p
        int frameRateId = 1;    // 2: 30 fps, else 60
        int maxMegabytes = 1;   // the "Max size" id; 1 or less: no cap
        int targetSeconds = 60; // at least 1
        int recordTracks = 0;   // active audio record tracks
        bool transparency = false;
        bool noBitrateControl = false;
    };

    /** The live-output switch's title: the sharing framework's name where there is one. */
    juce::String liveOutputTitle() const;

    /** The estimate line under the size controls. */
    static juce::String estimateText (const EstimateInput& input);

    /** What the platform offers, pushed by the main window. */
    struct Offer
    {
        bool videoCapture = false; // the standalone application can record its window
        bool liveOutput = false;   // the window can be published live
        std::vector<AlphaCodec> alphaCodecs;
        juce::String protocolName = "Syphon";
    };

    /** The stored take settings, pushed by the main window. */
    struct Take
    {
        int resolution = 0; // 0 window native, 1 1080p, 2 720p
        int frameRate = 60;
        int format = 0; // 0 .mov, 1 .mp4
        bool alpha = false;
        int alphaCodecId = 0;
        int maxMegabytes = 0; // 0: no cap
        int targetSeconds = 60;
        juce::File folder;
    };

    VideoPage (OptionsPanel& owner, juce::Component& content);

    void setOffer (const Offer& offer);
    void setTake (const Take& take);
    /** The live output switch, its alpha mode (0 straight, 1 premultiplied, 2 both) and the
        status line the main window writes. */
    void setLiveOutput (bool enabled, int alphaMode, const juce::String& status);

    /** Lays the page out, consuming the area from its top. */
    void layout (juce::Rectangle<int>& area);
    /** Recomputes enabling, dimming, the format text, the alpha note and the estimate; lays the
        page out again when the transparency state changed. */
    void refreshRows();
    /** Writes the hint under the live output's alpha mode for the selected mode. */
    void refreshLiveOutputAlphaHint();
    /** How to reach the streams the chosen alpha mode publishes from a consumer. */
    juce::String consumerHint() const;
    void applyThemeColours();

    bool transparency() const noexcept { return videoAlpha && ! alphaCodecs.empty(); }
    const Offer& offer() const noexcept { return offered; }

    juce::ComboBox resolution, frameRate, format, alphaCodec, maxSize, targetLength, alphaMode;
    juce::Label resolutionLabel, frameRateLabel, formatLabel, alphaCodecLabel, maxSizeLabel, targetLengthLabel, saveToLabel, alphaModeLabel;
    juce::Label alphaNote, estimate, folderPath, windowNote, alphaHint, liveStatus, liveDescription, credits;
    ToggleSwitch alpha, liveOutput;
    IconTextButton changeFolder { juce::String::fromUTF8 ("Change\xe2\x80\xa6") }, revealFolder { "Reveal" };

private:
    void buildControls();
    const AlphaCodec* selectedCodec() const;
    int textBlockHeight (const juce::String& text, int innerWidth) const;

    OptionsPanel& panel;
    Offer offered;
    std::vector<AlphaCodec>& alphaCodecs = offered.alphaCodecs;
    bool videoAlpha = false;
    int videoFormat = 0;
    bool alphaRowsShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoPage)
};
