/*
 * Works out where the keys lie and what outline a lit key has, without drawing anything itself.
 * keyRectangle is the common source: it gives an empty rectangle for a note outside the range, and
 * keyShape and keySilhouette test for that before they go on. addLitKeyPath chooses inset and
 * corner, has keySilhouette split the key into an upper and a lower rectangle, and appends the
 * non-empty ones to the caller's path.
 */
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include "look/WidgetPaint.h"
#include "widgets/keyboard/KeyPaint.h"

#include <cmath>

bool HarmoKeyboardComponent::isBlackKey (int note) noexcept
{
    // The second modulo keeps negative notes in 0 to 11: -2 % 12 is -2, plus 12 is 10, which is
    // black.
    switch (((note % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

bool HarmoKeyboardComponent::effectiveGlow()
{
    return WidgetPaint::glowOn();
}

float HarmoKeyboardComponent::blackKeyLength() const
{
    return getBlackNoteLength();
}

juce::Rectangle<float> HarmoKeyboardComponent::keyRectangle (int note) const
{
    if (note < getRangeStart() || note > getRangeEnd())
        return {};

    return getRectangleForKey (note);
}

juce::Rectangle<float> HarmoKeyboardComponent::keyShape (int note) const
{
    const auto r = keyRectangle (note);

    if (isBlackKey (note) || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return r;

    // A glowing pressed key fills its whole slot, whatever the look.
    const auto inset = effectiveGlow() && noteIsDown (note) ? 0.0f : style.keyInset;
    // The clamp keeps a key narrower than twice its inset at width 0 instead of a negative width.
    return { r.getX() + inset, r.getY(), std::max (r.getWidth() - 2.0f * inset, 0.0f), r.getHeight() };
}

juce::Rectangle<float> HarmoKeyboardComponent::withPerspectiveSide (juce::Rectangle<float> r, bool down) const
{
    const auto w = r.getWidth();
    const auto shift = KeyPaint::perspectiveShift (r.getX(), w, (float) getWidth(), down);
    // The first tenth of the key width is free: with w 20 and a shift of 5 the side is 3, and with
    // a shift of 2 or less the rectangle stays as it was.
    const auto side = std::abs (shift) - 0.1f * w;

    if (side <= 0.0f)
        return r;

    if (shift > 0.0f)
        return r.withWidth (w + side);

    // Moving the left edge and widening by the same amount leaves the right edge where it was.
    return { r.getX() - side, r.getY(), w + side, r.getHeight() };
}

void HarmoKeyboardComponent::keySilhouette (int note, float inset, juce::Rectangle<float>& upper, juce::Rectangle<float>& lower) const
{
    upper = {};
    lower = {};

    const auto r = keyRectangle (note);
    const auto height = (float) getHeight();

    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || height <= 0.0f)
        return;

    const auto length = blackKeyLength();
    auto top = 0.0f;
    auto span = std::max (height, 2.0f);
    auto blackLen = length;

    if (style.kind == KeyboardStyle::kNeon)
    {
        // Neon keys leave room above and below for their halos; black keys scale into the span.
        top = std::min (0.11f * height, 0.7f * getKeyWidth());

        if (top > 0.0f)
        {
            span = std::max (height - 2.0f * top, 2.0f);
            blackLen = length / height * span;
        }
        else
        {
            top = 0.0f;
        }
    }

    const auto x = r.getX();
    const auto w = r.getWidth();

    if (isBlackKey (note))
    {
        if (style.kind == KeyboardStyle::kNeon)
            lower = { x, top, w, blackLen };
        else if (style.kind == KeyboardStyle::kPhoto)
            lower = withPerspectiveSide ({ x, 0.0f, w, length }, noteIsDown (note));
        else
            lower = { x, 0.0f, w, length };
        return;
    }

    // The notch beside black keys is worked out for the horizontal layout alone; a vertical white
    // key is one inset rectangle in lower.
    if (! isHorizontal())
    {
        lower = { x + inset, r.getY(), std::max (w - 2.0f * inset, 0.0f), r.getHeight() };
        return;
    }

    auto left = x;
    auto right = x + w;

    // The range test matters: a neighbour outside the range has an empty rectangle, whose edge at
    // 0 would stretch the upper part across the keyboard.
    if (note > getRangeStart() && isBlackKey (note - 1))
        left = keyRectangle (note - 1).getRight();

    if (note < getRangeEnd() && isBlackKey (note + 1))
        right = keyRectangle (note + 1).getX();

    // One extra pixel of height overlaps the lower part, so the union shows no seam.
    upper = { left + inset, top, std::max (right - left - 2.0f * inset, 1.0f), blackLen + 1.0f };
    lower = { x + inset, top + blackLen, std::max (w - 2.0f * inset, 1.0f), span - blackLen };
}

void HarmoKeyboardComponent::addBottomRounded (juce::Path& path, juce::Rectangle<float> r, float corner)
{
    // Half the width and half the height cap the radius, so the two lower curves cannot overlap on
    // a very small key.
    const auto radius = std::min ({ r.getWidth() / 2.0f, r.getHeight() / 2.0f, corner });

    if (radius <= 0.5f)
        path.addRectangle (r);
    else
        path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, false, false, true, true);
}

void HarmoKeyboardComponent::addLitKeyPath (juce::Path& path, int note) const
{
    const auto black = isBlackKey (note);
    const auto corner = black ? style.blackCorner : style.whiteCorner;

    // A glowing pressed key fills its slot; neon keys always keep their inset.
    const auto fillsSlot = style.kind != KeyboardStyle::kNeon && effectiveGlow() && noteIsDown (note);
    const auto inset = fillsSlot ? 0.0f : style.keyInset;

    juce::Rectangle<float> upper, lower;
    // The inset has no effect on black keys, since keySilhouette gives them their full width.
    keySilhouette (note, inset, upper, lower);

    if (upper.getWidth() > 0.0f && upper.getHeight() > 0.0f)
        path.addRectangle (upper);

    if (lower.getWidth() > 0.0f && lower.getHeight() > 0.0f)
        addBottomRounded (path, lower, corner);
}
