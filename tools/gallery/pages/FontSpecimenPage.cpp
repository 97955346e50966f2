// A line of every embedded face and weight, with the symbols the text faces borrow from the
// fallback face, and the music fonts' clefs, notes and accidentals.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/Theme.h"

namespace
{
constexpr int kRowH = 40, kMusicRowH = 90;

const juce::String& sample()
{
    static const juce::String text = juce::String::fromUTF8 ("Cmaj7/E \xe2\x99\xaf\xe2\x99\xad 0123456789 The quick brown fox  \xe2\x9c\x8e \xe2\x96\xbe \xe2\x97\x8f \xe2\x86\x92");
    return text;
}

// SMuFL: G clef, F clef, whole and black noteheads, sharp, flat, natural, time signature 4.
constexpr juce::juce_wchar kMusicGlyphs[] { 0xE050, 0xE062, 0xE0A2, 0xE0A4, 0xE262, 0xE260, 0xE261, 0xE084 };

void paintSpecimen (juce::Graphics& g, juce::Rectangle<int> bounds, const Theme& theme)
{
    g.fillAll (juce::Colour (theme.bgBase));
    auto area = bounds.reduced (kMargin);

    const struct
    {
        const char* label;
        bool mono;
        int weight;
    } rows[] {
        { "Sans 400", false, 400 },
        { "Sans 500", false, 500 },
        { "Sans 600", false, 600 },
        { "Sans 700", false, 700 },
        { "Mono 400", true, 400 },
        { "Mono 500", true, 500 },
        { "Mono 600", true, 600 },
    };

    for (const auto& row : rows)
    {
        auto line = area.removeFromTop (kRowH);
        const auto font = row.mono ? HarmoFonts::mono ({}, 22.0f, row.weight) : HarmoFonts::sans ({}, 22.0f, row.weight);

        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (HarmoFonts::mono ({}, 12.0f, 400));
        g.drawText (juce::String (row.label) + "  " + font.getTypefaceStyle(), line.removeFromLeft (150), juce::Justification::centredLeft);

        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (font);
        g.drawText (sample(), line, juce::Justification::centredLeft);
    }

    for (const auto* family : { "Bravura", "Petaluma" })
    {
        auto line = area.removeFromTop (kMusicRowH);
        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (HarmoFonts::mono ({}, 12.0f, 400));
        g.drawText (family, line.removeFromLeft (150), juce::Justification::centredLeft);

        // Five staff lines one staff space apart; SMuFL glyphs are four spaces to the em.
        constexpr float kEm = 36.0f;
        const auto font = HarmoFonts::music (kEm, family);
        const float space = kEm / 4.0f;
        const float baseline = (float) line.getCentreY() + 2.0f * space;
        g.setColour (juce::Colour (theme.textDim));
        for (int i = 0; i < 5; ++i)
            g.drawHorizontalLine ((int) std::round (baseline - (float) i * space), (float) line.getX(), (float) line.getX() + 420.0f);

        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (font);
        // One glyph every four spaces: the faces' own word space is too narrow to read them apart.
        float x = (float) line.getX() + space;
        for (const auto glyph : kMusicGlyphs)
        {
            g.drawSingleLineText (juce::String::charToString (glyph), (int) std::round (x), (int) std::round (baseline - space));
            x += 4.0f * space;
        }
    }
}
} // namespace

GalleryPage fontSpecimenPage()
{
    return { "fonts", 1100, 2 * kMargin + 7 * kRowH + 2 * kMusicRowH, []
             { return std::make_unique<PaintedPage> (paintSpecimen); } };
}
