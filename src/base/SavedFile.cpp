/*
 * Replaces a file's content through a temporary file and a rename, reads XML back behind size and
 * nesting checks, and moves unreadable files aside. Both writers end in write, which passes its
 * outcome to noteSaved or noteFailed; these and setFailureListener share one mutex-guarded record
 * that decides when the user is told. Reading is separate: readXml only describes a problem and
 * changes nothing on disk, so a caller that wants the damaged file kept passes that problem to
 * keepAside before saving over it.
 */
#include "base/SavedFile.h"

#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>
#include <utility>

namespace SavedFile
{
namespace
{
    /** Which saves are failing now, and whether the user has been told since all last went well. */
    struct FailureReports
    {
        // Guards the other members. It is also held while the listener runs, so a listener must
        // not save through write or call setFailureListener itself.
        std::mutex lock;
        std::function<void (const juce::String&)> listener;
        // Full paths, so equal names in different folders count separately and a file that fails
        // repeatedly is one entry.
        std::set<juce::String> failing;
        juce::String untold; ///< the first failure while no listener was set
        bool told = false;

        static FailureReports& get()
        {
            static FailureReports reports;
            return reports;
        }
    };

    void noteSaved (const juce::File& target)
    {
        auto& reports = FailureReports::get();
        const std::scoped_lock sl (reports.lock);

        // For a file that was not failing, erase returns 0 and nothing changes. With A and B
        // failing, saving A leaves B in the set and the user is not told again; saving B empties
        // it and the next failure is reported.
        if (reports.failing.erase (target.getFullPathName()) > 0 && reports.failing.empty())
        {
            reports.told = false;
            reports.untold.clear();
        }
    }

    void noteFailed (const juce::File& target, const juce::String& why, const juce::String& topic)
    {
        TonariumLog::write (topic + ": could not save " + target.getFullPathName() + " (" + why + "); the previous file is kept");

        auto& reports = FailureReports::get();
        const std::scoped_lock sl (reports.lock);
        // Taken before the insert below, which would make the set non-empty and every failure look
        // like a later one.
        const bool first = reports.failing.empty() && ! reports.told && reports.untold.isEmpty();
        reports.failing.insert (target.getFullPathName());

        if (! first)
            return;

        const auto message = "Could not save " + target.getFileName() + " (" + why + "); the previous file is kept";

        if (reports.listener)
        {
            reports.told = true;
            reports.listener (message);
        }
        else
        {
            reports.untold = message;
        }
    }

    juce::String errorText (int error)
    {
        // The reentrant form: saves are made on more than one thread.
        char buffer[256] {};
        // The returned pointer is used rather than the buffer, because the GNU form may return a
        // static string and leave the buffer untouched.
        return juce::String (::strerror_r (error, buffer, sizeof (buffer)));
    }

    // The wanted size doubles as the read limit, so a larger file is refused rather than compared.
    // A missing or unreadable target counts as different. With zero bytes memcmp is skipped, as
    // either pointer may then be null.
    bool holdsExactly (const juce::File& target, const void* data, size_t numBytes)
    {
        juce::MemoryBlock present;
        return RegularFile::read (target, (juce::int64) numBytes, present) == RegularFile::ReadOutcome::ok
               && present.getSize() == numBytes && (numBytes == 0 || std::memcmp (present.getData(), data, numBytes) == 0);
    }

    /** Writes all the bytes to the descriptor, or says why not. A short count is not an error to
        write() itself: the next call gives the reason, and a count of 0 ends it as a full disk. */
    juce::String writeAll (int fd, const void* data, size_t numBytes)
    {
        size_t done = 0;

        while (done < numBytes)
        {
            // Resumes after what was taken: if 4 of 10 bytes were written, the next call starts at
            // offset 4 with 6 left.
            const auto wrote = ::write (fd, static_cast<const char*> (data) + done, numBytes - done);

            // A signal arrived before any byte was written, so the same range is tried again.
            if (wrote < 0 && errno == EINTR)
                continue;

            if (wrote < 0)
                return errorText (errno);

            if (wrote == 0)
                return errorText (ENOSPC);

            done += (size_t) wrote;
        }

        return {};
    }

    /** Syncs the folder, so that a rename survives a power cut too; a file system that cannot sync
        folders keeps the file the rename put in place all the same. */
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
} // namespace

bool write (const juce::File& target, const void* data, size_t numBytes, const juce::String& topic)
{
    // Comes before the comparison, so that even a save with nothing new to write clears old
    // temporaries.
    removeStaleTemporaries (target);

    if (holdsExactly (target, data, numBytes))
    {
        // Unchanged content counts as a save, so it also ends an earlier failure of this target.
        noteSaved (target);
        return true;
    }

    // Only the name: JUCE's own writer trusts a stream whose flush ignores a short write.
    const auto temporary = juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile).getFile();
    const auto temporaryPath = temporary.getFullPathName();
    // O_EXCL refuses a name that already exists, so a temporary of another writer is never
    // overwritten. The file created here becomes the target, and brings this mode, less the umask,
    // with it.
    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        noteFailed (target, errorText (errno), topic);
        return false;
    }

    // Empty as long as all went well. It keeps the first error, and the sync and rename run only
    // while it is empty.
    auto why = writeAll (fd, data, numBytes);

    // Must come before the rename: otherwise a power cut could leave the target's name on a file
    // whose data never reached the disk.
    if (why.isEmpty() && ::fsync (fd) != 0)
        why = errorText (errno);

    // The close stands first in the condition so that the descriptor is released after an earlier
    // error too; its own error counts only when there was none.
    if (::close (fd) != 0 && why.isEmpty())
        why = errorText (errno);

    // The rename swaps the file in one step, which works only within one file system; hence the
    // temporary lies beside the target.
    if (why.isEmpty() && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        why = errorText (errno);

    if (why.isNotEmpty())
    {
        ::unlink (temporaryPath.toRawUTF8());
        noteFailed (target, why, topic);
        return false;
    }

    syncFolder (target.getParentDirectory());
    noteSaved (target);
    return true;
}

