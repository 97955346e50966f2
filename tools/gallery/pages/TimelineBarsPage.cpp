// The metronome and transport bars: three widths (every cell; Tap dropped; only tempo and run),
// the lamps on the downbeat and on the second beat, the tempo locked to the host with its badge,
// and the lit loop switch on a dark and on a light accent.

#include "GalleryPage.h"

#include "engine/audio/Metronome.h"
#include "engine/midifile/MidiFileTransport.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "widgets/timeline/MetronomeBar.h"
#include "widgets/timeline/TransportBar.h"

#include <array>

namespace
{
// Lays out metronome and transport bars in five captioned rows, each bar in a fixed state. The
// constructor makes these states without an audio device or a file: it advances the metronomes by
// hand over a scratch buffer and fills in the published file fields itself. The bars are members
// built on those same objects; resized takes most of their widths from their own computeMetrics,
// and paint writes the captions at the same row pitch. Two transport bars sit inside panels that
// supply an accent of their own.
constexpr int kBarsRowH = 44, kBarsRowGap = 30, kBarsPageW = 1100;
constexpr int kBarsBlock = 480;
constexpr double kBarsRate = 48000.0;

/** A host that plays at 98 BPM, so a metronome follows it. */
struct GalleryHost final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (98.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
        return info;
    }
};

/** A panel with an accent of its own, as a window with that accent gives its bars. */
class AccentPanel final : public juce::Component,
                          public LookContext::Provider
{
public:
    explicit AccentPanel (juce::uint32 accent)
        : accentColour (accent)
    {
    }

    // The mode is inferred from the parent's background: brightness above 0.5 means light, and a
    // panel without a parent counts as dark. The theme is rebuilt on every call, so a change of
    // the page's mode is picked up at the next one; that is why context is mutable.
    const LookContext& providedLookContext() const override
    {
        // The page's mode, with this panel's accent.
        const auto mode = getParentComponent() != nullptr && juce::Colour (LookContext::of (*getParentComponent()).theme().bgBase).getBrightness() > 0.5f
                              ? Theme::Mode::light
                              : Theme::Mode::dark;
        context.setTheme (Theme::make (mode, AccentPaint { accentColour, {} }));
        return context;
    }

private:
    juce::uint32 accentColour;
    mutable LookContext context;
};

class TimelineBars final : public juce::Component
{
public:
    TimelineBars()
    {
        for (auto* m : { &downbeat, &secondBeat, &hosted })
        {
            m->prepare (kBarsRate);
            m->controls().running = true;
            m->controls().resetRequest = true;
        }
        secondBeat.controls().numerator = 7;
        secondBeat.controls().denominator = 8;
        juce::AudioBuffer<float> clicks (2, kBarsBlock);
        // One block is 480 / 48000 = 10 ms, which leaves this metronome on its first beat. The
        // clicks buffer is only somewhere to write and is not played.
        downbeat.advance (clicks, kBarsBlock, nullptr, {});
        for (int i = 0; i < 30; ++i) // 0.3 s at 120 BPM in eighths: into the second beat
            secondBeat.advance (clicks, kBarsBlock, nullptr, {});
        GalleryHost host;
        // The host is passed for this one call and is gone when the constructor ends.
        hosted.advance (clicks, kBarsBlock, &host, {});

        // stoppedShown is left untouched, and so serves the bar with no file.
        shown.loaded = true;
        shown.lengthSeconds = 215.0;
        shown.displayPosition = 75.4;
        playingLoop.playing = true;
        playingLoop.loop = true;
        darkShown.loaded = true;
        darkShown.lengthSeconds = 95.0;
        darkShown.displayPosition = 3.0;
        darkLoop.loop = true;

        for (auto* bar : metronomeBars())
            addAndMakeVisible (bar);
        for (auto* panel : { &lightAccent, &darkAccent })
            addAndMakeVisible (panel);
        lightAccent.addAndMakeVisible (lightTransport);
        darkAccent.addAndMakeVisible (darkTransport);
        addAndMakeVisible (stoppedTransport);
        // Set before the page is laid out, because resized asks the bars for their metrics.
        lightTransport.fixedFontSize = darkTransport.fixedFontSize = 14.5f;
        statusSized.fixedFontSize = 14.5f;
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        const char* captions[] {
            "Every cell at its natural width: downbeat lit (left lamp)",
            "Tap dropped: 7/8, the second beat lit (right lamp)",
            "Tempo and run only; beside it the tempo locked to the host (HOST, dimmed)",
            "As the status bar sizes it, 14.5 pt; transport on a light accent: dark loop label",
            "Transport on a dark accent (white loop label); beside it a bar with no file: dim",
        };
        for (int i = 0; i < 5; ++i)
            g.drawText (captions[i], kMargin, kMargin + i * (kBarsRowH + kBarsRowGap), kBarsPageW, kLabelH, juce::Justification::centredLeft);
    }

