// The keyboard widget's particle effects: strikes on newly struck keys, emitters on sounding
// keys and the hit line along the top of the keyboard. The look follows the particle style.

#include "widgets/keyboard/KeyboardWidget.h"

#include "look/LookContext.h"
#include "look/fx/Particles.h"

#include <algorithm>
#include <cmath>

namespace
{
// Angles are in radians and screen y grows downward, so minus half pi points up; on the same scale
// 0 points right and pi left, which style 8 uses for its two sides.
constexpr float kUp = -juce::MathConstants<float>::halfPi;
constexpr int kFlameStyle = 4;    // the first style with a hit line and strike-aged emitters
constexpr int kDesignedStyle = 5; // styles from here on strike with designed bursts

/** A plain burst: the defaults every record starts from. */
Fx::BurstSpec burstAt (juce::Point<float> at, juce::Colour colour, float keyWidth)
{
    // Count, spread, flash and designed are not set here, so each caller has to choose at least
    // its own count and spread.
    Fx::BurstSpec b;
    b.x = at.x;
    b.y = at.y;
    b.argb = colour.getARGB();
    b.size = keyWidth;
    b.direction = kUp;
    b.speed = 1.0f;
    b.sizeFactor = 1.0f;
    b.scale = 1.0f;
    b.emissionWidth = 0.0f;
    b.rate = 0.0f;
    return b;
}

juce::Colour towardWhite (juce::Colour c, float amount)
{
    return c.interpolatedWith (juce::Colours::white, amount);
}

/** The emission point of a key: its centre, one pixel below its top edge. */
juce::Point<float> emissionPoint (juce::Rectangle<float> key)
{
    return { key.getCentreX(), key.getY() + 1.0f };
}
} // namespace

// Appends one or more records to `out` for each new note with a visible key: one plain burst below
// the flame style, three records in it, and whatever designedStrike adds above it.
void KeyboardWidget::effectBursts (const MusicState& state, const std::vector<int>& newNotes, int style, std::vector<Fx::BurstSpec>& out) const
{
    const float kw = keyboard.getKeyWidth();
    const auto u = [this]
    { return (float) randomUnit(); };
    // Draws a whole number from lo to hi, both included. For 2 to 4, a draw of 0.5 gives 2 + 1 =
    // 3; a draw of exactly 1 would give 2 + 3 = 5, so the min holds it at 4.
    const auto countFrom = [this] (int lo, int hi)
    { return lo + std::min (hi - lo, (int) (randomUnit() * (hi - lo + 1))); };

    for (const int note : newNotes)
    {
        const auto key = keyRect (note);
        // keyRect is empty for a note outside the range. Skipping it here also keeps the flame
        // style from storing a strike time for it.
        if (key.getWidth() <= 0.0f || key.getHeight() <= 0.0f)
            continue;

        const auto at = emissionPoint (key);
        const auto colour = keyboard.heldColour (note).withAlpha (1.0f);
        // A negative rootPc means there is no root. The double modulo keeps the pitch class in
        // 0..11 even for a negative note: -1 becomes 11.
        const bool isRoot = state.rootPc >= 0 && ((note % 12) + 12) % 12 == state.rootPc;
        const float r = isRoot ? 1.25f : 1.0f;
        // This key's own width, which sets how wide its particles spread; kw, the keyboard's
        // common key width, sets their size.
        const float rw = key.getWidth();

        if (style < kFlameStyle)
        {
            auto b = burstAt (at, colour, kw);
            b.count = 12;
            b.spread = 0.38f;
            b.emissionWidth = 0.8f * rw;
            out.push_back (b);
        }
        else if (style == kFlameStyle)
        {
            // effectSustain reads this time to age the flame, which is why the array is mutable in
            // a const method. The clamp keeps the index inside the 128 slots.
            strikeMs[(size_t) juce::jlimit (0, 127, note)] = clockMs();

            auto main = burstAt (at, colour, kw);
            main.count = countFrom (55, 89);
            // Leans the burst by up to 0.05 radians, about 3 degrees, to either side. The sparks
            // below reuse the same angle so they lean with it.
            main.direction = kUp + 0.1f * (u() - 0.5f);
            main.spread = 0.30f + 0.12f * u();
            main.speed = 0.8f + 0.2f * u();
            main.emissionWidth = 0.8f * rw;
            out.push_back (main);

            auto flash = burstAt (at, towardWhite (colour, 0.45f), kw);
            flash.count = 1;
            flash.spread = 0.45f;
            flash.speed = 0.0f;
            flash.sizeFactor = 2.3f + 0.5f * u();
            flash.flash = 0.3f;
            out.push_back (flash);

            auto sparks = burstAt (at, towardWhite (colour, 0.30f), kw);
            sparks.count = countFrom (2, 4);
            sparks.direction = main.direction;
            sparks.spread = 1.15f;
            sparks.speed = 1.5f + 0.8f * u();
            sparks.sizeFactor = 0.4f;
            out.push_back (sparks);
        }
        else
        {
            designedStrike (style, note, key, r, isRoot, out);
        }
    }
}

