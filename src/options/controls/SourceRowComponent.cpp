/*
 * Lays out, paints and hit-tests one audio source row. `resized` stores the part rectangles in
 * `parts`, and both `paint` and `mouseUp` read them, so what is drawn is also what can be clicked.
 * A click changes nothing in `desc`: it goes out through a callback, and the row shows the new
 * state when `show` is called again. The slider is the exception, a child component that moves by
 * itself and reports each new value.
 */
#include "options/controls/SourceRowComponent.h"

#include "look/LookContext.h"

namespace
{
constexpr int kBox = 19, kBoxStep = 22, kTrackArea = 85, kGap = 10;
constexpr int kNarrowRow = 336, kNarrowSlider = 60, kSliderHeight = 18;
constexpr float kUnavailableAlpha = 0.4f, kOffAlpha = 0.5f, kRecordingAlpha = 0.35f;

/** Takes up to `width` from the right of the area, never more than it has. */
juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width)
{
    return area.removeFromRight (juce::jlimit (0, area.getWidth(), width));
}

juce::Rectangle<int> centredSquare (juce::Rectangle<int> column, int side)
{
    // The side is not limited by the column's height, only the width shrinks, so a squeezed square
    // becomes a narrow upright box.
    return { column.getX(), column.getCentreY() - side / 2, juce::jmin (side, column.getWidth()), side };
}

void checkMark (juce::Graphics& g, juce::Rectangle<float> r)
{
    juce::Path tick;
    tick.startNewSubPath (r.getX() + 0.2f * r.getWidth(), r.getY() + 0.52f * r.getHeight());
    tick.lineTo (r.getX() + 0.42f * r.getWidth(), r.getY() + 0.78f * r.getHeight());
    tick.lineTo (r.getX() + 0.82f * r.getWidth(), r.getY() + 0.24f * r.getHeight());
    g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** A lettered box: filled in the accent when on, else outlined. */
void letterBox (juce::Graphics& g, const Theme& theme, juce::Rectangle<int> box, const juce::String& letter, bool on, float alpha)
{
    if (on)
    {
        g.setColour (juce::Colour (theme.accent).withAlpha (alpha));
        g.fillRoundedRectangle (box.toFloat(), 1.0f);
        g.setColour (juce::Colour (theme.bgDeepest).withAlpha (alpha));
    }
    else
    {
        g.setColour (juce::Colour (theme.border).withAlpha (alpha));
        g.drawRoundedRectangle (box.toFloat().reduced (0.6f), 1.0f, 1.0f);
        g.setColour (juce::Colour (theme.textTertiary).withAlpha (alpha));
    }
    g.drawText (letter, box, juce::Justification::centred, false);
}
} // namespace

SourceRowComponent::SourceRowComponent()
{
    gain.setSliderStyle (juce::Slider::LinearHorizontal);
    gain.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    gain.setRange (0.0, 1.5, 0.01);
    gain.setDoubleClickReturnValue (true, 1.0); // and Alt-click
    gain.setScrollWheelEnabled (false);         // the wheel scrolls the page
    gain.onValueChange = [this]
    {
        if (onGainChanged)
            onGainChanged ((float) gain.getValue());
    };
    // Added hidden; `show` decides when the slider appears.
    addChildComponent (gain);
}

void SourceRowComponent::show (const AudioSourceDesc& source)
{
    desc = source;
    // A notification here would send the window's own value back to it through `onGainChanged`.
    gain.setValue (desc.gain, juce::dontSendNotification);
    gain.setVisible (desc.enabled && desc.available);
    setInterceptsMouseClicks (true, true);
    repaint();
}

juce::String SourceRowComponent::shownLabel() const
{
    return desc.available ? desc.label : desc.label + "  (unavailable)";
}

