/*
 * Walks plug-in search paths for the files and bundles a format might load, and tells whether a
 * VST3 bundle could be an instrument. findFiles runs one Walk over all its paths, so the visited
 * folders, the entry count and the stop flag carry over from one path to the next, while folder()
 * recurses and gathers hits and skips in a single Found. vst3MightBeInstrument works apart from
 * the walk, on one bundle path, and answers true wherever the module information settles nothing.
 */
#include "engine/plugins/PluginFolderWalk.h"

#include "base/RegularFile.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace PluginFolderWalk
{
namespace
{
    using FolderId = std::pair<dev_t, ino_t>;

    class Walk
    {
    public:
        Walk (juce::AudioPluginFormat& f, const std::atomic<bool>& c, Limits l)
            : format (f)
            , cancelled (c)
            , limits (l)
        {
        }

        void folder (const juce::File& directory, int depth)
        {
            struct stat info
            {
            };

            // stat follows links: a link to a folder already looked through names the same inode.
            if (::stat (directory.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
                return;

            // The folder is marked before its entries are listed, so a link inside it that leads
            // back here ends at this check instead of recursing.
            if (! visited.insert ({ info.st_dev, info.st_ino }).second)
            {
                found.skipped.push_back ({ directory.getFullPathName(), "a folder already looked through" });
                return;
            }

            // A search path itself has depth 0: with maxDepth 16, a folder at depth 16 is still
            // listed and one at 17 is only reported.
            if (depth > limits.maxDepth)
            {
                found.skipped.push_back ({ directory.getFullPathName(), "more than " + juce::String (limits.maxDepth) + " folders deep" });
                return;
            }

            // The same listing, in the same order, as JUCE's own search.
            for (const auto& entry : juce::RangedDirectoryIterator (directory, false, "*", juce::File::findFilesAndDirectories))
            {
                if (stopped || cancelled.load (std::memory_order_relaxed))
                    return;

                // Files and folders of all the paths count together. With a limit of 3, the fourth
                // entry stops the walk.
                if (++entries > limits.maxEntries)
                {
                    // Outer levels of the recursion see the flag at their next entry and return,
                    // so the limit is reported once and not again at each level.
                    stopped = true;
                    found.skipped.push_back ({ directory.getFullPathName(),
                                               "the plug-in folders hold more than " + juce::String (limits.maxEntries)
                                                   + " entries; the rest was not looked through" });
                    return;
                }

                const auto file = entry.getFile();
                const auto path = file.getFullPathName();

                if (format.fileMightContainThisPluginType (path))
                {
                    // A bundle: its insides are the plug-in's own. A FIFO or device by that name
                    // would hold whoever opens it to load it.
                    if (entry.isDirectory() || RegularFile::check (file))
                        found.files.add (path);
                    else
                        found.skipped.push_back ({ path, "neither a folder nor a regular file" });
                }
                else if (entry.isDirectory())
                    folder (file, depth + 1);
            }
        }

        Found found;

    private:
        juce::AudioPluginFormat& format;
        const std::atomic<bool>& cancelled;
        const Limits limits;
        std::set<FolderId> visited;
        int entries = 0;
        bool stopped = false;
    };
} // namespace

Found findFiles (juce::AudioPluginFormat& format, const juce::FileSearchPath& paths, const std::atomic<bool>& cancelled, Limits limits)
{
    Walk walk (format, cancelled, limits);

    for (int i = 0; i < paths.getNumPaths(); ++i)
        walk.folder (paths[i], 0);

    // found is a member, so without the move the return would copy it.
    return std::move (walk.found);
}

bool vst3MightBeInstrument (const juce::String& bundlePath, std::vector<Skipped>& skipped)
{
    const auto contents = juce::File (bundlePath).getChildFile ("Contents");
    auto info = contents.getChildFile ("Resources").getChildFile ("moduleinfo.json");

    if (! info.existsAsFile())
        info = contents.getChildFile ("moduleinfo.json");

    // Without module information there is nothing to judge by, so the bundle stays a candidate.
    if (! info.existsAsFile())
        return true;

    juce::MemoryBlock bytes;
    const auto outcome = RegularFile::read (info, kMaxModuleInfoBytes, bytes);

    if (outcome == RegularFile::ReadOutcome::tooLarge)
    {
        skipped.push_back ({ info.getFullPathName(), "larger than " + juce::String (kMaxModuleInfoBytes) + " bytes; its bundle stays a candidate" });
        return true;
    }

    if (outcome != RegularFile::ReadOutcome::ok)
    {
        skipped.push_back ({ info.getFullPathName(), "not a readable regular file; its bundle stays a candidate" });
        return true;
    }

    // Module information is UTF-8 JSON; only the two ASCII markers matter, so the bytes are
    // searched as they are, whatever else they hold (nothing to decode, nothing to trust).
    const auto* begin = static_cast<const char*> (bytes.getData());
    // end stays put while begin may move past the byte order mark, so a file holding the mark
    // alone counts as empty below.
    const auto* end = begin + bytes.getSize();
    constexpr std::string_view byteOrderMark { "\xEF\xBB\xBF" };

    if (std::string_view (begin, bytes.getSize()).substr (0, byteOrderMark.size()) == byteOrderMark)
        begin += byteOrderMark.size();

    const auto holds = [begin, end] (std::string_view marker)
    { return std::search (begin, end, marker.begin(), marker.end()) != end; };

    // An empty file settles nothing and passes. The markers open with a quote but do not close it:
    // "Instrument|Synth" matches, "MyInstrument" does not, and a file naming only "Fx" gives
    // false.
    return begin == end || holds ("\"Instrument") || holds ("\"Synth");
}
} // namespace PluginFolderWalk
