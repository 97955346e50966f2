#pragma once

#include <juce_core/juce_core.h>

/** Installs itself as the application log while it lives and keeps the texts written to it
    (the part after the time stamp), from any thread. */
class CapturedLog : public juce::Logger
{
public:
    CapturedLog()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& line) override
    {
        const juce::ScopedLock sl (lock);
        texts.add (line.fromFirstOccurrenceOf (" | ", false, false));
    }

    juce::StringArray lines() const
    {
        const juce::ScopedLock sl (lock);
        return texts;
    }

    bool contains (const juce::String& text) const { return lines().contains (text); }

    /** How many texts contain `part`. */
    int countContaining (const juce::String& part) const
    {
        int count = 0;
        for (const auto& line : lines())
            count += line.contains (part) ? 1 : 0;
        return count;
    }

    juce::String last() const { return lines()[lines().size() - 1]; }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray texts;

    JUCE_DECLARE_NON_COPYABLE (CapturedLog)
};