void SourceRowComponent::resized()
{
    // Columns are cut from the right edge inwards and the label gets what is left, so a narrow row
    // shortens the name first. The mono column is reserved for every source, which keeps the boxes
    // of all rows in line.
    auto inner = getLocalBounds().reduced (6, 2);
    const int w = getWidth();
    // At width 336 the formula gives 324 - 264 = 60, the same as the narrow slider, so the size
    // does not jump at the threshold. It then grows with the row up to 394 - 264 = 130, reached at
    // width 406.
    const int sliderWidth = w < kNarrowRow ? kNarrowSlider : juce::jmin (w - 12, 394) - 264;
    const auto sliderColumn = takeRight (inner, sliderWidth);
    gain.setBounds (sliderColumn.withSizeKeepingCentre (sliderColumn.getWidth(), kSliderHeight));

    takeRight (inner, kGap);
    const auto tracks = takeRight (inner, kTrackArea);
    for (int i = 0; i < kTracks; ++i)
    {
        const int x = tracks.getX() + kBoxStep * i;
        // The four boxes start at 0, 22, 44 and 66, and the last ends at 66 + 19 = 85, the full
        // track area. With less room, boxes shrink from the right down to zero width.
        const int width = juce::jlimit (0, kBox, tracks.getRight() - x);
        parts.trackBoxes[(size_t) i] = { x, tracks.getCentreY() - kBox / 2, width, kBox };
    }

    takeRight (inner, kGap);
    parts.monoBox = centredSquare (takeRight (inner, kBox), kBox);

    takeRight (inner, kGap);
    const int side = juce::jmin (inner.getHeight(), 20);
    parts.enableBox = centredSquare (inner.removeFromLeft (juce::jmin (side, inner.getWidth())), side);
    inner.removeFromLeft (juce::jmin (8, inner.getWidth()));
    parts.labelArea = inner;
}

void SourceRowComponent::paint (juce::Graphics& g)
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    const float a = desc.available ? 1.0f : kUnavailableAlpha;
    const bool lit = desc.available && desc.enabled;

    const auto box = parts.enableBox.toFloat().reduced (1.0f);
    g.setColour (juce::Colour (lit ? theme.accent : theme.border).withAlpha (a));
    g.drawRoundedRectangle (box, 1.0f, 1.4f);
    if (lit)
        checkMark (g, box);

    g.setFont (look.uiFont (13.0f, 400));
    g.setColour (juce::Colour (lit ? theme.textPrimary : desc.available ? theme.textSecondary
                                                                        : theme.textTertiary));
    g.drawText (shownLabel(), parts.labelArea, juce::Justification::centredLeft, true);

    // An unavailable source ends here with only its box and label; `mouseUp` ignores it too.
    if (! desc.available)
        return;
    const float b = desc.enabled ? 1.0f : kOffAlpha;
    // Recording takes priority over the on/off dimming for the track boxes, because they cannot be
    // changed during a take. The mono box keeps the plain dimming, since it stays clickable.
    const float t = desc.recording ? kRecordingAlpha : b;
    g.setFont (look.uiFont (11.0f, 600));
    if (desc.isInput)
        letterBox (g, theme, parts.monoBox, "M", desc.mono, b);
    for (int i = 0; i < kTracks; ++i)
        letterBox (g, theme, parts.trackBoxes[(size_t) i], juce::String (i + 1), (desc.trackMask >> i) & 1u, t);
}

void SourceRowComponent::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a click, so it toggles nothing.
    if (! desc.available || e.mouseWasDraggedSinceMouseDown())
        return;
    const auto p = e.getPosition();
    for (int i = 0; i < kTracks; ++i)
        if (parts.trackBoxes[(size_t) i].contains (p))
        {
            if (! desc.recording && onTrackToggled)
                onTrackToggled (i); // box k is track k: T1 is 0
            // Returns even when recording blocks the toggle; otherwise a click on a locked track
            // box would fall through and switch the source on or off.
            return;
        }
    // For sources other than the input no mono box is drawn, and a click on its empty place counts
    // as a click on the row.
    if (desc.isInput && parts.monoBox.contains (p))
    {
        if (onMonoToggled)
            onMonoToggled (! desc.mono);
        return;
    }
    // The label and the gaps act like the enable box, giving the whole rest of the row as a
    // target.
    if (onEnabledToggled)
        onEnabledToggled();
}
