/*
 * Shows and controls MIDI file playback in one row: a play/pause button, a time readout and a loop
 * switch, all painted and hit-tested as rectangles of a single component. resized() derives the
 * rectangles from computeMetrics(), and painting, tooltips and clicks then share them; an empty
 * one is neither drawn nor hit. Playback state is only read here, while a click goes out as a
 * request or as an edit of the saved controls. A timer compares the displayed values with the last
 * ones seen and repaints when they differ, which is how changes made elsewhere appear.
 */
#include "widgets/timeline/TransportBar.h"

#include "engine/midifile/MidiFileTransport.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"

#include <cmath>

namespace
{
constexpr float kButtonCorner = 4.0f;
constexpr int kLoopMaxHeight = 24;
constexpr juce::uint32 kDarkLabel = 0xFF16161A;
constexpr float kLightAccentBrightness = 0.72f;
const juce::String kLoopLabel (juce::CharPointer_UTF8 ("\xe2\x86\xba LOOP"));

int transportRound (double v)
{
    return (int) std::lround (v);
}

// Rounds up, so a box of this width is not a fraction of a pixel too narrow for its text.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

void paintFaceplate (juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme)
{
    g.setColour (juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (r, kButtonCorner);
    g.setColour (juce::Colour (theme.faceplateBorder));
    // The half-pixel inset keeps the one-pixel stroke, which is centred on its path, inside `r`.
    g.drawRoundedRectangle (r.reduced (0.5f), kButtonCorner, 1.0f);
}
} // namespace

int TransportBar::Metrics::naturalWidth() const noexcept
{
    // The narrowest width at which resized() still places the loop switch; its test is this same
    // sum with the padding, button and first gap already taken off.
    return 2 * pad + buttonWidth + gap + timeWidth + gap + loopWidth;
}

TransportBar::TransportBar (const MidiFileTransport& s, MidiFileRequests& r, std::function<MidiFileSavedControls&()> edit)
    : state (s)
    , requests (r)
    , editSaved (std::move (edit))
{
    // What the first paint shows: the timer repaints only what changes after it.
    shown = snapshot();
    startTimerHz (kTimerHz);
}

TransportBar::~TransportBar()
{
    // Ends the callbacks before the members they read are destroyed.
    stopTimer();
}

juce::String TransportBar::mmss (double seconds)
{
    // Negative, infinite and NaN times become 0:00. Fractions are cut, not rounded, and minutes
    // run on past the hour: 125.7 gives 2:05 and 3600 gives 60:00.
    const auto whole = std::isfinite (seconds) && seconds > 0.0 ? (juce::int64) seconds : (juce::int64) 0;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

juce::Colour TransportBar::loopLabelColour (juce::Colour accent)
{
    const float r = accent.getFloatRed(), g = accent.getFloatGreen(), b = accent.getFloatBlue();
    // Perceived brightness with weights that add up to 1, so white gives 1. Pure green comes to
    // about 0.83 and gets the dark label; pure red comes to about 0.49 and gets white.
    const float brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > kLightAccentBrightness ? juce::Colour (kDarkLabel) : juce::Colours::white;
}

//==============================================================================
TransportBar::Metrics TransportBar::computeMetrics (int h) const
{
    Metrics m;
    // At a height of 40 the padding is 5, the inner height 30, the font size 13.8, the gap 6, the
    // loop padding 8 and the button 30 wide. The font size has to be set before the loop padding
    // and the two text widths, which are worked out from it.
    m.pad = juce::jlimit (2, 10, transportRound (0.12 * h));
    const int inner = juce::jmax (h - 2 * m.pad, 8);
    m.fontSize = fixedFontSize > 0.0f ? fixedFontSize : juce::jlimit (11.0f, 22.0f, 0.46f * (float) inner);
    m.gap = juce::jlimit (4, 12, transportRound (0.16 * h));
    m.loopPad = juce::jlimit (5, 14, transportRound (0.6 * m.fontSize));
    m.buttonWidth = juce::jlimit (22, 40, h - 2 * m.pad);
    m.timeWidth = ceilWidth (timeFont (m), "88:88 / 88:88") + 10;
    // Only the word is measured; the sign drawn before it has to fit in the padding and the 14
    // extra pixels.
    m.loopWidth = ceilWidth (loopFont (m), "LOOP") + 2 * m.loopPad + 14;
    return m;
}

juce::Font TransportBar::timeFont (const Metrics& m) const
{
    return HarmoFonts::mono (LookContext::of (*this).values().interfaceFamily, m.fontSize, 600);
}

juce::Font TransportBar::loopFont (const Metrics& m) const
{
    return HarmoFonts::sans (LookContext::of (*this).values().interfaceFamily, 0.85f * m.fontSize, 500);
}

void TransportBar::resized()
{
    // Cleared first, so a bar without room leaves no old rectangle to be painted or clicked.
    playRect = timeRect = loopRect = {};
    const auto m = computeMetrics (getHeight());
    const int availW = getWidth() - 2 * m.pad;
    if (availW <= 0 || getHeight() <= 0)
        return;

    const int bw = juce::jmin (m.buttonWidth, availW);
    const int bh = juce::jmin (m.buttonWidth, getHeight());
    // The button keeps its full width even when the room is narrower; the halved difference then
    // centres it over that room, so it overhangs evenly.
    playRect = { m.pad + (bw - m.buttonWidth) / 2, (getHeight() - bh) / 2, m.buttonWidth, bh };
    int x = m.pad + bw;
    int remaining = availW - bw;
    const int g = juce::jmin (remaining, m.gap);
    x += g;
    remaining -= g;

    // The loop switch goes first when the row is short; the time then takes what is left.
    if (remaining >= m.timeWidth + m.gap + m.loopWidth)
    {
        const int lw = juce::jmin (remaining, m.loopWidth);
        const int lh = juce::jmin (getHeight(), kLoopMaxHeight);
        loopRect = { getWidth() - m.pad - lw + (lw - m.loopWidth) / 2, (getHeight() - lh) / 2, m.loopWidth, lh };
        remaining -= lw;
        remaining -= juce::jmin (remaining, m.gap);
    }
    // With the loop switch placed, at least the full time width is left. Without it the box may
    // shrink, down to 0, and paint() then shortens or skips the text.
    timeRect = { x, 0, juce::jlimit (0, remaining, juce::jmin (m.timeWidth, remaining)), getHeight() };
    repaint();
}

void TransportBar::lookAndFeelChanged()
{
    // Text widths depend on the interface font, so the layout is worked out again, not just
    // repainted.
    resized();
}

//==============================================================================
TransportBar::Shown TransportBar::snapshot() const
{
    const auto& p = state.published();
    // Times are compared as the text shown, so during playback the position causes a repaint when
    // its whole second changes, not at each timer tick. paint() reads the live state itself; this
    // copy only decides when to repaint.
    return { p.loaded.load (std::memory_order_relaxed),
             state.playing.load (std::memory_order_relaxed),
             state.loop.load (std::memory_order_relaxed),
             mmss (juce::jmax (p.displayPosition.load (std::memory_order_relaxed), 0.0)),
             mmss (p.lengthSeconds.load (std::memory_order_relaxed)) };
}

void TransportBar::timerCallback()
{
    // The loaded state and the length count too: a file loaded while stopped shows at once.
    const auto now = snapshot();
    if (now == shown)
        return;
    shown = std::move (now);
    repaint();
}

juce::String TransportBar::tipAt (juce::Point<int> p) const
{
    if (playRect.contains (p))
        return state.playing.load() ? "Pause the MIDI file" : "Play the MIDI file";
    if (loopRect.contains (p))
        return state.loop.load() ? "Looping: click to play the file once" : "Loop the MIDI file";
    return {};
}

juce::String TransportBar::getTooltip()
{
    // The button and the switch are not child components, so the tip is chosen by where the mouse
    // is.
    return tipAt (getMouseXYRelative());
}

void TransportBar::mouseUp (const juce::MouseEvent& e)
{
    if (! state.published().loaded.load())
        return;
    const auto at = e.getPosition();
    if (playRect.contains (at))
    {
        // start() clears the scrub state and asks for the count-in only from the very start.
        if (state.playing.load())
            requests.pause();
        else
            requests.start();
    }
    else if (loopRect.contains (at))
    {
        // Sets the opposite of the live value in the saved controls, not in `state`. When
        // `state.loop` itself changes, the timer sees it and repaints.
        editSaved().loop = ! state.loop.load();
    }
    else
    {
        // A click beside both controls must not reach `onChange`.
        return;
    }
    repaint();
    if (onChange)
        onChange();
}

//==============================================================================
void TransportBar::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const auto m = computeMetrics (getHeight());
    const auto& p = state.published();
    const juce::Colour ink (p.loaded.load (std::memory_order_relaxed) ? theme.textPrimary : theme.textTertiary);

    if (! playRect.isEmpty())
    {
        const auto r = playRect.toFloat();
        paintFaceplate (g, r, theme);
        const float o = 0.34f * juce::jmin (r.getWidth(), r.getHeight());
        const float cx = r.getCentreX(), cy = r.getCentreY();
        g.setColour (ink);
        if (state.playing.load (std::memory_order_relaxed))
        {
            // The two bars span -0.42 to -0.08 and 0.08 to 0.42 of `o`, symmetric about the
            // centre.
            g.fillRect (cx - 0.42f * o, cy - 0.55f * o, 0.34f * o, 1.1f * o);
            g.fillRect (cx + 0.08f * o, cy - 0.55f * o, 0.34f * o, 1.1f * o);
        }
        else
        {
            juce::Path triangle;
            // The tip reaches further from the centre than the flat side does (0.55 against 0.36),
            // which puts the triangle's centre of mass close to the button's middle.
            triangle.addTriangle (cx - 0.36f * o, cy - 0.6f * o, cx - 0.36f * o, cy + 0.6f * o, cx + 0.55f * o, cy);
            g.fillPath (triangle);
        }
    }

    if (! timeRect.isEmpty())
    {
        const auto font = timeFont (m);
        const auto position = mmss (juce::jmax (p.displayPosition.load (std::memory_order_relaxed), 0.0));
        const auto length = " / " + mmss (p.lengthSeconds.load (std::memory_order_relaxed));
        const int tw = ceilWidth (font, position);
        const auto r = timeRect;
        g.setFont (font);
        g.setColour (ink);
        g.drawText (position, r.withWidth (juce::jmax (juce::jmin (r.getWidth(), tw + 10), 0)), juce::Justification::centredLeft, true);
        // The length is drawn only if it fits whole after the position; otherwise it is left out,
        // so a narrow bar still shows the position.
        if (tw + ceilWidth (font, length) < r.getWidth())
        {
            g.setColour (juce::Colour (theme.textFaint));
            g.drawText (length, r.withTrimmedLeft (tw), juce::Justification::centredLeft, true);
        }
    }

    if (! loopRect.isEmpty())
    {
        const auto r = loopRect.toFloat();
        juce::Colour label (theme.textPrimary);
        if (state.loop.load (std::memory_order_relaxed))
        {
            g.setColour (juce::Colour (theme.accent));
            g.fillRoundedRectangle (r, kButtonCorner);
            // The accent comes from the theme and may be light or dark, so the label colour is
            // chosen against it.
            label = loopLabelColour (juce::Colour (theme.accent));
        }
        else
        {
            paintFaceplate (g, r, theme);
        }
        g.setColour (label);
        g.setFont (loopFont (m));
        g.drawText (kLoopLabel, loopRect, juce::Justification::centred, true);
    }
}
