#include "look/TextFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace TextFaces
{
namespace
{
    /** A FreeType library for one scan; FreeType libraries are not shared between threads. */
    struct Library
    {
        Library()
        {
            if (FT_Init_FreeType (&library) != 0)
                library = nullptr;
        }
        ~Library()
        {
            if (library != nullptr)
                FT_Done_FreeType (library);
        }
        FT_Library library = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Library)
    };

    struct FaceCloser
    {
        void operator() (FT_Face face) const { FT_Done_Face (face); }
    };
    using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

    Face openData (const Library& lib, const void* data, size_t size, int index)
    {
        FT_Face face = nullptr;
        if (lib.library == nullptr || data == nullptr || FT_New_Memory_Face (lib.library, static_cast<const FT_Byte*> (data), (FT_Long) size, index, &face) != 0)
            return {};
        return Face (face);
    }

    Face openFile (const Library& lib, const juce::File& file, int index)
    {
        FT_Face face = nullptr;
        if (lib.library == nullptr || FT_New_Face (lib.library, file.getFullPathName().toRawUTF8(), index, &face) != 0)
            return {};
        return Face (face);
    }

    const char* const kDigitNames[] { "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine" };

    /** The letters and digits every text of ours is made of. */
    juce::String probes()
    {
        return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    }

    /** Whether a glyph name is the standard one of the character: its own name or "uniXXXX" /
        "uXXXX", possibly with a variant suffix after a dot ("a.ss01", "one.tf"). */
    bool namedFor (juce::String name, juce::juce_wchar c)
    {
        name = name.upToFirstOccurrenceOf (".", false, false);
        const auto own = juce::CharacterFunctions::isDigit (c) ? juce::String (kDigitNames[c - '0']) : juce::String::charToString (c);
        const auto hex = juce::String::toHexString ((int) c).paddedLeft ('0', 4).toUpperCase();
        return name == own || name == "uni" + hex || name == "u" + hex;
    }

    // A face may name a few glyphs its own way; more than this share misnamed means the letters'
    // code points hold other glyphs (a symbol face mapping its pictures onto them).
    constexpr int kMisnamedDivisor = 4;

    bool isTextFace (FT_Face face)
    {
        // Without a Unicode map JUCE reads the face through its first map, where the letters'
        // codes are a symbol face's own.
        if (face == nullptr || (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
            return false;

        const auto letters = probes();
        int misnamed = 0;
        for (const auto c : letters)
        {
            const auto glyph = FT_Get_Char_Index (face, (FT_ULong) c);
            if (glyph == 0)
                return false;
            if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points <= 0)
                return false;

            if (FT_HAS_GLYPH_NAMES (face))
            {
                char name[64] {};
                if (FT_Get_Glyph_Name (face, glyph, name, sizeof (name)) != 0 || ! namedFor (juce::String (juce::CharPointer_UTF8 (name)), c))
                    ++misnamed;
            }
        }
        return misnamed * kMisnamedDivisor <= letters.length();
    }

    void record (const Face& face, Families& families)
    {
        if (face == nullptr || (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || face->family_name == nullptr)
            return; // JUCE 7 lists scalable faces only
        const juce::String family (juce::CharPointer_UTF8 (face->family_name));
        const bool text = isTextFace (face.get());
        const auto known = families.find (family);
        if (known == families.end())
            families.emplace (family, text);
        else
            known->second = known->second && text;
    }

    template <typename Open>
    void addEveryFace (Open open, Families& families)
    {
        int count = 1;
        for (int index = 0; index < count; ++index)
        {
            const auto face = open (index);
            if (face == nullptr)
                continue;
            if (index == 0)
                count = (int) juce::jlimit<FT_Long> (1, 1024, face->num_faces);
            record (face, families);
        }
    }
} // namespace

bool drawsLatinText (const void* fileData, size_t fileSize, int faceIndex)
{
    const Library lib;
    return isTextFace (openData (lib, fileData, fileSize, faceIndex).get());
}

bool drawsLatinText (const juce::File& fontFile, int faceIndex)
{
    const Library lib;
    return isTextFace (openFile (lib, fontFile, faceIndex).get());
}

void addFaces (const void* fileData, size_t fileSize, Families& families)
{
    const Library lib;
    addEveryFace ([&] (int index)
                  { return openData (lib, fileData, fileSize, index); },
                  families);
}

void addFolder (const juce::File& folder, Families& families)
{
    const Library lib;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (file.hasFileExtension ("ttf;pfb;pcf;otf"))
            addEveryFace ([&] (int index)
                          { return openFile (lib, file, index); },
                          families);
    }
}

juce::StringArray installedFolders()
{
    // The rule of JUCE 7's own font list (juce_linux_Fonts.cpp), so that the families judged
    // here are the ones it offers.
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("JUCE_FONT_PATH", {}), ";,", "");
    folders.removeEmptyStrings (true);

    if (folders.isEmpty())
    {
        for (const auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf", "/usr/local/etc/fonts/fonts.conf", "/usr/share/defaults/fonts/fonts.conf" })
        {
            const auto conf = juce::parseXML (juce::File (path));
            if (conf == nullptr)
                continue;
            for (const auto* dir : conf->getChildWithTagNameIterator ("dir"))
            {
                auto folder = dir->getAllSubText().trim();
                if (folder.isEmpty())
                    continue;
                if (dir->getStringAttribute ("prefix") == "xdg")
                {
                    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
                    if (dataHome.trimStart().isEmpty())
                        dataHome = "~/.local/share";
                    folder = juce::File (dataHome).getChildFile (folder).getFullPathName();
                }
                folders.add (folder);
            }
            break;
        }
    }

    if (folders.isEmpty())
        folders.add ("/usr/X11R6/lib/X11/fonts");
    folders.removeDuplicates (false);
    return folders;
}
} // namespace TextFaces
