/*
 * Draws the two states of the capture card from its arguments and keeps nothing between calls.
 * While listening, paintListening asks listeningDot for each dot and stacks two lines of text
 * below dotRow. Once notes are caught, paintCaptured takes its column from textColumn, runs the
 * detector on the notes and prints the results of noteNames and chordName. Heights are handed out
 * from the top down, so a short area squeezes the lower lines first and no height goes negative.
 */
#include "options/chords/CaptureCard.h"

#include "music/ChordDetector.h"
#include "music/NoteNames.h"

#include <cmath>

namespace
{
constexpr int kDotRow = 16, kDotSpacing = 14;
// One pulse takes 2 pi / 4.4, about 1.43 seconds. A lag of 0.2 seconds puts each dot 0.88 radians
// behind the one to its left.
constexpr double kPulseRate = 4.4, kDotLag = 0.2; // radians per second; seconds between dots

juce::Font tagFontKerned (juce::Font font, float kerning)
{
    font.setExtraKerningFactor (kerning);
    return font;
}

/** A label box as wide as its text plus 12 px, never wider than the column. */
int labelWidth (const juce::Font& font, const juce::String& text, int column)
{
    return juce::jmin (column, (int) std::ceil (font.getStringWidthFloat (text)) + 12);
}
} // namespace

namespace CaptureCard
{
juce::Rectangle<int> dotRow (juce::Rectangle<int> area)
{
    return area.withHeight (juce::jmin (kDotRow, area.getHeight()));
}

// The middle dot, k = 1, sits on the area's centre line and the others 14 px to either side. The
// state depends on the time passed in and not on a frame count, so a late or skipped repaint does
// not slow the pulse.
Dot listeningDot (juce::Rectangle<int> area, int k, double seconds)
{
    const int rowHeight = dotRow (area).getHeight();
    // Shifts the sine from -1..1 to 0..1, so p can drive both opacity and diameter.
    const double p = std::sin ((seconds - kDotLag * k) * kPulseRate) * 0.5 + 0.5;
    Dot dot;
    dot.centre = { (float) (area.getX() + area.getWidth() / 2 + (k - 1) * kDotSpacing), (float) (area.getY() + rowHeight / 2) };
    dot.opacity = (float) (0.35 + 0.65 * p);
    dot.diameter = (float) (2.0 * p + 5.0);
    return dot;
}

juce::String chordName (const ChordResult& reading, int style, int keyIndex)
{
    if (! reading.isChord())
        return "--";
    // The reading's own name serves only this one combination. Any other style or key has to be
    // spelled again from root, suffix and bass.
    if (style == NoteNames::kLetters && keyIndex == 0)
        return reading.name();
    return ChordDetector::buildName (reading.root, reading.suffix, reading.bassPitchClass(), style, keyIndex);
}

juce::String noteNames (const std::vector<int>& notes, int style, int keyIndex)
{
    juce::StringArray names;
    for (const int n : notes)
        names.add (NoteNames::midiNoteInKey (n, 4, style, keyIndex));
    return names.joinIntoString ("  ");
}

void paintListening (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> area, double seconds)
{
    const auto& theme = look.theme();
    const int X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    for (int k = 0; k < 3; ++k)
    {
        const auto dot = listeningDot (area, k, seconds);
        g.setColour (juce::Colour (theme.accent).withAlpha (dot.opacity));
        g.fillEllipse (juce::Rectangle<float> (dot.diameter, dot.diameter).withCentre (dot.centre));
    }
    const int D = dotRow (area).getHeight();
    // Each height is capped by what the ones above it left. At H = 30 the dots take 16 and the gap
    // 8, so the first line gets 6 and the second 0.
    const int G = juce::jmin (8, H - D), T = juce::jmin (20, H - D - G);
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (look.uiFont (14.0f, 400));
    g.drawText ("Play a chord on your keyboard", X, Y + D + G, W, T, juce::Justification::centredTop, false);
    g.setColour (juce::Colour (theme.textSecondary));
    g.setFont (look.uiFont (11.5f, 400));
    g.drawText ("Captured the moment you release. Hold the sustain pedal to take your time.", X, Y + D + G + T, W, juce::jmin (18, H - D - G - T), juce::Justification::centredTop, false);
}

juce::Rectangle<int> textColumn (juce::Rectangle<int> area, int keyboardWidth, int recaptureX)
{
    const int X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    // A card of 120 px gives a column starting at Y + 56 and 64 px high, the same height as the
    // strip, so paintCaptured needs no second layout. recaptureX plays no part here.
    if (H > kStripHeight) // the rows below start where the strip's rows would, 8 px down
        return { X, Y + kStripHeight - 8, W, H - kStripHeight + 8 };
    // With X = 0, W = 600, a 200 px keyboard and recaptureX = 480 this is -120 + 384 - 16 = 248.
    // The column then runs from 216 to 464, 16 px before the button. The outer jmax gives an empty
    // column when nothing is left.
    const int TW = juce::jmax (0, recaptureX - (X + W) + juce::jmax (0, W - (keyboardWidth + 16)) - 16);
    return { X + keyboardWidth + 16, Y, TW, H };
}

void paintCaptured (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> area, const std::vector<int>& notes, int style, int keyIndex, int keyboardWidth, int recaptureX)
{
    const auto& theme = look.theme();
    const auto column = textColumn (area, keyboardWidth, recaptureX);
    const int TX = column.getX(), TW = column.getWidth(), Y = column.getY();
    // Leaves 8 px above and below the text. A 64 px column has R = 48: 16 for the tag line and 32
    // for the name.
    const int R = juce::jmax (0, column.getHeight() - 16), L = juce::jmin (16, R);

    const auto tagFont = tagFontKerned (look.uiMonoFont (9.5f, 500), 0.14f);
    // labelWidth caps LW at TW, so the TW - LW given to the notes cannot be negative. CW below
    // works the same way.
    const int LW = labelWidth (tagFont, "CAPTURED", TW);
    g.setColour (juce::Colour (theme.accent));
    g.setFont (tagFont);
    g.drawText ("CAPTURED", TX, Y + 8, LW, L, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (theme.textSecondary));
    g.setFont (look.uiMonoFont (11.0f, 400));
    g.drawText (noteNames (notes, style, keyIndex), TX + LW, Y + 8, TW - LW, L, juce::Justification::centredLeft, false);

    const auto callsFont = look.uiFont (11.5f, 400);
    const int CW = labelWidth (callsFont, "Tonarium calls it", TW);
    g.setColour (juce::Colour (theme.textTertiary));
    g.setFont (callsFont);
    g.drawText ("Tonarium calls it", TX, Y + 8 + L, CW, R - L, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (look.uiMonoFont (22.0f, 500));
    g.drawText (chordName (ChordDetector::detect (notes), style, keyIndex), TX + CW, Y + 8 + L, TW - CW, R - L, juce::Justification::centredLeft, false);
}
} // namespace CaptureCard
