/*
 * Turns crash-report files into Crash records, at most once per process. scanOnce runs scanFolder
 * under the lock and stores the result; takePendingPrompt and recentCrashes read that shared
 * record under the same lock. scanFolder picks files by modification time, hands their text to
 * readReport, then moves the state file's time forward so that the next run starts from there.
 * readReport decodes through the small var helpers, which turn missing or mistyped JSON members
 * into plain defaults, so a damaged report gives a poorer summary or nothing.
 */
#include "online/CrashReports.h"

#include "base/AppPaths.h"
#include "base/NumberText.h"
#include "base/SafeJson.h"
#include "base/TonariumLog.h"

namespace TonariumCrashReports
{
namespace
{
    // Guards found, scanned and promptPending, which are read and written only while it is held.
    juce::CriticalSection lock;
    juce::Array<Crash> found;
    bool scanned = false;
    bool promptPending = false;

    /** Outside numbers as int64 without undefined conversions: out-of-range doubles become 0. */
    juce::int64 integerOf (const juce::var& value)
    {
        if (value.isDouble())
        {
            const auto d = (double) value;
            // The limits lie just inside the int64 range (about 9.22e18). NaN fails both
            // comparisons and so also gives 0.
            return d > -9.0e18 && d < 9.0e18 ? (juce::int64) d : 0;
        }
        if (value.isString())
            return NumberText::readInt64 (value.toString());
        return (juce::int64) value;
    }

    // Tells a missing member from one that is zero, which reading the value alone cannot.
    bool has (const juce::var& object, const char* member)
    {
        const auto* dynamicObject = object.getDynamicObject();
        return dynamicObject != nullptr && dynamicObject->hasProperty (member);
    }

    /** The element at an index, or void when the index is outside the array (or it is none). */
    juce::var elementAt (const juce::var& array, juce::int64 index)
    {
        const auto* elements = array.getArray();
        if (elements == nullptr || index < 0 || index >= elements->size())
            return {};
        return elements->getReference ((int) index);
    }

    int sizeOf (const juce::var& array)
    {
        const auto* elements = array.getArray();
        return elements != nullptr ? elements->size() : 0;
    }

    juce::int64 imageIndexOf (const juce::var& frame)
    {
        // A missing index must not read as 0, or the frame would be credited to the first image;
        // -1 makes elementAt return void.
        return has (frame, "imageIndex") ? integerOf (frame["imageIndex"]) : -1;
    }

    // One summary line: the image name padded to 24 characters, then the symbol or, without one,
    // the offset in hex, so 255 shows as +0xff.
    juce::String frameLine (const juce::var& frame, const juce::var& images)
    {
        auto imageName = elementAt (images, imageIndexOf (frame))["name"].toString();
        if (imageName.isEmpty())
            imageName = "???";

        const auto symbol = frame["symbol"].toString();
        const auto where = symbol.isNotEmpty() ? symbol : "+0x" + juce::String::toHexString (integerOf (frame["imageOffset"]));
        return "\n  " + imageName.paddedRight (' ', 24) + " " + where;
    }

    juce::int64 lastScanMs (const juce::File& state, juce::int64 nowMs)
    {
        if (! state.existsAsFile())
            return nowMs - kFirstScanWindowMs;

        // Not a number reads as 0: every report qualifies by time.
        return NumberText::readInt64 (state.loadFileAsString());
    }

