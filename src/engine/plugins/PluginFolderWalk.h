#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** Looking through plug-in folders for a scan, whatever they hold. A folder reached twice (a link
    back to a parent, two links to one place) is looked through once, by device and inode; the
    walk stops at a depth and an entry count no real plug-in folder comes near; module
    information is read only from a regular file of bounded size, opened without blocking. What
    the walk passes over is reported, so that the scan can say so. For an ordinary folder the
    files found, and their order, are those of JUCE's own VST3 search.

    Runs on a worker thread: nothing here touches the message thread. [[ any_thread ]]
*/
namespace PluginFolderWalk
{
struct Limits
{
    /** Deeper folders below a search path are not looked through. */
    int maxDepth = 16;

    /** Directory entries of one walk; the rest is not looked through. */
    int maxEntries = 200000;
};

/** Module information larger than this is not read; its bundle stays a candidate. */
constexpr juce::int64 kMaxModuleInfoBytes = 0x400000;

struct Skipped
{
    juce::String path;
    juce::String reason;
};

struct Found
{
    juce::StringArray files;
    std::vector<Skipped> skipped;
};

/** Every file or bundle below the paths that the format might load, not looking inside what it
    found. Returns early, with what it has, once `cancelled` is set. */
Found findFiles (juce::AudioPluginFormat& format,
                 const juce::FileSearchPath& paths,
                 const std::atomic<bool>& cancelled,
                 Limits limits = {});

/** The fast scan's instrument pre-filter of a VST3 bundle, by its module information: false only
    when that information is readable and names neither an instrument nor a synth. */
bool vst3MightBeInstrument (const juce::String& bundlePath, std::vector<Skipped>& skipped);
} // namespace PluginFolderWalk