    void resized() override
    {
        // Same pitch as the captions in paint, moved down by the caption's height: at 44 + 30 a
        // row, row 2 begins 148 px below row 0.
        const auto rowY = [] (int i)
        { return kMargin + kLabelH + i * (kBarsRowH + kBarsRowGap); };
        full.setBounds (kMargin, rowY (0), full.computeMetrics (kBarsRowH).naturalWidth() + 40, kBarsRowH);
        // Being 20 px short of its natural width makes the bar give up a cell, while the row above
        // has 40 px to spare.
        withoutTap.setBounds (kMargin, rowY (1), withoutTap.computeMetrics (kBarsRowH).naturalWidth() - 20, kBarsRowH);
        tempoAndRun.setBounds (kMargin, rowY (2), 200, kBarsRowH);
        locked.setBounds (kMargin + 300, rowY (2), locked.computeMetrics (kBarsRowH).naturalWidth(), kBarsRowH);
        statusSized.setBounds (kMargin, rowY (3), statusSized.computeMetrics (34).naturalWidth(), 34);

        // Reads the width just set, so statusSized must be placed first.
        const int transportX = kMargin + statusSized.getWidth() + 30;
        lightAccent.setBounds (transportX, rowY (3), 360, 34);
        // These bounds are relative to the panel, hence the origin at 0, 0.
        lightTransport.setBounds (0, 0, lightTransport.computeMetrics (30).naturalWidth(), 30);
        darkAccent.setBounds (kMargin, rowY (4), 360, 34);
        darkTransport.setBounds (0, 0, darkTransport.computeMetrics (30).naturalWidth(), 30);
        stoppedTransport.setBounds (kMargin + 400, rowY (4), 180, 30);
    }

    static int height() { return 2 * kMargin + 5 * (kBarsRowH + kBarsRowGap); }

private:
    std::array<MetronomeBar*, 5> metronomeBars() { return { &full, &withoutTap, &tempoAndRun, &locked, &statusSized }; }

    Metronome downbeat, secondBeat, hosted;
    // Members are built in the order they are declared, so the metronomes must stay above the bars
    // that take them; the same holds for the transports below.
    MetronomeBar full { downbeat }, withoutTap { secondBeat }, tempoAndRun { downbeat }, locked { hosted }, statusSized { secondBeat };

    MidiFilePublished shown, darkShown, stoppedShown;
    MidiFileTransport playingLoop { shown }, darkLoop { darkShown }, stoppedFile { stoppedShown };
    AccentPanel lightAccent { 0xFFFFE066 }, darkAccent { 0xFF3A4BD0 };
    // The lambda hands back the same transport the bar is built on, so its saved controls and its
    // live ones are one object here.
    TransportBar lightTransport { playingLoop, playingLoop, [this]() -> MidiFileSavedControls&
                                  { return playingLoop; } };
    TransportBar darkTransport { darkLoop, darkLoop, [this]() -> MidiFileSavedControls&
                                 { return darkLoop; } };
    TransportBar stoppedTransport { stoppedFile, stoppedFile, [this]() -> MidiFileSavedControls&
                                    { return stoppedFile; } };
};
} // namespace

GalleryPage timelineBarsPage()
{
    return { "timeline-bars", kBarsPageW, TimelineBars::height(), []
             { return std::make_unique<TimelineBars>(); } };
}
