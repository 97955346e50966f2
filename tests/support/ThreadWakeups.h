#pragma once

#include <juce_core/juce_core.h>

/** How many times this process's threads of a name have gone to sleep and been woken so far:
    the sum of their voluntary context switches (Linux's /proc/self/task). A thread that waits
    for work adds none while none comes; a polling loop adds one a round. 0 while no thread has
    the name (Linux keeps the first 15 bytes of a name). A test bounds the difference of two
    readings over an interval. */
inline juce::int64 threadWakeups (const juce::String& name)
{
    juce::int64 total = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trimEnd() != name.substring (0, 15))
            continue;
        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }
    return total;
}
