/*
 * Writes a crash report from inside the signal handler, with the heavy work done beforehand.
 * install has prepare build the header text, the process name and the table of loaded images,
 * publishes them through the atomic pointer prepared, and registers handleCrash. When a signal
 * arrives, the first crashing thread runs writeReport, which joins the ready texts with the time,
 * the thread name and the stack frames, while other crashing threads wait for it. Both branches
 * end in dieOf, so the handler does not return. The output keeps the layout that
 * TonariumCrashReports::readReport parses.
 */
#include "online/TonariumCrashHandler.h"

#include "base/AppPaths.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace TonariumCrashHandler
{
namespace
{
    constexpr int kMaxImages = 512;
    constexpr int kMaxFrames = 64;
    constexpr size_t kAltStackBytes = 64 * 1024;

    struct Image
    {
        // start to end (exclusive) is the span of mapped addresses; base is the load address that
        // frame offsets are counted from, and may differ from start.
        uintptr_t start = 0, end = 0, base = 0;
    };

    /** Built by install() and only read by the handler. Never freed: a crash during static
        destruction must still find it. */
    struct Prepared
    {
        std::string folder;      // where reports go, without trailing '/'
        std::string headerStart; // the header line up to its timestamp value
        std::string procName;    // as a JSON string
        std::string imagesJson;  // the "usedImages" array
        Image images[kMaxImages];
        int numImages = 0;
        int libcImage = -1; // holds the signal trampoline, below which the crash's own frames begin
    };

    std::atomic<Prepared*> prepared { nullptr };
    // The first crashing thread claims handling; reportWritten then tells the waiting threads that
    // they may end the process.
    std::atomic<bool> handling { false };
    std::atomic<bool> reportWritten { false };
    constexpr int kWaitForOtherThreadMs = 2000;

    //==============================================================================
    // Async-signal-safe output: a fixed buffer written with write(2).
    struct Writer
    {
        int fd;
        char buffer[4096];
        size_t used = 0;

        // Loops because write may take only part of the bytes. An error ends the loop and drops
        // the rest of the buffer.
        void flush()
        {
            size_t done = 0;
            while (done < used)
            {
                const auto n = ::write (fd, buffer + done, used - done);
                if (n <= 0)
                    break;
                done += (size_t) n;
            }
            used = 0;
        }

        void put (char c)
        {
            if (used == sizeof (buffer))
                flush();
            buffer[used++] = c;
        }

        void put (const char* text)
        {
            while (*text != 0)
                put (*text++);
        }

        void put (const std::string& text)
        {
            for (auto c : text)
                put (c);
        }

        // Digits come out lowest first and are written back to front: 305 is stored as 5, 0, 3.
        // The do loop makes 0 print one digit. The base must be 4 to 16: the table has 16 digits,
        // and a 64-bit value in base 4 fills all 32 places.
        void number (unsigned long long value, unsigned base = 10)
        {
            char digits[32];
            int n = 0;
            do
            {
                digits[n++] = "0123456789abcdef"[value % base];
                value /= base;
            } while (value != 0);

            while (n > 0)
                put (digits[--n]);
        }

        /** Text as a JSON string's content; control characters become '?'. */
        void escaped (const char* text)
        {
            for (; *text != 0; ++text)
            {
                if (*text == '"' || *text == '\\')
                    put ('\\');
                // The cast keeps UTF-8 bytes above 0x7f, which are negative where char is signed,
                // from being taken for control characters.
                put ((unsigned char) *text < 0x20 ? '?' : *text);
            }
        }
    };

    const char* signalName (int sig)
    {
        switch (sig)
        {
            case SIGSEGV:
                return "SIGSEGV";
            case SIGBUS:
                return "SIGBUS";
            case SIGILL:
                return "SIGILL";
            case SIGFPE:
                return "SIGFPE";
            case SIGABRT:
                return "SIGABRT";
            case SIGSYS:
                return "SIGSYS";
            default:
                return "signal";
        }
    }

    const char* signalDescription (int sig)
    {
        switch (sig)
        {
            case SIGSEGV:
                return "Segmentation fault";
            case SIGBUS:
                return "Bus error";
            case SIGILL:
                return "Illegal instruction";
            case SIGFPE:
                return "Floating-point exception";
            case SIGABRT:
                return "Aborted";
            case SIGSYS:
                return "Bad system call";
            default:
                return "";
        }
    }

    // Searches the fixed table; -1 means code outside the images known to the preparation, such as
    // a library loaded later.
    int imageIndexOf (const Prepared& p, uintptr_t address)
    {
        for (int i = 0; i < p.numImages; ++i)
            if (address >= p.images[i].start && address < p.images[i].end)
                return i;
        return -1;
    }

    [[noreturn]] void dieOf (int sig)
    {
        // Die of the signal itself, so the parent, a debugger or a core dump sees the real cause.
        ::signal (sig, SIG_DFL);
        // A signal is normally blocked while its handler runs; without unblocking it, raise would
        // leave it pending and the process would go on to _exit instead.
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, sig);
        sigprocmask (SIG_UNBLOCK, &set, nullptr);
        ::raise (sig);
        ::_exit (128 + sig);
    }

    void writeReport (const Prepared& p, int sig)
    {
        void* frames[kMaxFrames];
        const int numFrames = backtrace (frames, kMaxFrames);

        // The frames of this handler end at the signal trampoline in the C library.
        int first = 0;
        // The first C library frame among the top 8 is taken for the trampoline. If that is frame
        // 3, the report starts at frame 4; if none matches, it starts at 0 and shows the handler's
        // own frames too.
        for (int i = 0; i < juce::jmin (numFrames, 8); ++i)
            if (p.libcImage >= 0 && imageIndexOf (p, (uintptr_t) frames[i]) == p.libcImage)
            {
                first = i + 1;
                break;
            }

        const auto now = (unsigned long long) ::time (nullptr);
        const auto pid = (unsigned long long) ::getpid();

        char path[4096];
        {
            // A writer without a file (fd -1), used only to assemble the path in its buffer, since
            // ordinary string building may allocate.
            Writer name { -1, {} };
            name.put (p.folder);
            name.put ("/Tonarium-");
            name.number (now);
            name.put ('-');
            name.number (pid);
            name.put (".ips");
            if (name.used >= sizeof (path))
                return;
            std::memcpy (path, name.buffer, name.used);
            path[name.used] = 0;
        }

        // O_EXCL fails rather than overwrite a report with the same second and process id; 0600
        // lets only the file's owner read it.
        const int fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;

        char threadName[32] {};
        prctl (PR_GET_NAME, threadName, 0, 0, 0);

        Writer out { fd, {} };
        // headerStart ends right after the timestamp key, so the number and the closing brace
        // complete the header line and the body starts on the next one.
        out.put (p.headerStart);
        out.number (now);
        out.put ("}\n{\"procName\":");
        out.put (p.procName);
        out.put (",\"pid\":");
        out.number (pid);
        out.put (",\"exception\":{\"type\":\"");
        out.put (signalName (sig));
        out.put ("\",\"signal\":\"");
        out.put (signalDescription (sig));
        out.put ("\"},\"termination\":{\"indicator\":\"Killed by signal ");
        out.number ((unsigned long long) sig);
        out.put ("\"},\"faultingThread\":0,\"threads\":[{\"name\":\"");
        out.escaped (threadName);
        out.put ("\",\"frames\":[");

        for (int i = first; i < numFrames; ++i)
        {
            const auto address = (uintptr_t) frames[i];
            const auto image = imageIndexOf (p, address);
            out.put (i > first ? ",{\"imageIndex\":" : "{\"imageIndex\":");
            // number prints unsigned values, so the -1 of an unknown image is a '-' followed by 1;
            // the offset is then the absolute address.
            if (image < 0)
                out.put ('-');
            out.number ((unsigned long long) (image < 0 ? 1 : image));
            out.put (",\"imageOffset\":");
            out.number ((unsigned long long) (image < 0 ? address : address - p.images[image].base));
            out.put ('}');
        }

        out.put ("]}],\"usedImages\":");
        out.put (p.imagesJson);
        out.put ("}\n");
        // Writer has no destructor that flushes, so without this call the last, partly filled
        // buffer would be lost.
        out.flush();
        ::close (fd);
    }

    void handleCrash (void* signalNumber)
    {
        const auto sig = (int) (juce::pointer_sized_int) signalNumber;

        if (! handling.exchange (true))
        {
            if (auto* p = prepared.load())
                writeReport (*p, sig);
            // Set even when nothing was prepared, so that other threads do not wait the full 2 s.
            reportWritten = true;
        }
        else
        {
            // Another thread crashed first and is writing its report: let it finish (it ends
            // the process when done), so the report is never cut short.
            const timespec step { 0, 10 * 1000 * 1000 };
            // At most 200 steps of 10 ms: if the writing thread hangs, the process still ends.
            for (int waitedMs = 0; ! reportWritten.load() && waitedMs < kWaitForOtherThreadMs; waitedMs += 10)
                nanosleep (&step, nullptr);
        }

        dieOf (sig);
    }

    //==============================================================================
    juce::String buildIdOf (const dl_phdr_info& info)
    {
        for (int i = 0; i < info.dlpi_phnum; ++i)
        {
            const auto& header = info.dlpi_phdr[i];
            if (header.p_type != PT_NOTE)
                continue;

            auto* note = reinterpret_cast<const char*> (info.dlpi_addr + header.p_vaddr);
            const auto* end = note + header.p_memsz;

            while (note + sizeof (ElfW (Nhdr)) <= end)
            {
                const auto* nh = reinterpret_cast<const ElfW (Nhdr)*> (note);
                const auto* name = note + sizeof (ElfW (Nhdr));
                // Name and descriptor are padded to multiples of 4: a size of 5 takes 8 bytes,
                // while 20 stays 20.
                const auto* desc = name + ((nh->n_namesz + 3) & ~3u);

                if (nh->n_type == NT_GNU_BUILD_ID && nh->n_namesz == 4 && std::memcmp (name, "GNU", 4) == 0)
                    return juce::String::toHexString (desc, (int) nh->n_descsz, 0);

                note = desc + ((nh->n_descsz + 3) & ~3u);
            }
        }
        return {};
    }

    struct ImageScan
    {
        Prepared* p;
        juce::String processName;
        juce::Array<juce::var> images;
    };

    // Callback of dl_iterate_phdr, called for each loaded object; a non-zero return ends the walk.
    // p.images and scan.images grow together, so an index from imageIndexOf also fits the
    // usedImages array of the report.
    int addImage (dl_phdr_info* info, size_t, void* context)
    {
        auto& scan = *static_cast<ImageScan*> (context);
        auto& p = *scan.p;
        if (p.numImages >= kMaxImages)
            return 1;

        // The image spans from its lowest to its highest loadable segment; gaps between them count
        // as inside. With no such segment low stays above high and the object is skipped.
        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD)
            {
                low = juce::jmin (low, (uintptr_t) info->dlpi_phdr[i].p_vaddr);
                high = juce::jmax (high, (uintptr_t) (info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz));
            }
        if (low >= high)
            return 0;

        // dl_iterate_phdr reports the main program first and with an empty name, so its name and
        // path are taken from elsewhere.
        const bool isMainProgram = p.numImages == 0;
        const auto path = juce::String::fromUTF8 (info->dlpi_name != nullptr ? info->dlpi_name : "");
        const auto name = isMainProgram ? scan.processName : path.fromLastOccurrenceOf ("/", false, false);

        if (name.startsWith ("libc.so"))
            p.libcImage = p.numImages;

        p.images[p.numImages++] = { info->dlpi_addr + low, info->dlpi_addr + high, info->dlpi_addr };

        auto* image = new juce::DynamicObject();
        image->setProperty ("name", name);
        image->setProperty ("path", isMainProgram ? juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() : path);
        image->setProperty ("CFBundleShortVersionString", isMainProgram ? juce::String (TONARIUM_VERSION_STRING) : juce::String());
        image->setProperty ("uuid", buildIdOf (*info));
        image->setProperty ("base", (juce::int64) info->dlpi_addr);
        scan.images.add (juce::var (image));
        return 0;
    }

    // Does the allocating and the JSON work ahead of time, because neither belongs in a signal
    // handler.
    Prepared* prepare (const juce::String& processName, const juce::File& folder)
    {
        auto* p = new Prepared();
        p->folder = folder.getFullPathName().toStdString();

        auto* header = new juce::DynamicObject();
        header->setProperty ("app_name", "Tonarium");
        header->setProperty ("app_version", TONARIUM_VERSION_STRING);
        header->setProperty ("bug_type", "309");
        header->setProperty ("name", processName);
        header->setProperty ("os_version", juce::SystemStats::getOperatingSystemName());
        const auto headerJson = juce::JSON::toString (juce::var (header), true);
        // Reopen the object so the handler can add the time of the crash.
        p->headerStart = (headerJson.upToLastOccurrenceOf ("}", false, false) + ", \"timestamp\": ").toStdString();

        p->procName = juce::JSON::toString (processName).toStdString();

        ImageScan scan { p, processName, {} };
        dl_iterate_phdr (addImage, &scan);
        p->imagesJson = juce::JSON::toString (juce::var (scan.images), true).toStdString();
        return p;
    }

    void useAlternateStack()
    {
        // A stack overflow leaves no stack for the handler: give this thread a spare one, and
        // make the handlers JUCE installed run on it.
        static char* altStack = new char[kAltStackBytes];
        stack_t stack {};
        stack.ss_sp = altStack;
        stack.ss_size = kAltStackBytes;
        sigaltstack (&stack, nullptr);

        for (const int sig : { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS })
        {
            struct sigaction action
            {
            };
            // Reads the current action and adds one flag to it, so the handler that JUCE
            // registered stays in place.
            if (sigaction (sig, nullptr, &action) == 0)
            {
                action.sa_flags |= SA_ONSTACK;
                sigaction (sig, &action, nullptr);
            }
        }
    }
} // namespace

void install (const juce::String& processName, const juce::File& reportsFolder)
{
    const auto folder = reportsFolder == juce::File() ? AppPaths::crashReportsFolder() : reportsFolder;
    folder.createDirectory();

    // The first backtrace() loads the unwinder, which allocates: never let that happen in the handler.
    void* warmUp[4];
    backtrace (warmUp, 4);

    // A replaced preparation stays allocated: a crashing thread may be reading it.
    prepared.store (prepare (processName, folder));

    // Handlers are registered once per process, after prepared has been set; a later install only
    // swaps the preparation.
    static const bool installed = []
    {
        // The order matters: JUCE registers its signal handlers here, and useAlternateStack then
        // changes their flags.
        juce::SystemStats::setApplicationCrashHandler (handleCrash);
        useAlternateStack();
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace TonariumCrashHandler
