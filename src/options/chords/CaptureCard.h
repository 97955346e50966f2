#pragma once

#include "look/LookContext.h"
#include "music/ChordResult.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The painted middle of the chord capture card on the Chord definitions page: three pulsing dots
    and the instruction while listening, then the caught notes and what the detector calls them.
    The card's buttons and keyboard are components the page places around it. Pure drawing from
    the arguments. [[ message_thread ]]
*/
namespace CaptureCard
{
/** One listening dot at a moment: opacity 0.35 to 1 and diameter 5 to 7 px, following a sine. */
struct Dot
{
    juce::Point<float> centre;
    float opacity = 1.0f;
    float diameter = 5.0f;
};

/** Dot k (0..2) of the listening card in `area` at `seconds` on the high-resolution clock. */
Dot listeningDot (juce::Rectangle<int> area, int k, double seconds);

/** The strip the dots pulse in: what a steady repaint while listening needs to refresh. */
juce::Rectangle<int> dotRow (juce::Rectangle<int> area);

constexpr int kStripHeight = 64;    // the caught card's row of keyboard and buttons
constexpr int kTextBand = 56;       // added under that row when the text has no room beside it
constexpr int kMinTextColumn = 180; // the narrowest column the notes and the name are given

/** Where the notes and the name go: between the keyboard (keyboardWidth at the left) and 16 px
    before the "Recapture" button at recaptureX; in the band under the row when the card has one. */
juce::Rectangle<int> textColumn (juce::Rectangle<int> area, int keyboardWidth, int recaptureX);

/** The chord's name as the card prints it: "--" without a chord, the detector's own name in
    letter names and the first key, else rebuilt in the style and key (a slash only when the bass
    differs from the root). */
juce::String chordName (const ChordResult& reading, int style, int keyIndex);

/** The caught notes spelled in the key with their octave (middle C is C4), two spaces apart. */
juce::String noteNames (const std::vector<int>& notes, int style, int keyIndex);

void paintListening (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> area, double seconds);

/** keyboardWidth is the card's keyboard at the left; recaptureX the x of its "Recapture" button,
    where the text column ends 16 px before. */
void paintCaptured (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> area, const std::vector<int>& notes, int style, int keyIndex, int keyboardWidth, int recaptureX);
} // namespace CaptureCard
