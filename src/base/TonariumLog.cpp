#include "base/TonariumLog.h"

#include "base/AppPaths.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <mutex>

namespace TonariumLog
{
namespace
{
    std::atomic<juce::FileLogger*> logger { nullptr };
    std::once_flag openOnce;

    /** Keeps the file logger until JUCE shuts down, after every owner of a logging thread is gone;
        lines written later go to standard error. */
    struct LoggerOwner final : public juce::DeletedAtShutdown
    {
        explicit LoggerOwner (std::unique_ptr<juce::FileLogger> l)
            : fileLogger (std::move (l))
        {
            juce::Logger::setCurrentLogger (fileLogger.get());
            logger.store (fileLogger.get());
        }

        ~LoggerOwner() override
        {
            logger.store (nullptr);
            if (juce::Logger::getCurrentLogger() == fileLogger.get())
                juce::Logger::setCurrentLogger (nullptr);
        }

        std::unique_ptr<juce::FileLogger> fileLogger;
    };

    juce::String welcomeText()
    {
        return "Tonarium " + juce::String (TONARIUM_VERSION_STRING) + " | "
               + juce::SystemStats::getOperatingSystemName() + " | "
               + juce::SystemStats::getDeviceDescription();
    }
} // namespace

std::unique_ptr<juce::FileLogger> openFileLogger (const juce::File& file)
{
    // JUCE's file logger keeps the file's tail past the cut's first line break, creates the file
    // and its folder, and writes its own header block.
    return std::make_unique<juce::FileLogger> (file, welcomeText(), kMaxInitialFileBytes);
}

void initialise()
{
    // JUCE deletes the owner at shutdown.
    std::call_once (openOnce, []
                    { new LoggerOwner (openFileLogger (AppPaths::logFile())); });
}

juce::String formatLine (juce::Time time, const juce::String& text)
{
    return time.formatted ("%Y-%m-%d %H:%M:%S") + "."
           + juce::String (time.getMilliseconds()).paddedLeft ('0', 3) + " | " + text;
}

void write (const juce::String& text)
{
    const auto line = formatLine (juce::Time::getCurrentTime(), text);

    if (juce::Logger::getCurrentLogger() != nullptr)
    {
        juce::Logger::writeToLog (line); // the file logger appends it under its own lock
        return;
    }

    const auto utf8 = line + "\n";
    std::fputs (utf8.toRawUTF8(), stderr);
    std::fflush (stderr);
}

juce::File logFile()
{
    if (auto* open = logger.load())
        return open->getLogFile();

    return {};
}

juce::String teardownLine (const char* name, double elapsedMs, int thresholdMs)
{
    if (elapsedMs < thresholdMs)
        return {};

    return "shutdown: " + juce::String (name) + " took " + juce::String (elapsedMs / 1000.0, 2) + " s";
}

ScopedTeardownTimer::ScopedTeardownTimer (const char* stepName, int thresholdMilliseconds)
    : name (stepName)
    , thresholdMs (thresholdMilliseconds)
    , startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ScopedTeardownTimer::~ScopedTeardownTimer()
{
    const auto line = teardownLine (name, juce::Time::getMillisecondCounterHiRes() - startMs, thresholdMs);

    if (line.isNotEmpty())
        write (line);
}
} // namespace TonariumLog
