#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

/** An embedded face that draws the characters it lacks from a system fallback face.

    JUCE 7 on Linux draws a character missing from a face as that face's empty-box glyph and never
    falls back. This typeface asks FreeType which characters the embedded file really maps and
    sends the rest (symbols such as "✎" or "▾") to the fallback, a system sans face (DejaVu Sans
    where installed). Both faces number glyphs by character code, so a glyph number alone says
    which face draws it. Widths and outlines are in the usual height-normalised units.
    [[ any_thread ]] once constructed: the faces are only read, and the fallback, which may
    arrive later (the installed fonts are read after the first frame), is set once.
*/
class FallbackTypeface final : public juce::Typeface
{
public:
    /** Takes the primary typeface made from the file bytes (which must outlive this object: the
        embedded data is static) and a fallback; a null fallback leaves missing glyphs to the
        primary. Name and style are the primary's. */
    FallbackTypeface (juce::Typeface::Ptr primary, const void* fileData, size_t fileSize, juce::Typeface::Ptr fallback);
    ~FallbackTypeface() override;

    /** The system face used for missing characters: DejaVu Sans in the given style ("Bold" or
        "Book") when installed, else the system's default sans face. */
    static juce::Typeface::Ptr systemFallback (bool bold);

    /** Gives a face made without a fallback its fallback; a face that has one keeps it.
        [[ message_thread ]] */
    void setFallback (juce::Typeface::Ptr fallbackFace);

    /** True when the embedded file maps the character itself. */
    bool primaryHas (juce::juce_wchar character) const;

    const juce::Typeface::Ptr& getPrimary() const noexcept { return primary; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    struct Coverage;

    juce::Typeface& faceFor (juce::juce_wchar character) const;

    juce::Typeface::Ptr primary;
    juce::Typeface::Ptr heldFallback;                  // owns what fallback points to, never reset
    std::atomic<juce::Typeface*> fallback { nullptr }; // read by faceFor on any thread
    std::unique_ptr<Coverage> coverage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
