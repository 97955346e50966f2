/*
 * Opens FFmpeg's shared libraries at run time and fills a table of function pointers from them, so
 * the program starts without them. The first load() does the work under a mutex and publishes the
 * finished table through an atomic pointer, which later load() and loaded() calls read without
 * locking. A failed attempt is remembered as its error sentence and not repeated.
 */
#include "platform/video/FfmpegLibrary.h"

#include "base/TonariumLog.h"

#include <array>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace
{
#define TONARIUM_FFMPEG_STRINGIFY2(x) #x
// The extra step expands the version macro before # quotes it; in one step the name would end in
// "LIBAVUTIL_VERSION_MAJOR" instead of its number.
#define TONARIUM_FFMPEG_STRINGIFY(x) TONARIUM_FFMPEG_STRINGIFY2 (x)

// The versions the code was compiled against: another major version has another interface.
constexpr std::array kLibraryNames {
    "libavutil.so." TONARIUM_FFMPEG_STRINGIFY (LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." TONARIUM_FFMPEG_STRINGIFY (LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." TONARIUM_FFMPEG_STRINGIFY (LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." TONARIUM_FFMPEG_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR),
};

std::atomic<const FfmpegLibrary*> loadedLibrary { nullptr };

/** Opens the libraries and looks every function up; the handles stay open for the process. */
std::unique_ptr<FfmpegLibrary> open (juce::String& error)
{
    std::array<void*, kLibraryNames.size()> handles {};
    for (size_t i = 0; i < kLibraryNames.size(); ++i)
    {
        // RTLD_NOW resolves the library's function references here, so an unresolved one fails the
        // load instead of a call in mid-take.
        handles[i] = dlopen (kLibraryNames[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr)
        {
            const char* reason = dlerror();
            error = "Video takes need FFmpeg's libraries, and " + juce::String (kLibraryNames[i]) + " could not be loaded"
                    + (reason != nullptr ? ": " + juce::String (reason) : juce::String()) + ".";
            return nullptr;
        }
    }

    const auto find = [&handles] (const char* name) -> void*
    {
        for (auto* handle : handles)
            if (auto* symbol = dlsym (handle, name))
                return symbol;
        return nullptr;
    };

    auto library = std::make_unique<FfmpegLibrary>();
    juce::StringArray missing;
// decltype takes each pointer's type from FFmpeg's header without referring to the function
// itself, so nothing has to be linked. Missing names are collected, so one error lists them all.
#define TONARIUM_FFMPEG_FIND(name)                                       \
    library->name = reinterpret_cast<decltype (&::name)> (find (#name)); \
    if (library->name == nullptr)                                        \
        missing.add (#name);
    TONARIUM_FFMPEG_FUNCTIONS (TONARIUM_FFMPEG_FIND)
#undef TONARIUM_FFMPEG_FIND

    if (! missing.isEmpty())
    {
        error = "Video takes need FFmpeg's libraries, and these functions are missing from them: " + missing.joinIntoString (", ") + ".";
        return nullptr;
    }

    return library;
}
} // namespace

const FfmpegLibrary* FfmpegLibrary::load (juce::String& error)
{
    if (auto* library = loadedLibrary.load (std::memory_order_acquire))
        return library;

    static std::mutex opening;
    static juce::String failure;
    const std::lock_guard<std::mutex> guard (opening);

    // Another thread may have finished loading while this one waited for the mutex.
    if (auto* library = loadedLibrary.load (std::memory_order_acquire))
        return library;

    if (failure.isEmpty())
    {
        if (auto library = open (failure))
        {
            TonariumLog::write ("video: FFmpeg's libraries loaded");
            // The release store pairs with the acquire loads: a thread that sees the pointer also
            // sees every function pointer filled in.
            loadedLibrary.store (library.release(), std::memory_order_release); // lives as long as the process
            return loadedLibrary.load();
        }

        TonariumLog::write ("video: " + failure);
    }

    error = failure;
    return nullptr;
}

const FfmpegLibrary* FfmpegLibrary::loaded() noexcept
{
    return loadedLibrary.load (std::memory_order_acquire);
}