    juce::int64 modifiedMs (const juce::File& file)
    {
        return juce::jmax ((juce::int64) 0, file.getLastModificationTime().toMilliseconds());
    }
} // namespace

std::optional<Crash> readReport (const juce::String& text, const juce::String& fileName, juce::Time when)
{
    // Cheap test that spares parsing reports which do not mention the name at all.
    if (! text.contains ("Tonarium"))
        return std::nullopt;

    const auto lineEnd = text.indexOfChar ('\n');
    // Without a line break the whole text is taken as the header and the body stays empty, which
    // is refused below.
    const auto header = SafeJson::parse (lineEnd < 0 ? text : text.substring (0, lineEnd));
    if (header["bug_type"].toString() != "309")
        return std::nullopt;

    const auto body = SafeJson::parse (lineEnd < 0 ? juce::String() : text.substring (lineEnd + 1));
    if (body.getDynamicObject() == nullptr) // an array counts as an object to var
        return std::nullopt;

    const auto threadIndex = has (body, "faultingThread") ? integerOf (body["faultingThread"]) : 0;
    const auto thread = elementAt (body["threads"], threadIndex);
    const auto frames = thread["frames"];
    const auto images = body["usedImages"];

    const auto process = (has (body, "procName") ? body["procName"] : header["name"]).toString();
    const bool isApplication = process == "Tonarium" || process == "Tonarium Dev";

    int appImage = -1;
    // Searched from the end, so the last image of that name wins; appImage stays -1 when there is
    // none.
    for (int i = sizeOf (images); --i >= 0;)
        if (elementAt (images, i)["name"].toString() == "Tonarium")
        {
            appImage = i;
            break;
        }

    // In a foreign process the crash counts only if a frame of the faulting thread lies in our
    // image. Past this block a foreign process therefore has appImage >= 0, which the version
    // lookup below relies on.
    if (! isApplication)
    {
        bool inOurCode = false;
        for (int i = 0; i < sizeOf (frames) && ! inOurCode; ++i)
            inOurCode = appImage >= 0 && imageIndexOf (elementAt (frames, i)) == appImage;

        if (! inOurCode)
            return std::nullopt;
    }

    Crash crash;
    crash.when = when;
    crash.process = process;
    crash.inHost = ! isApplication;
    crash.version = isApplication ? header["app_version"].toString()
                                  : elementAt (images, appImage)["CFBundleShortVersionString"].toString();

    const auto exception = body["exception"];
    crash.exception = exception["type"].toString();
    if (crash.exception.isEmpty())
        crash.exception = "unknown";
    // Type "SIGSEGV" with signal "Segmentation fault" gives "SIGSEGV (Segmentation fault)".
    if (const auto signal = exception["signal"].toString(); signal.isNotEmpty())
        crash.exception << " (" << signal << ")";

    auto& summary = crash.summary;
    summary << "Tonarium " << crash.version << (isApplication ? " (Standalone)" : " (plugin in " + process + ")")
            << " crashed " << when.toString (true, true) << ": " << crash.exception;

    if (const auto indicator = body["termination"]["indicator"].toString(); indicator.isNotEmpty())
        summary << " -- " << indicator;

    summary << "\n  thread " << juce::String (threadIndex);
    if (const auto name = thread["name"].toString(); name.isNotEmpty())
        summary << " \"" << name << "\"";
    if (const auto queue = thread["queue"].toString(); queue.isNotEmpty())
        summary << " [" << queue << "]";
    summary << "  (" << fileName << ")";

    for (int i = 0; i < juce::jmin (kMaxFrames, sizeOf (frames)); ++i)
        summary << frameLine (elementAt (frames, i), images);

    if (appImage >= 0)
        summary << "\n  Tonarium image uuid " << elementAt (images, appImage)["uuid"].toString();

    return crash;
}

juce::Array<Crash> scanFolder (const juce::File& reports, const juce::File& state, juce::int64 nowMs)
{
    juce::Array<Crash> crashes;
    if (! reports.isDirectory())
        return crashes;

    const auto lastMs = lastScanMs (state, nowMs);

    auto files = reports.findChildFiles (juce::File::findFiles, false, "*.ips");
    // Newest first, so the limits below cut off the oldest reports and the first crash added is
    // the one prompted for.
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                      { return modifiedMs (a) > modifiedMs (b); });

    int filesRead = 0;
    for (const auto& file : files)
    {
        const auto mtime = modifiedMs (file);
        // With lastMs 1000 and nowMs 5000, a file of time 1000 is skipped, 5000 is read, and 5001
        // waits for a later scan, because nowMs is what gets saved.
        if (mtime <= lastMs || mtime > nowMs)
            continue;

        // Stopping here still saves nowMs below, so the older reports left over are not looked at
        // by later scans.
        if (filesRead >= kMaxFilesRead || crashes.size() >= kMaxCrashes)
            break;

        ++filesRead;
        if (file.getSize() > kMaxReportBytes)
            continue;

        try
        {
            if (auto crash = readReport (file.loadFileAsString(), file.getFileName(), juce::Time (mtime)))
            {
                crashes.add (*crash);
                TonariumLog::write ("!! CRASH (previous run, from crash report):\n" + crash->summary);
            }
        }
        catch (...)
        {
            // An unreadable report is passed over like any other that is not ours.
        }
    }

    // Failing to write is ignored: the next run scans from the older time again.
    state.getParentDirectory().createDirectory();
    state.replaceWithText (juce::String (nowMs), false, false, nullptr);
    return crashes;
}

juce::File stateFile()
{
    return AppPaths::appDataFolder().getChildFile ("crash-scan.dat");
}

void scanOnce()
{
    const juce::ScopedLock sl (lock);
    if (scanned)
        return;

    // Set before the scan, so that later calls would not repeat it even if it threw.
    scanned = true;
    found = scanFolder (AppPaths::crashReportsFolder(), stateFile(), juce::Time::currentTimeMillis());
    promptPending = ! found.isEmpty();
}

bool takePendingPrompt (Crash& out)
{
    const juce::ScopedLock sl (lock);
    if (! promptPending || found.isEmpty())
        return false;

    // Only the prompt is used up; found stays filled because recentCrashes still serves it.
    promptPending = false;
    out = found.getFirst();
    return true;
}

juce::Array<Crash> recentCrashes()
{
    const juce::ScopedLock sl (lock);
    return found;
}
} // namespace TonariumCrashReports
