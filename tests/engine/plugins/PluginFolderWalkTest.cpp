/*
 * Builds folder trees on disk, with links, FIFOs and devices among them, and checks what
 * PluginFolderWalk finds there and what it says it passed over. The walk tests hand findFiles a
 * set of search paths and a cancel flag, then compare the files found and the reasons for
 * skipping. The last test puts one kind of module information into a bundle and asks whether that
 * bundle is still a candidate. Inputs that could block or never end are tried under a HangGuard,
 * which has to be declared before the call it watches.
 */
#include "engine/plugins/PluginFolderWalk.h"
#include "support/HangGuard.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** A bundle as the VST3 format knows one: a folder named *.vst3. */
juce::File makeBundle (const juce::File& file)
{
    // createDirectory makes missing parents too, so one call for Vendor/Sub/Sub2/C.vst3 creates
    // the whole path down to Contents.
    file.getChildFile ("Contents").createDirectory();
    return file;
}

// The ASSERT needs a function returning void and leaves only this helper when it fails: the test
// is marked as failed but runs on.
void link (const juce::File& target, const juce::File& at)
{
    // The target need not exist, which is what lets a test make a dangling link.
    ASSERT_TRUE (target.createSymbolicLink (at, true)) << at.getFullPathName();
}

// Keeps the order given. The result is compared with a case-sensitively sorted list, so callers
// write the names in that order: ".hidden" before "A.vst3", "Linked.vst3" before "LinkedFolder".
juce::StringArray under (const juce::File& root, std::initializer_list<const char*> relative)
{
    juce::StringArray paths;
    for (const auto* r : relative)
        paths.add (root.getChildFile (r).getFullPathName());
    return paths;
}

// One entry containing the text is enough; other entries may be there for other reasons. An empty
// list gives false.
bool anySkippedFor (const std::vector<PluginFolderWalk::Skipped>& skipped, const juce::String& reasonPart)
{
    return std::any_of (skipped.begin(), skipped.end(), [&] (const auto& s)
                        { return s.reason.contains (reasonPart); });
}

// The cancel flag for walks that are to run to their end; being const, it cannot be set by one
// test and stop another.
const std::atomic<bool> kGoOn { false };
} // namespace

// What a scan finds in an ordinary folder stays what JUCE's own search finds, in its order: links
// to bundles and folders elsewhere, hidden folders, a bundle that is a plain file, bundles inside
// bundles left alone.
TEST (PluginFolderWalk, FindsInAnOrdinaryFolderExactlyWhatTheFormatsOwnSearchFinds)
{
    const auto root = TestPaths::freshFolder ("walk-ordinary");
    // Lies outside the root, so E and F can be found only through the links made below.
    const auto elsewhere = TestPaths::freshFolder ("walk-elsewhere");
    makeBundle (root.getChildFile ("A.vst3"));
    makeBundle (root.getChildFile ("A.vst3/Contents/Inner.vst3"));
    makeBundle (root.getChildFile ("Vendor/B.vst3"));
    makeBundle (root.getChildFile ("Vendor/Sub/Sub2/C.vst3"));
    ASSERT_TRUE (root.getChildFile ("Vendor/Plain.vst3").replaceWithText ("a file"));
    ASSERT_TRUE (root.getChildFile ("readme.txt").replaceWithText ("words"));
    makeBundle (root.getChildFile (".hidden/D.vst3"));
    makeBundle (elsewhere.getChildFile ("E.vst3"));
    makeBundle (elsewhere.getChildFile ("Folder/F.vst3"));
    // A bundle reached through a link is expected under the link's own path, Linked.vst3, not
    // under the target's.
    link (elsewhere.getChildFile ("E.vst3"), root.getChildFile ("Linked.vst3"));
    link (elsewhere.getChildFile ("Folder"), root.getChildFile ("LinkedFolder"));
    // The target is never created. The link is expected neither among the files nor among the
    // skipped entries.
    link (root.getChildFile ("nowhere"), root.getChildFile ("Dangling.vst3"));

    juce::VST3PluginFormat format;
    const juce::FileSearchPath paths (root.getFullPathName());
    const auto found = PluginFolderWalk::findFiles (format, paths, kGoOn);

    // Compared before sorting, so the order has to agree as well. The two flags ask for a
    // recursive search and leave out plug-ins that need asynchronous creation.
    EXPECT_EQ (found.files, format.searchPathsForPlugins (paths, true, false));
    // The order of a folder listing depends on the file system, so the fixed list is compared with
    // a sorted copy.
    auto sorted = found.files;
    sorted.sort (false);
    EXPECT_EQ (sorted, under (root, { ".hidden/D.vst3", "A.vst3", "Linked.vst3", "LinkedFolder/F.vst3", "Vendor/B.vst3", "Vendor/Plain.vst3", "Vendor/Sub/Sub2/C.vst3" }));
    EXPECT_TRUE (found.skipped.empty());
}

