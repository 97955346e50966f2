/*
 * Measures, shortens and paints a button made of a row of optional parts: a dot, an icon, a
 * caption and a drop-down arrow. Sizing and painting share the same measurements, fonts and
 * interface scale, taken from the button's look context, so a button given its ideal width shows
 * its whole caption. When there is less room the caption is cut to fit and the tooltip supplies
 * the full text. Painting lays down the face for the style first, then walks a pen position from
 * left to right through the centred row. The icons are drawn from lines and simple shapes in
 * proportion to their box.
 */
#include "look/IconTextButton.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"

#include <cmath>

namespace
{
constexpr juce::uint32 kDarkOnBright = 0xFF16161A;
// 102 of 255, or 0.4: the same fade that `paintButton` gives a disabled dot.
constexpr juce::uint8 kDisabledAlpha = 0x66;
constexpr float kBrightAccentThreshold = 0.72f; // perceived brightness above which text goes dark

juce::Colour argbColour (juce::uint32 c)
{
    return juce::Colour (c);
}

// Divides and truncates, so 255 becomes 227 and 0 stays 0; the result cannot leave the byte range.
juce::uint8 channelDarker (juce::uint8 c)
{
    return (juce::uint8) (int) ((float) c / 1.12f);
}

// Shrinks the distance to white instead of scaling the value, so black also lightens (0 becomes
// 18) and 255 stays at 255 without overflowing.
juce::uint8 channelBrighter (juce::uint8 c)
{
    return (juce::uint8) (int) (255.0f - (255.0f - (float) c) / 1.08f);
}

juce::Colour mapChannels (juce::Colour c, juce::uint8 (*fn) (juce::uint8))
{
    return juce::Colour (fn (c.getRed()), fn (c.getGreen()), fn (c.getBlue()), c.getAlpha());
}

// The weights add up to 1, so white gives 1 and black 0. FFFF5B5B gives about 0.58, which is below
// the threshold and therefore takes white text.
float perceivedBrightness (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

/** The accent as a filled face or a dot shows it: seen on the light faceplate around it even
    when the accent is white. */
juce::Colour markedAccent (const Theme& theme)
{
    return ReadableText::markOn (argbColour (theme.accent), argbColour (theme.faceplate));
}

void line (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    g.drawLine (x1, y1, x2, y2, thickness);
}
} // namespace

// Measuring and painting must both use this font; otherwise the computed widths would not match
// the drawn text.
juce::Font IconTextButton::buttonFont() const
{
    const float s = LookContext::of (*this).values().uiScale;
    return monoFont ? LookContext::of (*this).uiMonoFont (11.5f * s, 500) : LookContext::of (*this).uiFont (14.0f * s, 500);
}

float IconTextButton::captionWidth (const juce::String& caption) const
{
    if (caption.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (buttonFont(), caption, 0.0f, 0.0f);
    // -1 takes in every glyph from the first, and `true` counts white space, so spaces at the ends
    // of a caption keep their width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// An icon-only button keeps its button text for the tooltip but is laid out and painted as if it
// had none.
juce::String IconTextButton::shownText() const
{
    return iconOnly ? juce::String() : getButtonText();
}

// Measures the full caption, before any shortening. The widths include the spacing that
// `paintButton` steps over: the dot's 14 is a 6 wide circle and 8 of space, and the arrow's 13 is
// 6 of space and a 7 wide triangle. The gap exists only between an icon and a caption. Change
// these numbers together with those in `paintButton`.
IconTextButton::Parts IconTextButton::measure() const
{
    const float s = LookContext::of (*this).values().uiScale;
    const auto caption = shownText();
    Parts parts;
    parts.text = captionWidth (caption);
    parts.icon = icon != none ? 12.0f * s : 0.0f;
    parts.gap = icon != none && caption.isNotEmpty() ? 8.0f * s : 0.0f;
    parts.dot = dotColour != 0 ? 14.0f * s : 0.0f;
    parts.drop = dropDown ? 13.0f * s : 0.0f;
    return parts;
}

// The room for both sides together, not for each: the row is centred, so half of it falls on
// either side.
float IconTextButton::sideAllowance (bool hasText) const
{
    const float s = LookContext::of (*this).values().uiScale;
    return (style == faceplate ? (hasText ? 20.0f : 16.0f) : 26.0f) * s;
}

int IconTextButton::getIdealWidth() const
{
    return juce::roundToInt (sideAllowance (shownText().isNotEmpty())) + juce::roundToInt (measure().total());
}

juce::String IconTextButton::drawnCaption() const
{
    const auto caption = shownText();
    // Taking the text out of the total leaves the parts that cannot shrink. With scale 1, a
    // faceplate button with an icon and a 40.3 wide caption has an ideal width of 20 + 60 = 80;
    // the room is then 80 - 20 - 20 + 0.5 = 40.5, so the caption stays whole.
    const auto parts = measure();
    // Half a pixel of slack: the ideal width is rounded.
    const float room = (float) getWidth() - sideAllowance (caption.isNotEmpty()) - (parts.total() - parts.text) + 0.5f;
    if (caption.isEmpty() || parts.text <= room)
        return caption;
    // A long instrument name in a narrow bar keeps its start and says that more follows.
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    // Tries the longest start first, so the first that fits keeps the most text. Trimming avoids a
    // space before the ellipsis.
    for (int length = caption.length() - 1; length > 0; --length)
    {
        const auto shortened = caption.substring (0, length).trimEnd() + ellipsis;
        if (captionWidth (shortened) <= room)
            return shortened;
    }
    // Not even one character and the ellipsis fit, so no caption is drawn.
    return {};
}

// A tooltip set explicitly wins. Otherwise the button text is offered only when the face does not
// show it in full, because the button is icon-only or its caption was shortened.
juce::String IconTextButton::getTooltip()
{
    const auto given = juce::TextButton::getTooltip();
    if (given.isNotEmpty() || getButtonText().isEmpty())
        return given;
    // Shortened only once laid out: a button not yet given a width hides nothing.
    return iconOnly || (getWidth() > 0 && drawnCaption() != getButtonText()) ? getButtonText() : juce::String();
}

juce::Colour IconTextButton::contentColour() const
{
    const auto& theme = LookContext::of (*this).theme();
    juce::Colour c;
    switch (style)
    {
        case faceplate:
            // An icon standing alone takes the chrome icon colour; beside a caption it takes the
            // text colour, so the two match.
            c = argbColour (shownText().isNotEmpty() ? theme.textPrimary : theme.chromeIcon);
            break;
        case accentOutline:
            c = argbColour (theme.accent);
            break;
        case filled:
            // Tests the accent as `paintFace` fills it, after `markedAccent`, since that is the
            // colour the text has to stand out from.
            c = perceivedBrightness (markedAccent (theme)) > kBrightAccentThreshold ? argbColour (kDarkOnBright)
                                                                                    : juce::Colours::white;
            break;
        default:
            c = argbColour (theme.textSecondary);
            break;
    }
    // Replaces the alpha instead of multiplying it, so disabled content has the same opacity
    // whatever the theme colour's own alpha.
    return isEnabled() ? c : c.withAlpha (kDisabledAlpha);
}

void IconTextButton::paintFace (juce::Graphics& g, bool highlighted, bool down) const
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    // Half a pixel in from each edge, a one pixel stroke covers whole pixels and stays inside the
    // button. The limits keep a button of zero size from giving a negative rectangle.
    const juce::Rectangle<float> inset (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    if (style == faceplate)
    {
        g.setColour (argbColour (theme.faceplate));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
        if (highlighted || down)
        {
            // Pressed takes precedence over hovered: about 90 % opacity against 50 %.
            g.setColour (argbColour (theme.segActive).withAlpha ((juce::uint8) (down ? 0xE6 : 0x80)));
            g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
        }
        if (dashedBorder)
        {
            juce::Path edge, dashed;
            edge.addRoundedRectangle (inset, 4.0f);
            const float dashes[] = { 3.0f, 3.0f };
            // Dashes of 3 pixels with gaps of 3. The result is the outline of the dashes, so it is
            // filled, not stroked.
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, edge, dashes, 2);
            g.setColour (argbColour (theme.dashBorder));
            g.fillPath (dashed);
        }
        else
        {
            g.setColour (argbColour (theme.faceplateBorder));
            g.drawRoundedRectangle (inset, 4.0f, 1.0f);
        }
        return;
    }

    if (style == filled)
    {
        const auto accent = markedAccent (theme);
        juce::Colour fill = accent;
        // Disabled is tested first, so a disabled button shows no hover or press.
        if (! isEnabled())
            fill = accent.withAlpha (kDisabledAlpha);
        else if (down)
            fill = mapChannels (accent, channelDarker);
        else if (highlighted)
            fill = mapChannels (accent, channelBrighter);
        g.setColour (fill);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 1.5f);
        return;
    }

    // The remaining styles have no fill at rest: the parent shows through inside the border until
    // the button is hovered or pressed.
    if (highlighted || down)
    {
        g.setColour (argbColour (theme.bgElevated).withAlpha ((juce::uint8) (down ? 0xE6 : 0x80)));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 1.5f);
    }
    g.setColour (argbColour (style == accentOutline ? theme.accent : theme.border));
    g.drawRoundedRectangle (inset, 1.5f, 1.0f);
}

void IconTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    paintFace (g, highlighted, down);

    const float s = look.values().uiScale;
    Parts parts = measure();
    const auto caption = drawnCaption();
    // The row is centred on its total width, so a shortened caption must replace the full one
    // here; otherwise the row would start too far left.
    if (caption != shownText())
        parts.text = captionWidth (caption);
    const float I = 12.0f * s;
    // The left edge of the next part. At scale 1, a 100 wide button with an icon and a 40 wide
    // caption has a total of 60: x starts at 20, the icon ends at 32 and the caption starts at 40.
    float x = ((float) getWidth() - parts.total()) * 0.5f;
    const float cy = (float) getHeight() * 0.5f;
    const auto content = contentColour();

    if (dotColour != 0)
    {
        const auto dot = ReadableText::markOn (argbColour (dotColour), argbColour (theme.faceplate));
        g.setColour (isEnabled() ? dot : dot.withMultipliedAlpha (0.4f));
        g.fillEllipse (x, cy - 3.0f * s, 6.0f * s, 6.0f * s);
        x += 14.0f * s;
    }

    if (icon != none)
    {
        // The grab icon takes the accent in every style; the other icons share the caption's
        // colour.
        g.setColour (icon == grab ? argbColour (theme.accent) : content);
        drawIcon (g, icon, { x, cy - 0.5f * I, I, I });
        x += I + parts.gap;
    }

    if (caption.isNotEmpty())
    {
        g.setColour (content);
        g.setFont (buttonFont());
        // The two extra pixels keep rounding from clipping the last glyph. JUCE's own ellipsis is
        // off because `drawnCaption` has already shortened the text.
        g.drawText (caption, juce::roundToInt (x), 0, juce::roundToInt (parts.text + 2.0f), getHeight(), juce::Justification::centredLeft, false);
    }

    if (dropDown)
    {
        // x still marks the start of the caption, so the arrow is offset by the text width, which
        // is zero without a caption.
        const float tw = parts.text;
        juce::Path arrow;
        arrow.addTriangle (x + tw + 6.0f * s, cy - 1.6f * s, x + tw + 13.0f * s, cy - 1.6f * s, x + tw + 9.5f * s, cy + 2.4f * s);
        g.setColour (argbColour (theme.textFaint));
        g.fillPath (arrow);
    }
}

