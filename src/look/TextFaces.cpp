#include "look/TextFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

    enum class Verdict
    {
        text,
        symbol,
        damaged
    };

    Verdict judge (FT_Face face)
    {
        // Without a Unicode map JUCE reads the face through its first map, where the letters'
        // codes are a symbol face's own.
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
            return Verdict::symbol;

        const auto letters = probes();
        int misnamed = 0;
        for (const auto c : letters)
        {
            const auto glyph = FT_Get_Char_Index (face, (FT_ULong) c);
            if (glyph == 0)
                return Verdict::symbol;
            // A letter the map promises but no outline draws: the file is broken (its glyph
            // offsets lead nowhere), not a face of other shapes.
            if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points <= 0)
                return Verdict::damaged;

            if (FT_HAS_GLYPH_NAMES (face))
            {
                char name[64] {};
                if (FT_Get_Glyph_Name (face, glyph, name, sizeof (name)) != 0 || ! namedFor (juce::String (juce::CharPointer_UTF8 (name)), c))
                    ++misnamed;
            }
        }
        return misnamed * kMisnamedDivisor <= letters.length() ? Verdict::text : Verdict::symbol;
    }

    bool listedByJuce (const Face& face)
    {
        // JUCE 7 lists scalable faces only.
        return face != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0 && face->family_name != nullptr;
    }

    bool isTextFace (const Face& face)
    {
        return listedByJuce (face) && judge (face.get()) == Verdict::text;
    }

    /** Counts a face JUCE would list in its family, unless it is damaged; returns its verdict,
        or nothing for a face JUCE does not list. */
    std::optional<Verdict> record (const Face& face, Families& families)
    {
        if (! listedByJuce (face))
            return std::nullopt;
        const auto verdict = judge (face.get());
        if (verdict != Verdict::damaged)
        {
            auto& faces = families[juce::String (juce::CharPointer_UTF8 (face->family_name))];
            ++(verdict == Verdict::text ? faces.text : faces.symbol);
        }
        return verdict;
    }

    /** The number of faces a file holds, as its first face says (1 for a single face). */
    int faceCount (const Face& first)
    {
        return (int) juce::jlimit<FT_Long> (1, std::numeric_limits<int>::max(), first->num_faces);
    }

    const char* const kFontExtensions = "ttf;pfb;pcf;otf"; // what JUCE 7's own scan reads

    /** The entries of a folder, sorted, without "." and "..". */
    std::vector<std::string> entriesOf (const std::string& folder)
    {
        std::vector<std::string> names;
        if (auto* dir = ::opendir (folder.c_str()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.emplace_back (entry->d_name);
            ::closedir (dir);
        }
        std::sort (names.begin(), names.end());
        return names;
    }
} // namespace

bool drawsLatinText (const void* fileData, size_t fileSize, int faceIndex)
{
    const Library lib;
    return isTextFace (openData (lib, fileData, fileSize, faceIndex));
}

bool drawsLatinText (const juce::File& fontFile, int faceIndex)
{
    const Library lib;
    return isTextFace (openFile (lib, fontFile, faceIndex));
}

void addFaces (const void* fileData, size_t fileSize, Families& families)
{
    const Library lib;
    int count = 1;
    for (int index = 0; index < count && index < kMaxFacesPerFile; ++index)
    {
        const auto face = openData (lib, fileData, fileSize, index);
        if (face == nullptr)
            continue;
        if (index == 0)
            count = faceCount (face);
        record (face, families);
    }
}

juce::Array<juce::File> fontFiles (const juce::StringArray& folders, const std::atomic<bool>& cancel)
{
    juce::Array<juce::File> files;
    std::set<std::pair<dev_t, ino_t>> seen; // every folder entered, by what it is, not by its path
    std::vector<std::string> pending;
    for (const auto& folder : folders)
        pending.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (folder).getFullPathName().toStdString());

    // The folders in the order given, each one's files before those of its subfolders.
    std::reverse (pending.begin(), pending.end());
    while (! pending.empty() && ! cancel.load())
    {
        const auto folder = pending.back();
        pending.pop_back();
        struct stat info = {};
        if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || ! seen.insert ({ info.st_dev, info.st_ino }).second)
            continue;

        std::vector<std::string> subfolders;
        for (const auto& name : entriesOf (folder))
        {
            const auto path = folder + "/" + name;
            // stat follows links: a link counts as what it leads to, a loop as a folder seen.
            if (::stat (path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR (info.st_mode))
                subfolders.push_back (path);
            else if (S_ISREG (info.st_mode) && juce::File (path).hasFileExtension (kFontExtensions))
                files.add (juce::File (path));
        }
        pending.insert (pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return files;
}

void readFiles (const juce::Array<juce::File>& files, Reading& reading, const std::atomic<bool>& cancel)
{
    const Library lib;
    for (const auto& file : files)
    {
        if (cancel.load())
            return;
        if (reading.facesRead >= kMaxFacesPerScan)
        {
            reading.leftOut.add (file.getFullPathName() + ": not read, " + juce::String (kMaxFacesPerScan) + " faces were read before it");
            continue;
        }

        bool drawable = false, damaged = false;
        int count = 1;
        for (int index = 0; index < count; ++index)
        {
            if (reading.facesRead >= kMaxFacesPerScan)
            {
                reading.leftOut.add (file.getFullPathName() + ": read in part, " + juce::String (kMaxFacesPerScan) + " faces were read");
                break;
            }
            ++reading.facesRead;
            const auto face = openFile (lib, file, index);
            if (face == nullptr)
                continue;
            if (index == 0)
            {
                count = faceCount (face);
                if (count > kMaxFacesPerFile)
                {
                    reading.leftOut.add (file.getFullPathName() + ": " + juce::String (count) + " faces, more than the "
                                         + juce::String (kMaxFacesPerFile) + " read of one file");
                    break;
                }
            }
            const auto verdict = record (face, reading.families);
            drawable = drawable || (verdict.has_value() && *verdict != Verdict::damaged);
            damaged = damaged || verdict == Verdict::damaged;
        }
        if (drawable)
            reading.drawable.add (file);
        else if (damaged)
            reading.leftOut.add (file.getFullPathName() + ": damaged, its letters draw nothing");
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
