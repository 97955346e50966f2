#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>

/** Which font families can set the application's text, judged by their glyphs, and the installed
    font files read safely and within a bound.

    A symbol face may carry a family name that says nothing (URW's dingbats are "D050000L") and
    may even map the letters' code points to its pictures, so a label set in it turns into
    pictures or empty boxes. A face counts as a text face when each Latin letter and digit maps,
    through a Unicode character map, to a glyph with an outline (JUCE 7 draws outlines only), and,
    where the face names its glyphs, when those glyphs carry the letters' own names ("A", "zero",
    "uni0041") for all but a few of them. A face that maps the letters but cannot draw them (a
    damaged copy: glyphs that fail to load or load empty) says nothing about its family. FreeType
    reads the files. [[ any_thread ]]
*/
namespace TextFaces
{
/** The faces found for one family, by what they are. */
struct FamilyFaces
{
    int text = 0;   // faces that draw Latin letters
    int symbol = 0; // readable faces with other glyphs where the letters would be

    /** A family sets text when it has a text face and no symbol face: a label in it may come out
        in any of its faces. Damaged faces are not counted either way. */
    bool setsText() const noexcept { return text > 0 && symbol == 0; }
};

/** Family name -> its faces. */
using Families = std::map<juce::String, FamilyFaces>;

// A start reads at most this many faces of one file: a collection of more is left out whole
// (JUCE's own scan would read every one of them, about 10 ms each).
constexpr int kMaxFacesPerFile = 64;
// ... and at most this many faces in all, so that no font folder can lengthen a start without end.
constexpr int kMaxFacesPerScan = 4096;

/** What reading font files found. */
struct Reading
{
    Families families;
    juce::Array<juce::File> drawable; // the files with a face that is not damaged, in the order read
    int facesRead = 0;                // faces FreeType opened, within kMaxFacesPerScan
    juce::StringArray leftOut;        // "<file>: <why>", for the files read in part or not at all
};

/** Whether the face at faceIndex of this font data is a text face; false for data FreeType
    cannot read. */
bool drawsLatinText (const void* fileData, size_t fileSize, int faceIndex = 0);

/** The same for a face of a font file. */
bool drawsLatinText (const juce::File& fontFile, int faceIndex = 0);

/** Adds the faces of font data (every face of a collection) to families. */
void addFaces (const void* fileData, size_t fileSize, Families& families);

/** The font files under the folders as JUCE 7 picks them (.ttf, .otf, .pfb and .pcf, searched
    recursively), each once: regular files only (never a pipe or a device, whose opening may
    block), and no folder entered twice, however links lead back to it. Stops early when cancel
    is set. */
juce::Array<juce::File> fontFiles (const juce::StringArray& folders, const std::atomic<bool>& cancel);

/** Reads the faces of the files into reading, within kMaxFacesPerFile and kMaxFacesPerScan
    (counting what reading has read already). Stops early when cancel is set. */
void readFiles (const juce::Array<juce::File>& files, Reading& reading, const std::atomic<bool>& cancel);

/** The folders JUCE 7 reads the installed fonts from on Linux: those JUCE_FONT_PATH lists,
    else the <dir> entries of the system's fonts.conf. */
juce::StringArray installedFolders();
} // namespace TextFaces
