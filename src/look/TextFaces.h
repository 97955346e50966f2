#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Which font families can set the application's text, judged by their glyphs.

    A symbol face may carry a family name that says nothing (URW's dingbats are "D050000L") and
    may even map the letters' code points to its pictures, so a label set in it turns into
    pictures or empty boxes. A face counts as a text face when each Latin letter and digit maps,
    through a Unicode character map, to a glyph with an outline (JUCE 7 draws outlines only), and,
    where the face names its glyphs, when those glyphs carry the letters' own names ("A", "zero",
    "uni0041") for all but a few of them. FreeType reads the files. [[ any_thread ]]
*/
namespace TextFaces
{
/** Family name -> whether every scalable face found for it is a text face. */
using Families = std::map<juce::String, bool>;

/** Whether the face at faceIndex of this font data is a text face; false for data FreeType
    cannot read. */
bool drawsLatinText (const void* fileData, size_t fileSize, int faceIndex = 0);

/** The same for a face of a font file. */
bool drawsLatinText (const juce::File& fontFile, int faceIndex = 0);

/** Adds the faces of font data (every face of a collection) to families. */
void addFaces (const void* fileData, size_t fileSize, Families& families);

/** Adds the faces of every font file under folder, searched as JUCE 7 searches font folders
    (recursively; .ttf, .otf, .pfb and .pcf), to families. */
void addFolder (const juce::File& folder, Families& families);

/** The folders JUCE 7 reads the installed fonts from on Linux: those JUCE_FONT_PATH lists,
    else the <dir> entries of the system's fonts.conf. */
juce::StringArray installedFolders();
} // namespace TextFaces
