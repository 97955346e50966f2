// Texts on the keys: the owner's labels (note names or degrees), one size for all so they line
// up, in black or white for contrast; and the octave name on C keys.

#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "widgets/keyboard/KeyPaint.h"

namespace
{
constexpr float kMeasureSize = 100.0f; // the sample is measured once at this size, then scaled
} // namespace

// Measuring and drawing both go through here, so a width taken at kMeasureSize belongs to the same
// typeface as the final text.
juce::Font HarmoKeyboardComponent::labelFont (float size) const
{
    return LookContext::of (*this).widgetFont (fontFamily, size, 500);
}

// Collects the colours a lit key may take, blends them over both key colours and keeps the
// brightness extremes. There are always samples: at least two accent stops, or the twelve notes.
juce::Colour HarmoKeyboardComponent::autoLabelColour() const
{
    const auto& theme = LookContext::of (*this).theme();
    std::vector<juce::Colour> samples;
    const auto& accent = theme.accentPaint;
    // A negative mode leaves the choice to the style, and every style but neon then follows the
    // accent.
    const bool alongAccent = keyColourMode == 1 || (keyColourMode < 0 && style.kind != KeyboardStyle::kNeon);
    if (alongAccent && accent.stops.size() >= 2)
        for (const auto& stop : accent.stops)
            samples.emplace_back (stop.argb);
    else
        for (int note = 0; note < 12; ++note)
            samples.push_back (heldColour (note));

    // The lightest and darkest a label may sit on, over either key colour.
    float lo = 1.0f, hi = 0.0f;
    for (auto sample : samples)
    {
        sample = style.kind == KeyboardStyle::kNeon ? sample.withMultipliedSaturation (style.neonSaturation)
                                                    : sample.withAlpha ((juce::uint8) (theme.keyDown >> 24));
        for (const auto backdrop : { style.whiteBottom, style.blackBottom })
        {
            const auto l = KeyPaint::perceivedBrightness (juce::Colour (backdrop).overlaidWith (sample));
            lo = juce::jmin (lo, l);
            hi = juce::jmax (hi, l);
        }
    }
    // Picks the colour whose worst case contrasts more. With lo 0.35 and hi 0.8, black keeps a
    // distance of 0.35 and white only 0.2, so black wins; a tie also gives black.
    return lo >= 1.0f - hi ? juce::Colours::black : juce::Colours::white;
}

void HarmoKeyboardComponent::paintKeyLabels (juce::Graphics& g)
{
    if (keyLabels.empty() || getOrientation() != horizontalKeyboard)
        return;

    // A given widestLabel takes precedence. Otherwise the text with the most characters stands in,
    // the first one met if several are equal.
    auto sample = widestLabel;
    if (sample.isEmpty())
        for (const auto& [note, text] : keyLabels)
            if (text.length() > sample.length())
                sample = text;
    if (sample.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (labelFont (kMeasureSize), sample, 0.0f, 0.0f);
    const auto bw = glyphs.getBoundingBox (0, -1, true).getWidth();
    if (bw <= 0.0f)
        return;

    const auto kw = getKeyWidth();
    const auto size = KeyPaint::labelSize (kw, style.keyInset, getBlackNoteWidthProportion(), bw);
    // Too small a size drops the labels on all keys, not just on the narrow ones.
    if (size.size < 8.0f)
        return;

    g.setColour (style.labelTint != 0 ? juce::Colour (style.labelTint) : autoLabelColour());
    g.setFont (labelFont (size.size));

    const auto shift = bendShift();
    const auto L = blackKeyLength();
    for (const auto& [note, text] : keyLabels)
    {
        // Labels travel with the whole-semitone bend, so the range and black-key tests apply to
        // the key drawn on, not the labelled note.
        const auto k = note + shift;
        if (k < getRangeStart() || k > getRangeEnd() || text.isEmpty() || (isBlackKey (k) && ! size.blackLabels))
            continue;

        juce::Rectangle<float> box;
        if (style.kind == KeyboardStyle::kNeon)
        {
            juce::Rectangle<float> upper;
            keySilhouette (k, style.keyInset, upper, box);
            if (box.isEmpty())
                continue;
        }
        else if (isBlackKey (k))
        {
            box = keyRectangle (k);
        }
        else
        {
            // White keys carry their label below the black keys.
            const auto shape = keyShape (k);
            box = { shape.getX(), L, shape.getWidth(), juce::jmax (shape.getBottom() - L, 0.0f) };
        }

        box = { box.getX() + 1.0f, box.getY(), juce::jmax (box.getWidth() - 2.0f, 0.0f), box.getHeight() };
        // The gap below the text is at least 2 pixels. At size 12, a box 60 high gets 6.6 and a
        // box 10 high gets 3.3.
        const auto margin = juce::jmax (juce::jmin (0.33f * box.getHeight(), 0.55f * size.size), 2.0f);
        box.setHeight (juce::jmax (box.getHeight() - margin, 0.0f));
        // The text stays on one line and may be squeezed to 0.7 of its width before it is
        // shortened.
        g.drawFittedText (text, box.getSmallestIntegerContainer(), juce::Justification::centredBottom, 1, 0.7f);
    }
}

// The size follows from the key width alone, so octave names don't change with the owner's labels.
void HarmoKeyboardComponent::paintOctaveLabel (juce::Graphics& g, int note, juce::Rectangle<float> area, juce::Colour textColour)
{
    // The rest layer shows every octave name: a key with a label of its own is painted anew.
    if (! showOctaves || (keyLabels.count (note) != 0 && ! paintingRest) || getOrientation() != horizontalKeyboard)
        return;
    const auto text = getWhiteNoteText (note);
    if (text.isEmpty())
        return;

    g.setColour (textColour);
    g.setFont (labelFont (KeyPaint::octaveLabelSize (getKeyWidth())).withHorizontalScale (0.8f));
    // The text sits on the bottom edge of this box, so the 2 pixels taken off the height lift it
    // clear of the area's end.
    const juce::Rectangle<float> box (area.getX() + 1.0f, area.getY(), juce::jmax (area.getWidth() - 1.0f, 0.0f), juce::jmax (area.getHeight() - 2.0f, 0.0f));
    g.drawText (text, box, juce::Justification::centredBottom, false);
}
