/*
 * Draws each MIDI input as a check box, a name and a speaker mark, and turns a click into a row
 * copy and a hit zone for `onClick`. Painting and hit testing work out their geometry separately
 * from the row's width and height, so a change to the speaker's place in one must be matched in
 * the other. Nothing here changes a row; a new state shows once `rows` is refilled and the list
 * repainted.
 */
#include "options/controls/MidiInputsList.h"

#include "look/LookContext.h"
#include "options/controls/DeviceNames.h"

namespace
{
constexpr float kDisabledSpeakerAlpha = 0.45f;
constexpr float kWaveFrom = 0.950796f, kWaveTo = 2.1908f; // radians clockwise from 12 o'clock

// All points are fractions of the square `s`, so the mark scales with the row height. A silent
// input gets a cross in place of the two sound waves, in the same space to the right of the body.
void speaker (juce::Graphics& g, juce::Rectangle<float> s, bool silent)
{
    auto at = [s] (float fx, float fy)
    { return juce::Point<float> (s.getX() + fx * s.getWidth(), s.getY() + fy * s.getHeight()); };

    juce::Path body;
    body.startNewSubPath (at (0.08f, 0.38f));
    for (const auto& p : { at (0.26f, 0.38f), at (0.48f, 0.14f), at (0.48f, 0.86f), at (0.26f, 0.62f), at (0.08f, 0.62f) })
        body.lineTo (p);
    body.closeSubPath();
    g.fillPath (body);

    if (silent)
    {
        g.drawLine ({ at (0.62f, 0.3f), at (0.94f, 0.7f) }, 1.5f);
        g.drawLine ({ at (0.94f, 0.3f), at (0.62f, 0.7f) }, 1.5f);
        return;
    }
    const auto centre = at (0.44f, 0.5f);
    for (const float radius : { 0.2f, 0.36f })
    {
        juce::Path wave;
        // The two angles add up to pi, which centres the arc on three o'clock, so the waves open
        // to the right, away from the body.
        wave.addCentredArc (centre.x, centre.y, radius * s.getWidth(), radius * s.getWidth(), 0.0f, kWaveFrom, kWaveTo, true);
        g.strokePath (wave, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
} // namespace

MidiInputsList::Hit MidiInputsList::hitAt (juce::Point<int> p, int width, int height)
{
    // For a row of 300 by 26, a is 288 and left is 288 - 22 + 6 = 272, so x from 272 to 293 and y
    // from 2 to 23 hit the speaker. The mark is painted from 276 to 290, which leaves a margin of
    // about 4 pixels around it.
    const int a = juce::jmax (width - 12, 0);
    const int left = a - juce::jmin (a, height - 4) + 6;
    const bool onSpeaker = p.x >= left && p.x < a + 6 && p.y > 1 && p.y < height - 2;
    return onSpeaker ? Hit::speaker : Hit::row;
}

void MidiInputsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (row < 0 || row >= (int) rows.size() || listBox == nullptr)
        return;
    const auto& input = rows[(size_t) row];
    const auto& look = LookContext::of (*listBox);
    const auto& theme = look.theme();

    const float b = (float) juce::jmin (height - 10, width);
    const juce::Rectangle<float> box (9.0f, 5.0f, juce::jmax (0.0f, b), juce::jmax (0.0f, b));
    g.setColour (juce::Colour (input.enabled ? theme.accent : theme.border));
    g.drawRoundedRectangle (box, 1.0f, 1.4f);
    if (input.enabled)
    {
        juce::Path tick;
        tick.startNewSubPath (9.0f + 0.2f * b, 5.0f + 0.52f * b);
        tick.lineTo (9.0f + 0.42f * b, 5.0f + 0.78f * b);
        tick.lineTo (9.0f + 0.82f * b, 5.0f + 0.24f * b);
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setFont (look.uiFont (13.0f, 400));
    g.setColour (juce::Colour (input.enabled ? theme.textPrimary : theme.textSecondary));
    // In a 300 by 26 row the name starts at 34 and is 238 wide, so it ends at 272, where the
    // speaker's hit zone begins.
    g.drawText (DeviceNames::shown (input.device.name), (height - 4) + 12, 0, juce::jmax (width - 2 * height - 10, 0), height, juce::Justification::centredLeft, true);

    // Disabled is tested first, so an input that is both disabled and silent shows a faint cross
    // rather than an accented one.
    const auto mark = ! input.enabled ? juce::Colour (theme.textTertiary).withMultipliedAlpha (kDisabledSpeakerAlpha)
                      : input.silent  ? juce::Colour (theme.accent)
                                      : juce::Colour (theme.textSecondary);
    g.setColour (mark);
    const float side = (float) juce::jmax (0, height - 12);
    speaker (g, { (float) (width - height + 2), 6.0f, side, side }, input.silent);
}

void MidiInputsList::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) rows.size() || ! onClick)
        return;
    const int width = listBox != nullptr ? listBox->getVisibleRowWidth() : e.eventComponent->getWidth();
    const auto input = rows[(size_t) row]; // the handler may refill the rows
    onClick (input, hitAt (e.getPosition(), width, kRowHeight));
}
