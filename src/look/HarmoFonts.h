#pragma once

#include <juce_graphics/juce_graphics.h>

/** The only source of fonts in the application.

    Holds the typefaces of the embedded files (IBM Plex Sans 400-700, IBM Plex Mono 400-600,
    Bravura, Petaluma). The families the user may choose for the interface and for widget text
    live in the look context, which asks for fonts here with them (empty means the embedded
    faces). Weights are on the 100-900 scale. Sizes are JUCE font heights, except for `music`,
    which takes the em size.

    Before `loadEmbeddedTypefaces` every request falls back to the installed family "Avenir Next";
    the look-and-feel loads them before any window content exists. JUCE 7 on Linux cannot find
    in-memory faces by family name, so fonts are made from the typefaces themselves, and
    `typefaceFor` lets a look-and-feel map a font that names an embedded family back to its face.
    The embedded sans and mono faces draw characters they lack (such as "✎") from a system face.
    [[ message_thread ]] everything here.
*/
namespace HarmoFonts
{
/** Makes the typefaces of the nine embedded files, once; later calls do nothing. A file that
    cannot be read leaves its face empty, and requests fall back to the next lighter face. After
    startLoading it waits for that load instead; without it, it reads the installed fonts too
    before it returns (as tests and tools want them). */
void loadEmbeddedTypefaces();

/** Starts making the typefaces on a thread of their own, so that start-up does other work
    meanwhile, and reading the installed fonts on another, which nothing waits for: they are
    taken in on the message thread when read (installedFontsRead), and every window then lays out
    and paints again. Until loadEmbeddedTypefaces has waited for the first, nothing else may ask
    for a font, here or through JUCE; the desktop must exist (see StandaloneShell). Does nothing
    once loaded or started. */
void startLoading();

/** True once the installed fonts have been read and taken in: JUCE lists their families, the
    text families are known and the embedded faces draw what they lack from a system face. JUCE's
    list holds only the files read (see FontStage), within the bounds of TextFaces. */
bool installedFontsRead();

/** The chosen family, or without one the embedded sans (or mono) face. */
juce::Font sans (const juce::String& chosenFamily, float size, int weight);
juce::Font mono (const juce::String& chosenFamily, float size, int weight);

/** Whether a family sets our texts: false when one of its faces lacks a Latin letter or digit,
    or has other glyphs where they would be (music, symbol and emoji faces), or when every face of
    it is damaged; see TextFaces. True for a family no font file names, which JUCE draws in its
    default face. */
bool isTextFamily (const juce::String& family);

/** Makes the fonts in a folder available, as installed ones, and judges their families, as the
    installed ones are read. */
void addFontFolder (const juce::File& folder);

/** The embedded sans or mono face for their family names (exact, case-sensitive; empty gives
    sans), else the installed family, bold from weight 600 on; the embedded sans for a family
    that is no text family. */
juce::Font familyFont (const juce::String& family, float size, int weight);

/** Petaluma when family is exactly "Petaluma", else Bravura, sized so that its em is size
    pixels (a point height as type is measured: one staff space is size / 4). */
juce::Font music (float size, const juce::String& family);

/** "IBM Plex Sans" as the embedded file declares it ("Avenir Next" before loading). */
juce::String sansFamilyName();

/** "IBM Plex Mono" as the embedded file declares it. */
juce::String monoFamilyName();

/** The two embedded families first, then every other embedded and installed text family,
    sorted, each once: what the user may choose for labels. */
juce::StringArray availableFamilies();

/** The embedded face a font names (family and style, or its typeface when it carries one of
    ours), or null when the font names no embedded face. For a look-and-feel's typeface lookup. */
juce::Typeface::Ptr typefaceFor (const juce::Font& font);
} // namespace HarmoFonts