// Styles 5 to 8 have their own cases and the default takes the rest. Each adds one flash and its
// own particles. The root factor r enlarges the flash in every style; the particle count, scale or
// speed also grows with it in some.
void KeyboardWidget::designedStrike (int style, int note, juce::Rectangle<float> key, float r, bool, std::vector<Fx::BurstSpec>& out) const
{
    const float kw = keyboard.getKeyWidth();
    // Turns the headroom, measured in key widths, into 0..1: 0 up to 1.5 key widths, 1 from 7.5
    // on. With 90 of headroom and keys 20 wide it is (4.5 - 1.5) / 6 = 0.5. The max avoids a
    // division by zero.
    const float q = juce::jlimit (0.0f, 1.0f, (headroom / std::max (kw, 1.0f) - 1.5f) / 6.0f);
    const float rw = key.getWidth();
    const auto at = emissionPoint (key);
    const auto colour = keyboard.heldColour (note).withAlpha (1.0f);
    const auto u = [this]
    { return (float) randomUnit(); };
    const auto countFrom = [this] (int lo, int hi)
    { return lo + std::min (hi - lo, (int) (randomUnit() * (hi - lo + 1))); };

    // Starts from the plain burst and marks the record as designed; the designed emitters in
    // effectSustain carry the same mark.
    const auto designed = [&] (juce::Point<float> p, juce::Colour c)
    {
        auto b = burstAt (p, c, kw);
        b.designed = 1;
        return b;
    };

    // A single motionless particle in a nearly white key colour. A root key makes it 1.25 times as
    // large, while `second` goes into the flash field unscaled.
    const auto addFlash = [&] (float size, float second)
    {
        auto b = designed (at, towardWhite (colour, 0.8f));
        b.count = 1;
        b.spread = 0.45f;
        b.speed = 0.0f;
        b.sizeFactor = size * r;
        b.flash = second;
        out.push_back (b);
    };

    switch (style)
    {
        case 5:
        {
            addFlash (3.4f + 0.6f * u(), 0.34f);
            // effectSustain mixes gold and white in the same shares for style 5, so change both
            // together to keep strike and held key in one colour.
            const auto gold = colour.interpolatedWith (juce::Colour (kGold), 0.35f);
            auto b = designed (at, towardWhite (gold, 0.15f));
            b.count = countFrom (26, 34);
            b.spread = 0.5f;
            b.speed = 2.3f * (0.8f + 0.2f * q);
            b.sizeFactor = 0.6f;
            out.push_back (b);
            break;
        }
        case 6:
        {
            addFlash (1.9f, 0.28f);
            auto b = designed (at, towardWhite (colour, 0.2f));
            // The root factor is applied after the draw, so a root key gets 115 to 156 particles
            // instead of 92 to 125.
            b.count = juce::roundToInt ((float) countFrom (92, 125) * r);
            b.direction = kUp + 0.08f * (u() - 0.5f);
            b.spread = 0.46f;
            b.speed = 0.5f * (0.75f + 0.25f * q);
            b.sizeFactor = 1.35f;
            b.emissionWidth = 0.7f * rw;
            out.push_back (b);
            break;
        }
        case 7:
        {
            // With keys 20 wide, q at 0.5 and a draw of 0.5, g is 20 * 0.775 * 8.25, about 128.
            const float g = kw * (0.55f + 0.45f * q) * (7.5f + 1.5f * u());
            const float sizes[] { 5.5f, 15.0f, 1.9f, 2.4f };
            // The three arrays are read in step, one entry per glow. The first three scales follow
            // g; the last is 9, or 11.25 on a root key, whatever the key width.
            const float scales[] { g, g, 0.8f * g, 9.0f * r };
            const juce::Colour colours[] { towardWhite (colour, 0.3f), colour, colour, towardWhite (colour, 0.5f) };
            for (int i = 0; i < 4; ++i)
            {
                auto glow = designed (at, colours[i]);
                glow.count = 1;
                glow.spread = 0.45f;
                glow.sizeFactor = sizes[i];
                glow.scale = scales[i];
                out.push_back (glow);
            }
            addFlash (1.5f, 0.2f);
            auto spray = designed (at, towardWhite (colour, 0.2f));
            spray.count = countFrom (7, 10);
            spray.spread = 0.07f;
            spray.speed = 0.95f * (0.6f + 0.4f * q);
            spray.sizeFactor = 0.9f;
            spray.emissionWidth = 0.3f * rw;
            out.push_back (spray);
            break;
        }
        case 8:
        {
            addFlash (2.3f, 0.28f);
            // Starts 0.42 key widths above the usual emission point, because a smaller y is higher
            // up.
            const juce::Point<float> from (at.x, at.y - 0.42f * kw);
            for (const float side : { juce::MathConstants<float>::pi, 0.0f })
            {
                auto spark = designed (from, towardWhite (colour, 0.35f));
                spark.count = 1;
                spark.direction = side;
                spark.spread = 0.45f;
                spark.sizeFactor = 6.5f;
                // Unlike the speeds of the other styles this one is multiplied by the key width:
                // 5.6 * 20 = 112 for keys 20 wide, a draw of 0.5 and no root. The trail's speed
                // ignores the root factor.
                spark.speed = (5.2f + 0.8f * u()) * kw * r;
                out.push_back (spark);

                auto trail = designed (from, colour);
                trail.count = 1;
                trail.direction = side;
                trail.spread = 0.45f;
                trail.sizeFactor = 4.2f;
                trail.speed = 3.0f * kw;
                out.push_back (trail);
            }
            break;
        }
        // effectBursts sends only styles above 4 here, so from there this case means 9 and up.
        default:
        {
            addFlash (1.5f, 0.2f);
            auto b = designed (at, towardWhite (colour, 0.35f));
            b.count = juce::roundToInt ((float) countFrom (9, 13) * r);
            b.spread = 0.55f;
            b.speed = 0.6f * (0.75f + 0.25f * q);
            b.sizeFactor = 0.95f;
            b.emissionWidth = 0.6f * rw;
            out.push_back (b);
            break;
        }
    }
}