bool writeText (const juce::File& target, const juce::String& text, const juce::String& topic, const char* lineEnding)
{
    juce::MemoryOutputStream bytes;

    // Without a line ending the text goes out unchanged. The two false arguments below choose
    // UTF-8 over UTF-16 and leave out the byte-order mark.
    if (lineEnding == nullptr)
        bytes << text;
    else
        bytes.writeText (text, false, false, lineEnding);

    return write (target, bytes.getData(), bytes.getDataSize(), topic);
}

void setFailureListener (std::function<void (const juce::String& message)> listener)
{
    auto& reports = FailureReports::get();
    const std::scoped_lock sl (reports.lock);
    reports.listener = std::move (listener);

    // Removing the listener leaves an untold failure waiting. The exchange empties it, so that a
    // listener set later does not hear of it again.
    if (reports.listener && reports.untold.isNotEmpty())
    {
        reports.told = true;
        reports.listener (std::exchange (reports.untold, {}));
    }
}

void removeStaleTemporaries (const juce::File& target)
{
    // juce::TemporaryFile names one "<stem>_temp<hex digits><extension>", with a dot in front when hidden.
    const auto prefix = target.getFileNameWithoutExtension() + "_temp";
    // For settings.xml the prefix is "settings_temp" and the extension ".xml", so
    // ".settings_temp1a2b.xml" loses its dot and leaves the digits "1a2b".
    const auto extension = target.getFileExtension();
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (kStaleTemporaryMs);

    // The pattern is wider than the naming rule, and would match "my-settings_temp1.xml" too; the
    // checks in the loop decide what is deleted.
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*" + prefix + "*" + extension, juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto name = entry.getFile().getFileName();
        const auto plain = name.startsWithChar ('.') ? name.substring (1) : name;

        if (! plain.startsWith (prefix) || ! plain.endsWith (extension))
            continue;

        const auto digits = plain.substring (prefix.length(), plain.length() - extension.length());

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789abcdef") || entry.getModificationTime() > staleBefore)
            continue;

        if (entry.getFile().deleteFile())
            TonariumLog::write ("files: removed " + name + ", left by a write to " + target.getFileName() + " that was cut short");
    }
}

XmlRead readXml (const juce::File& file, juce::StringRef rootTag, juce::int64 maxBytes)
{
    XmlRead result;

    // Tested before the read, which would otherwise report a folder as a problem.
    if (file.isDirectory())
    {
        result.isFolder = true;
        return result;
    }

    if (! file.exists())
        return result;

    juce::MemoryBlock bytes;

    switch (RegularFile::read (file, maxBytes, bytes))
    {
        case RegularFile::ReadOutcome::ok:
            break;
        case RegularFile::ReadOutcome::notRegular:
            result.problem = "it is not a regular file";
            return result;
        case RegularFile::ReadOutcome::tooLarge:
            result.problem = "it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes);
            return result;
        case RegularFile::ReadOutcome::unreadable:
            result.problem = "it could not be opened";
            return result;
    }

    const auto text = RegularFile::textOf (bytes.getData(), bytes.getSize());
    // Has to precede the parser, which recurses once per element level.
    const auto depth = SafeXml::nestingDepth (text);

    if (! depth.has_value() || *depth > SafeXml::kMaxDepth)
    {
        result.problem = "it holds XML this application does not read";
        return result;
    }

    try
    {
        // The document is parsed here rather than through SafeXml::parse because its parse error
        // is wanted for the problem text; that is why the depth check is made above.
        juce::XmlDocument document (text);
        result.root = document.getDocumentElement();

        if (result.root == nullptr)
            result.problem = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("no XML in it");
    }
    catch (...)
    {
        result.root = nullptr;
        result.problem = "it is too large to read";
    }

    if (result.root != nullptr && rootTag.isNotEmpty() && ! result.root->getTagName().equalsIgnoreCase (rootTag))
    {
        // The name is taken before the element is released by the next line.
        result.problem = "its root element is " + result.root->getTagName();
        result.root = nullptr;
    }

    return result;
}

juce::File badCopyOf (const juce::File& file)
{
    // The suffix follows the whole name, so settings.xml becomes settings.xml.bad and files
    // differing only in extension do not share a copy.
    return file.getSiblingFile (file.getFileName() + ".bad");
}

bool keepAside (const juce::File& file, const juce::String& problem, const juce::String& topic, const juce::String& then)
{
    auto badCopy = badCopyOf (file);
    const auto unread = topic + ": " + file.getFullPathName() + " could not be read (" + problem + ")";

    // An older bad copy gives way; one that cannot be removed is kept too, and this one named beside it.
    if (badCopy.exists() && ! badCopy.deleteRecursively())
        badCopy = badCopy.getNonexistentSibling();

    // On failure the original stays in place, and false warns the caller that a save would now
    // replace the only copy.
    if (! file.moveFileTo (badCopy))
    {
        TonariumLog::write (unread + " nor kept as " + badCopy.getFileName() + "; the file is left as it is");
        return false;
    }

    TonariumLog::write (unread + "; kept it as " + badCopy.getFileName() + (then.isNotEmpty() ? " and " + then : juce::String()));
    return true;
}
} // namespace SavedFile
