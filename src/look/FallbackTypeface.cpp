/*
 * Joins two typefaces into one by choosing a face for each character. FreeType opens the font
 * bytes just to tell which characters they map; measuring and drawing stay with the two JUCE
 * faces. The choice is made in faceFor(), which layout, outlines and edge tables go through, so
 * they follow the same rule. The fallback is published through an atomic pointer while
 * heldFallback keeps it alive, so readers need no lock.
 */
#include "look/FallbackTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// Owns the FreeType handles. FreeType reads the bytes in place rather than copying them, which is
// why they must outlive this object.
struct FallbackTypeface::Coverage
{
    Coverage (const void* data, size_t size)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            // A null library tells the destructor there is nothing to release, and face stays null
            // too.
            library = nullptr;
            return;
        }

        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
            face = nullptr;
    }

    ~Coverage()
    {
        // The face goes first: closing the library also frees the faces opened from it, so the
        // reverse order would release the face twice.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    /** Without a readable face every character counts as covered, which is JUCE's own behaviour. */
    bool has (juce::juce_wchar c) const
    {
        return face == nullptr || FT_Get_Char_Index (face, (FT_ULong) c) != 0;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The base class is initialised before the members, so the name and style are read before
// primaryFace is moved from. It must not be null.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, const void* fileData, size_t fileSize, juce::Typeface::Ptr fallbackFace)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle())
    , primary (std::move (primaryFace))
    , heldFallback (std::move (fallbackFace))
    , coverage (std::make_unique<Coverage> (fileData, fileSize))
{
    fallback.store (heldFallback.get(), std::memory_order_release);
}

FallbackTypeface::~FallbackTypeface() = default;

void FallbackTypeface::setFallback (juce::Typeface::Ptr fallbackFace)
{
    // faceFor() hands out plain references, so replacing a fallback could free a face that another
    // thread is still using.
    if (heldFallback != nullptr || fallbackFace == nullptr)
        return;
    // Ownership is taken before the pointer is published, and the release store pairs with the
    // acquire load in faceFor().
    heldFallback = std::move (fallbackFace);
    fallback.store (heldFallback.get(), std::memory_order_release);
}

juce::Typeface::Ptr FallbackTypeface::systemFallback (bool bold)
{
    static const juce::String kFamily ("DejaVu Sans");
    const auto family = juce::Font::findAllTypefaceNames().contains (kFamily) ? kFamily
                                                                              : juce::Font::getDefaultSansSerifFontName();
    // Straight to the system: a look-and-feel that maps family names must not be consulted here.
    return juce::Font::getDefaultTypefaceForFont (juce::Font (family, bold ? "Bold" : "Book", 10.0f));
}

bool FallbackTypeface::primaryHas (juce::juce_wchar character) const
{
    return coverage->has (character);
}

juce::Typeface& FallbackTypeface::faceFor (juce::juce_wchar character) const
{
    auto* face = fallback.load (std::memory_order_acquire);
    // ASCII stays with the primary without a lookup, even where the file lacks the character.
    if (face == nullptr || character < 0x80 || coverage->has (character))
        return *primary;

    return *face;
}

// Line metrics come from the primary alone, so a fallback character does not change the line
// height.
float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // Runs of characters that one face draws, measured by that face so that its kerning holds
    // inside the run; runs are laid end to end.
    xOffsets.add (0.0f);
    float x = 0.0f;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        auto& face = faceFor (*p);
        const auto start = p;

        while (! p.isEmpty() && &faceFor (*p) == &face)
            ++p;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face.getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs.getUnchecked (i));
            // A run's offsets begin with its own 0, which is skipped: a run starting at x = 1.0
            // with offsets 0, 0.5, 1.1 adds 1.5 and 2.1, and the next run starts at 2.1.
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return faceFor ((juce::juce_wchar) glyphNumber).getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return faceFor ((juce::juce_wchar) glyphNumber).getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}