// Builds one emitter record for each sounding note with a visible key; styles 0 and 1 have none.
// The branch for the style fills in the rate, which burstAt leaves at 0.
void KeyboardWidget::effectSustain (const MusicState& state, int style, std::vector<Fx::BurstSpec>& out) const
{
    if (style < 2)
        return;

    const float kw = keyboard.getKeyWidth();
    const double nowMs = clockMs();
    const double t = nowMs / 1000.0;

    for (const int note : state.notes)
    {
        const auto key = keyRect (note);
        if (key.getWidth() <= 0.0f || key.getHeight() <= 0.0f)
            continue;

        const auto at = emissionPoint (key);
        const auto colour = keyboard.heldColour (note).withAlpha (1.0f);
        const float rw = key.getWidth();
        auto b = burstAt (at, colour, kw);

        if (style < kFlameStyle)
        {
            b.count = 14;
            b.spread = 0.3f;
            b.speed = 0.18f;
            b.sizeFactor = 0.8f;
            b.emissionWidth = 0.6f * rw;
            b.rate = 9.0f;
        }
        else if (style == kFlameStyle)
        {
            const double struck = strikeMs[(size_t) juce::jlimit (0, 127, note)];
            // The age in seconds, held in 0..60. A note with no stored strike has time 0 and so
            // normally counts as old, which leaves it the steady part of the rate below.
            const double age = juce::jlimit (0.0, 60.0, (nowMs - struck) / 1000.0);
            // A different phase per note keeps neighbouring keys from flickering in step.
            const double ph = note * 12.9898;
            const double w1 = std::sin ((2.2 + 0.8 * std::sin (ph)) * t + 2.1 * ph);
            const double w2 = std::sin (0.7 * t + ph);
            const double w3 = std::sin (1.31 * t + 0.53 * ph);
            // The rate falls from the strike to a steady glow. With w1 at 0 it is 264 * 0.65,
            // about 172, at the strike and about 33 one second later. The flicker factor stays
            // within 0.3..1, so the rate never drops below about 10.
            b.rate = (float) ((230.0 * std::exp (-2.6 * age) + 34.0) * (0.65 + 0.35 * w1));
            b.direction = kUp + 0.05f * (float) w2;
            b.spread = 0.09f;
            b.count = 14;
            b.speed = 0.7f * (0.92f + 0.16f * (float) w3);
            b.emissionWidth = 0.55f * rw;
        }
        else
        {
            // Keys the pedal holds glow on at a third of the strength of keys under a finger;
            // black keys are narrower and emit a little less.
            const bool held = std::find (state.held.begin(), state.held.end(), note) != state.held.end();
            // A black key held only by the pedal gets 0.35 * 0.8 = 0.28, hence a rate of 16 *
            // 0.28, about 4.5.
            const float strength = (held ? 1.0f : 0.35f) * (HarmoKeyboardComponent::isBlackKey (note) ? 0.8f : 1.0f);
            b.designed = 1;
            b.count = 14;
            b.rate = 16.0f * strength;
            b.emissionWidth = 0.6f * rw;
            // The cases override the shared values set just above, so the switch has to follow
            // them. Each one sets the spread, which has no shared value.
            switch (style)
            {
                case 5:
                    b.argb = towardWhite (colour.interpolatedWith (juce::Colour (kGold), 0.35f), 0.15f).getARGB();
                    b.spread = 1.5f;
                    b.emissionWidth = 0.0f;
                    break;
                case 6:
                    b.spread = 0.22f;
                    break;
                case 7:
                    b.spread = 0.06f;
                    break;
                case 8:
                    b.count = 1;
                    b.spread = 0.45f;
                    b.sizeFactor = 4.2f;
                    b.rate = 6.0f * strength;
                    b.emissionWidth = 0.0f;
                    break;
                default:
                    b.spread = 0.3f;
                    break;
            }
        }
        out.push_back (b);
    }
}

// Returns false and leaves `line` untouched when the style has no hit line or the keyboard has no
// size. With no sounding notes it still returns true, with an empty note list.
bool KeyboardWidget::effectHitLine (const MusicState& state, int style, Fx::HitLineSpec& line) const
{
    if (style < kFlameStyle || keyboard.getWidth() <= 0 || keyboard.getHeight() <= 0)
        return false;

    line.x = (float) keyboard.getX();
    line.y = (float) keyboard.getY();
    line.width = (float) keyboard.getWidth();
    line.scale = 1.0f;
    line.keyWidth = keyboard.getKeyWidth();
    line.argb = LookContext::of (*this).theme().accent;
    // The caller's record may still hold notes from an earlier call, and the loop only appends.
    line.notes.clear();
    for (const int note : state.notes)
    {
        const auto key = keyRect (note);
        if (key.getWidth() <= 0.0f || key.getHeight() <= 0.0f)
            continue;
        line.notes.push_back ({ key.getCentreX(), key.getWidth(), keyboard.heldColour (note).withAlpha (1.0f).getARGB(), note });
    }
    return true;
}