// Folders that would make a plain walk endless or exponential: each is looked through once, to a
// bounded depth and entry count, and what was passed over is said.
TEST (PluginFolderWalk, LooksThroughEachFolderOnceToABoundedDepthAndCount)
{
    // One tree, the way it is searched and the outcome. The limits are the depth first, then the
    // number of entries; empty braces take the defaults. The count is checked in each case, the
    // names only when some are given.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& root)> make;
        std::vector<const char*> searched; // relative to the root; the root itself when empty
        PluginFolderWalk::Limits limits;
        int count;
        std::vector<const char*> expected; // by name, unless the listing's order decides which
        const char* skippedReason;         // nullptr: nothing passed over
    };

    // Only names the path; makeBundle creates it. With a limit of 3, chain (root, 3) ends in
    // d1/d2/d3, where the bundle is still found, while chain (root, 4) puts it in d4, which is not
    // looked through, so the count is 0.
    const auto chain = [] (const juce::File& root, int depth)
    {
        auto folder = root;
        for (int i = 1; i <= depth; ++i)
            folder = folder.getChildFile ("d" + juce::String (i));
        return folder;
    };

    const Case cases[] {
        { "two links back to the root",
          [] (const juce::File& root)
          {
              // Followed blindly, two links to the root double the paths at each level: 2, 4, 8
              // and so on. A.vst3 must still come out once.
              makeBundle (root.getChildFile ("A.vst3"));
              link (root, root.getChildFile ("back1"));
              link (root, root.getChildFile ("back2"));
          },
          {},
          {},
          1,
          { "A.vst3" },
          "a folder already looked through" },
        { "a link from deep inside back up",
          [] (const juce::File& root)
          {
              makeBundle (root.getChildFile ("a/b/B.vst3"));
              root.getChildFile ("a/b/c").createDirectory();
              // Closes a loop: a/b/c/up is a again. The bundle is expected as a/b/B.vst3 and not a
              // second time as a/b/c/up/b/B.vst3.
              link (root.getChildFile ("a"), root.getChildFile ("a/b/c/up"));
          },
          {},
          {},
          1,
          { "a/b/B.vst3" },
          "a folder already looked through" },
        { "two search paths naming one folder",
          [] (const juce::File& root)
          {
              makeBundle (root.getChildFile ("real/A.vst3"));
              // Both search paths lead to one folder. "real" is searched first, so the bundle
              // carries that path and "alias" is the one passed over.
              link (root.getChildFile ("real"), root.getChildFile ("alias"));
          },
          { "real", "alias" },
          {},
          1,
          { "real/A.vst3" },
          "a folder already looked through" },
        { "a FIFO and a device named like bundles",
          [] (const juce::File& root)
          {
              makeBundle (root.getChildFile ("A.vst3"));
              // Opening a FIFO to read blocks until something opens it to write, and /dev/zero
              // never reaches an end, so a name ending in .vst3 must not be enough.
              ASSERT_EQ (::mkfifo (root.getChildFile ("Pipe.vst3").getFullPathName().toRawUTF8(), 0600), 0);
              link (juce::File ("/dev/zero"), root.getChildFile ("Zero.vst3"));
          },
          {},
          {},
          1,
          { "A.vst3" },
          "neither a folder nor a regular file" },
        { "a bundle at the deepest folder looked through",
          [&] (const juce::File& root)
          { makeBundle (chain (root, 3).getChildFile ("Deep.vst3")); },
          {},
          { 3, 1000 },
          1,
          { "d1/d2/d3/Deep.vst3" },
          nullptr },
        { "a bundle one folder deeper",
          [&] (const juce::File& root)
          { makeBundle (chain (root, 4).getChildFile ("Deeper.vst3")); },
          {},
          { 3, 1000 },
          0,
          {},
          "more than 3 folders deep" },
        { "as many entries as allowed",
          [] (const juce::File& root)
          {
              // Exactly the limit of 3 is not too many, so nothing is skipped. The Contents
              // folders inside the bundles do not count, or there would be six entries.
              for (auto* name : { "A.vst3", "B.vst3", "C.vst3" })
                  makeBundle (root.getChildFile (name));
          },
          {},
          { 16, 3 },
          3,
          { "A.vst3", "B.vst3", "C.vst3" },
          nullptr },
        { "one entry more",
          [] (const juce::File& root)
          {
              // Which three of the four are found depends on the listing's order, so this case
              // gives no names and checks only the count and the reason.
              for (auto* name : { "A.vst3", "B.vst3", "C.vst3", "D.vst3" })
                  makeBundle (root.getChildFile (name));
          },
          {},
          { 16, 3 },
          3,
          {},
          "more than 3 entries" },
    };

    juce::VST3PluginFormat format;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = TestPaths::freshFolder ("walk-hostile");
        c.make (root);
        juce::FileSearchPath paths;
        if (c.searched.empty())
            paths.add (root);
        for (const auto* s : c.searched)
            paths.add (root.getChildFile (s));

        const HangGuard guard (c.what, 10000);
        const auto found = PluginFolderWalk::findFiles (format, paths, kGoOn, c.limits);

        EXPECT_EQ (found.files.size(), c.count);
        if (! c.expected.empty())
        {
            auto sorted = found.files;
            sorted.sort (false);
            juce::StringArray expected;
            for (const auto* e : c.expected)
                expected.add (root.getChildFile (e).getFullPathName());
            EXPECT_EQ (sorted, expected);
        }

        // Without a reason in the case, nothing at all may have been skipped. The message looks at
        // the first entry only after checking that there is one.
        if (c.skippedReason == nullptr)
            EXPECT_TRUE (found.skipped.empty());
        else
            EXPECT_TRUE (anySkippedFor (found.skipped, c.skippedReason)) << (found.skipped.empty() ? "" : found.skipped[0].reason);
    }
}