// Uses the colour already set on the graphics context, so the caller must set it first. The box's
// width is the unit for both directions; its height is not read. Shapes grow with the box, while
// stroke thicknesses are fixed.
void IconTextButton::drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> box)
{
    const float I = box.getWidth(), bx = box.getX(), by = box.getY();
    const float cx = bx + I * 0.5f, cy = by + I * 0.5f;

    switch (icon)
    {
        case settings:
        {
            juce::Path spokes;
            for (int k = 0; k < 8; ++k)
            {
                const float a = juce::MathConstants<float>::pi * 0.25f * (float) k;
                const float dx = std::cos (a), dy = std::sin (a);
                juce::Path spoke;
                // Each spoke runs from the ring's radius to the edge of the box: 3.72 to 6 from
                // the centre in a box of 12. The segment is added as a thin filled shape, hence
                // the fill below.
                spoke.addLineSegment ({ cx + dx * 0.31f * I, cy + dy * 0.31f * I, cx + dx * 0.5f * I, cy + dy * 0.5f * I },
                                      1.4f);
                spokes.addPath (spoke);
            }
            g.fillPath (spokes);
            const float r = 0.31f * I;
            g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.4f);
            break;
        }
        case trash:
            g.fillRect (juce::Rectangle<float> (cx - 0.45f * I, by + 0.16f * I, 0.9f * I, 1.6f));
            line (g, cx - 0.1404f * I, by + 0.05f * I, cx + 0.1404f * I, by + 0.05f * I, 1.4f);
            g.drawRoundedRectangle (cx - 0.39f * I + 0.3f, by + 0.28f * I + 0.3f, juce::jmax (0.78f * I - 0.6f, 0.0f), juce::jmax (0.72f * I - 0.6f, 0.0f), 1.0f, 1.3f);
            break;
        case add:
            line (g, cx - 0.42f * I, cy, cx + 0.42f * I, cy, 1.7f);
            line (g, cx, cy - 0.42f * I, cx, cy + 0.42f * I, 1.7f);
            break;
        case fullScreen:
        {
            // Four corner brackets.
            const float a = 0.42f * I, b = 0.16f * I;
            for (const float sx : { -1.0f, 1.0f })
                for (const float sy : { -1.0f, 1.0f })
                {
                    const float x = cx + sx * a, y = cy + sy * a;
                    // Subtracting turns each arm back towards the centre: in a box of 12 the right
                    // corners lie 5.04 from the centre and their arms end at 3.12.
                    line (g, x, y, x - sx * b, y, 1.4f);
                    line (g, x, y, x, y - sy * b, 1.4f);
                }
            break;
        }
        case focus:
        {
            // Here `d` is the radius of the inner dot, so its ellipse is 2 * d wide.
            const float r = 0.46f * I, d = 0.16f * I;
            g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.4f);
            g.fillEllipse (cx - d, cy - d, 2.0f * d, 2.0f * d);
            break;
        }
        case refresh:
        {
            const float r = 0.4f * I;
            // A clockwise sweep of 310 degrees. 380 is the same direction as 20, so the opening
            // lies between 20 and 70 degrees, at the upper right.
            const float from = juce::degreesToRadians (70.0f), to = juce::degreesToRadians (380.0f);
            juce::Path arc;
            arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
            g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            // JUCE arcs measure clockwise from twelve o'clock: the end point is (sin a, −cos a).
            const juce::Point<float> end (cx + r * std::sin (to), cy - r * std::cos (to));
            const float t20 = juce::degreesToRadians (20.0f);
            // T is the direction of travel at the arc's end, the derivative of (sin a, −cos a),
            // and N is perpendicular to it. Using 20 for 380 degrees gives the same values; if the
            // end angle changes, this one must follow.
            const juce::Point<float> T (std::cos (t20), std::sin (t20)), N (-std::sin (t20), std::cos (t20));
            const auto tip = end + T * (0.32f * I);
            // The base sits slightly behind the arc's end, so the head overlaps the stroke and no
            // gap shows between them.
            const auto base = end - T * (0.128f * I);
            juce::Path head;
            head.addTriangle (tip, base + N * (0.24f * I), base - N * (0.24f * I));
            g.fillPath (head);
            break;
        }
        case tidy:
        {
            const float side = juce::jmax (0.84f * I - 1.0f, 0.0f);
            g.drawRoundedRectangle (bx + 0.08f * I + 0.5f, by + 0.08f * I + 0.5f, side, side, 2.0f, 1.4f);
            // The cross spans the full 0.84 of the box, so its ends meet the frame and divide it
            // into four panes.
            const float span = 0.84f * I, x0 = bx + 0.08f * I, y0 = by + 0.08f * I;
            line (g, cx, y0, cx, y0 + span, 1.3f);
            line (g, x0, cy, x0 + span, cy, 1.3f);
            break;
        }
        case layout:
        {
            const float side = juce::jmax (0.8f * I - 1.0f, 0.0f);
            g.drawRoundedRectangle (bx + 0.1f * I + 0.5f, by + 0.1f * I + 0.5f, side, side, 2.5f, 1.5f);
            break;
        }
        case snap:
        {
            const float a = 0.88f * I, x0 = bx + 0.06f * I, y0 = by + 0.06f * I, bar = 1.3f;
            // Two bars each way at about one and two thirds make a grid of nine cells. Half the
            // bar's thickness is taken off so that each is centred on its fraction.
            for (const float f : { 0.34f, 0.66f })
            {
                g.fillRect (juce::Rectangle<float> (x0 + f * a - bar * 0.5f, y0, bar, a));
                g.fillRect (juce::Rectangle<float> (x0, y0 + f * a - bar * 0.5f, a, bar));
            }
            break;
        }
        case more:
        {
            // Here `d` is a diameter, so half of it is subtracted to centre each dot.
            const float d = 0.16f * I;
            for (const float f : { 0.2f, 0.5f, 0.8f })
                g.fillEllipse (bx + f * I - d * 0.5f, cy - d * 0.5f, d, d);
            break;
        }
        case grab:
            // The shaft and both strokes of the head meet at 0.88 of the height, forming an arrow
            // that points down.
            line (g, cx, by + 0.06f * I, cx, by + 0.88f * I, 1.6f);
            line (g, cx, by + 0.88f * I, cx - 0.3f * I, by + 0.56f * I, 1.6f);
            line (g, cx, by + 0.88f * I, cx + 0.3f * I, by + 0.56f * I, 1.6f);
            break;
        case save:
            // The arrow stops at 0.56 and the tray's sides begin at 0.66, which leaves a clear gap
            // between them.
            line (g, cx, by + 0.08f * I, cx, by + 0.56f * I, 1.6f);
            line (g, cx, by + 0.56f * I, cx - 0.26f * I, by + 0.30f * I, 1.6f);
            line (g, cx, by + 0.56f * I, cx + 0.26f * I, by + 0.30f * I, 1.6f);
            line (g, cx - 0.4f * I, by + 0.66f * I, cx - 0.4f * I, by + 0.9f * I, 1.6f);
            line (g, cx + 0.4f * I, by + 0.66f * I, cx + 0.4f * I, by + 0.9f * I, 1.6f);
            line (g, cx - 0.4f * I, by + 0.9f * I, cx + 0.4f * I, by + 0.9f * I, 1.6f);
            break;
        // A value without a case, such as `none`, draws nothing.
        default:
            break;
    }
}
