#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The piano roll's backdrop and guides, kept as a picture at device resolution.

    The translucent backdrop blends over the whole widget; with the glow laid into the kept
    picture, a paint blends one image instead of the backdrop and the glow each. The picture is
    made anew only when the look or the device scale changes. [[ message_thread ]]
*/
class RollBackdrop
{
public:
    /** Everything the backdrop's pixels depend on. */
    struct Look
    {
        juce::Point<int> size;     // logical pixels
        juce::Colour fill;         // the backdrop, transparent when hidden
        juce::Colour guide;        // transparent when the guides are hidden
        std::vector<float> octave; // the left edges of the octave guides
        float edgeY = 0.0f;        // the middle of the edge line

        bool operator== (const Look&) const = default;
    };

    /** Paints the backdrop straight into g. */
    static void paint (juce::Graphics& g, const Look& look);

    /** Whether a kept picture lands on whole device pixels at this scale: drawn at a fraction
        of one it would blur the 1 px guides, so the roll then paints directly. */
    static bool keepsAt (float scale);

    /** The picture at `scale` (one that `keepsAt`), of `deviceSize` pixels, made anew when the
        look, the scale or the size changed. */
    const juce::Image& picture (const Look& look, float scale, juce::Point<int> deviceSize);

    /** Counts the pictures made: it moves whenever the picture does. */
    int generation() const noexcept { return made; }

private:
    Look kept;
    int made = 0;
    float keptScale = 0.0f;
    juce::Image image;
};
