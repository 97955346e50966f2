#pragma once

#include <juce_graphics/juce_graphics.h>

/** The small sums the keyboard painters share: overlay alphas, whole-pixel line and shadow
    sizes, the shadow image's cache key and the label sizing. Kept apart from the component so
    that tests can check them with plain numbers. [[ message_thread ]] everything here.
*/
namespace KeyPaint
{
/** 1 − (1 − a)²: how strongly a translucent overlay of alpha a is drawn over a key face, so a
    faint hover or press still reads on a light key. */
float liftedAlpha (float alpha);

/** The colour with its alpha lifted (see `liftedAlpha`). */
juce::Colour lifted (juce::Colour colour);

/** Width of the lines between keys for a white-key width: round (0.045 × kw) within 1..3. */
int edgeLineWidth (float keyWidth);

/** Blur radius of a black key's drop shadow: max (round (0.3 × kw), 2). */
int shadowRadius (float keyWidth);

/** How far a black key's shadow falls below it: max (round (0.08 × kw), 1). */
int shadowOffset (float keyWidth);

/** The hash every keyboard cache key starts from, and one step of folding a value into it. */
inline constexpr juce::uint64 kHashSeed = 0x14650FB0739D0383ull;
inline constexpr juce::uint64 kHashPrime = 0x100000001B3ull;

inline constexpr juce::uint64 fold (juce::uint64 h, juce::uint64 v) noexcept
{
    return (h ^ v) * kHashPrime;
}

/** Everything the image of all black-key shadows depends on. */
struct ShadowKeyInputs
{
    int width = 0, height = 0; // component size
    juce::uint64 notesHash = kHashSeed;
    float keyWidth = 0.0f;
    float scale = 1.0f;
    int rangeStart = 0, rangeEnd = 0;
    float blackCorner = 0.0f;
};

/** The 64-bit key of the black-key shadow image. */
juce::uint64 shadowImageKey (const ShadowKeyInputs& in);

/** The key of everything a whole-keyboard image's geometry depends on, started from `h`:
    size, white-key width, pixel scale in hundredths and range. */
juce::uint64 geometryKey (juce::uint64 h, int width, int height, float keyWidth, float scale, int rangeStart, int rangeEnd);

/** A key's centre along the component, −1 at its left end to +1 at its right end (0 for a
    component without width). */
float centrePosition (float keyX, float keyWidth, float componentWidth);

/** The grand's fallboard band along the top: lacquer and then red felt, as fractions of the
    keyboard's height. */
inline constexpr float kPhotoLacquer = 0.05f;
inline constexpr float kPhotoFelt = 0.014f;

/** The grand's black-key top face moves away from the centre, more towards the ends: the
    signed shift in pixels for a key of the component, its overhang beyond a tenth of the key's
    width snapped to whole pixels (a pressed key shifts 0.88 as far). */
float perspectiveShift (float keyX, float keyWidth, float componentWidth, bool down);

/** The top of a grand black key's front lip for the key area's top, width and length. */
float photoLipTop (float top, float width, float length, bool down);

/** The grand black keys' film grain: 128 by 128 pixels, the same in every run. */
const juce::Image& photoGrain();

/** Perceived brightness of a colour's RGB, 0..1: sqrt (0.241 R² + 0.691 G² + 0.068 B²). */
float perceivedBrightness (juce::Colour colour);

/** The label font size for a white-key width, white-key inset, black-key width proportion and
    the width the widest label takes at size 100. `blackLabels` tells whether black keys fit
    labels at that size. Below 8 there are no labels (the size is then returned as it is). */
struct LabelSize
{
    float size = 0.0f;
    bool blackLabels = false;
};
LabelSize labelSize (float keyWidth, float keyInset, float blackWidthProportion, float sampleWidthAt100);

/** The size of the octave name on a C key: 0.6 × kw within 8..26. */
float octaveLabelSize (float keyWidth);
} // namespace KeyPaint