// The flag is set before the call. The second walk, with the flag unset, finds the bundle, which
// shows that the first came back empty because of the flag and not because of the tree.
TEST (PluginFolderWalk, StopsAtOnceWhenCancelled)
{
    const auto root = TestPaths::freshFolder ("walk-cancelled");
    makeBundle (root.getChildFile ("A.vst3"));
    juce::VST3PluginFormat format;
    const std::atomic<bool> cancelled { true };
    EXPECT_TRUE (PluginFolderWalk::findFiles (format, juce::FileSearchPath (root.getFullPathName()), cancelled).files.isEmpty());
    EXPECT_EQ (PluginFolderWalk::findFiles (format, juce::FileSearchPath (root.getFullPathName()), kGoOn).files.size(), 1);
}

// The fast scan's pre-filter reads module information only from a bounded regular file; anything
// else keeps the bundle a candidate, as unreadable information always did, and is said.
TEST (PluginFolderWalk, ReadsModuleInformationOnlyFromABoundedRegularFile)
{
    // Names neither an instrument nor a synth, so a bundle is ruled out only if this text was
    // really read.
    const auto fx = juce::String ("{ \"Sub Categories\": [ \"Fx\", \"Delay\" ] }");
    // Fills up with spaces to an exact number of bytes: the 39 bytes of fx padded to 100 get 61
    // spaces. The size must not be smaller than the text.
    const auto padded = [] (const juce::String& text, juce::int64 size)
    { return text + juce::String::repeatedString (" ", (int) (size - (juce::int64) text.getNumBytesAsUTF8())); };

    struct Case
    {
        const char* what;
        std::function<void (const juce::File& contents)> make;
        bool candidate;
        const char* skippedReason;
    };

    const auto write = [] (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        // Written as UTF-8 without a byte-order mark and with line ends untouched, so the file has
        // exactly the bytes the size cases count on.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    };
    const auto writeBytes = [] (const juce::File& file, const void* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (data, size));
    };

    const Case cases[] {
        { "none", [] (const juce::File&) {}, true, nullptr },
        { "an effect", [&] (const juce::File& c)
          { write (c.getChildFile ("Resources/moduleinfo.json"), fx); },
          false,
          nullptr },
        { "an instrument, directly in Contents", [&] (const juce::File& c)
          { write (c.getChildFile ("moduleinfo.json"), "{ \"Sub Categories\": [ \"Instrument\", \"Synth\" ] }"); },
          true,
          nullptr },
        { "a synth", [&] (const juce::File& c)
          { write (c.getChildFile ("moduleinfo.json"), "{ \"Synth\": 1 }"); },
          true,
          nullptr },
        { "empty", [&] (const juce::File& c)
          { write (c.getChildFile ("moduleinfo.json"), {}); },
          true,
          nullptr },
        { "a byte-order mark only", [&] (const juce::File& c)
          { writeBytes (c.getChildFile ("moduleinfo.json"), "\xEF\xBB\xBF", 3); },
          true,
          nullptr },
        { "a byte-order mark and an effect", [&] (const juce::File& c)
          {
              // The mark in front must not hide the text: the outcome is the same as for the
              // effect without it.
              juce::MemoryBlock bytes ("\xEF\xBB\xBF", 3);
              bytes.append (fx.toRawUTF8(), fx.getNumBytesAsUTF8());
              writeBytes (c.getChildFile ("moduleinfo.json"), bytes.getData(), bytes.getSize());
          },
          false,
          nullptr },
        { "a folder in Resources, an effect in Contents", [&] (const juce::File& c)
          {
              // A folder in the first place does not end the search: the file in Contents is still
              // read, and nothing is reported.
              c.getChildFile ("Resources/moduleinfo.json").createDirectory();
              write (c.getChildFile ("moduleinfo.json"), fx);
          },
          false,
          nullptr },
        { "an effect of exactly the bound", [&] (const juce::File& c)
          { write (c.getChildFile ("moduleinfo.json"), padded (fx, PluginFolderWalk::kMaxModuleInfoBytes)); },
          false,
          nullptr },
        { "an effect one byte over the bound", [&] (const juce::File& c)
          { write (c.getChildFile ("moduleinfo.json"), padded (fx, PluginFolderWalk::kMaxModuleInfoBytes + 1)); },
          true,
          "larger than 4194304 bytes" },
        { "5 MB", [&] (const juce::File& c)
          { write (c.getChildFile ("moduleinfo.json"), padded (fx, 5 * 1024 * 1024)); },
          true,
          "larger than 4194304 bytes" },
        { "a FIFO", [] (const juce::File& c)
          {
              // makeBundle creates only Contents, and mkfifo does not create missing parents.
              c.getChildFile ("Resources").createDirectory();
              ASSERT_EQ (::mkfifo (c.getChildFile ("Resources/moduleinfo.json").getFullPathName().toRawUTF8(), 0600), 0);
          },
          true,
          "not a readable regular file" },
        { "a link to /dev/zero", [] (const juce::File& c)
          { link (juce::File ("/dev/zero"), c.getChildFile ("moduleinfo.json")); },
          true,
          "not a readable regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new bundle for each case, so no module information from the case before can answer for
        // this one.
        const auto bundle = makeBundle (TestPaths::freshFolder ("moduleinfo-cases").getChildFile ("X.vst3"));
        c.make (bundle.getChildFile ("Contents"));

        std::vector<PluginFolderWalk::Skipped> skipped;
        const HangGuard guard (c.what, 10000);
        EXPECT_EQ (PluginFolderWalk::vst3MightBeInstrument (bundle.getFullPathName(), skipped), c.candidate);

        if (c.skippedReason == nullptr)
            EXPECT_TRUE (skipped.empty());
        else
            EXPECT_TRUE (anySkippedFor (skipped, c.skippedReason));
    }
}
