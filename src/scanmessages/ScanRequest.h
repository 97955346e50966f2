#pragma once

#include <juce_core/juce_core.h>

/** One scan request from the application to the scanner helper: the format's name and the file
    or identifier, each as UTF-8 with a zero byte, then optionally the time budget in milliseconds
    as a 32-bit little-endian integer.
*/
struct ScanRequest
{
    juce::String formatName;
    juce::String fileOrIdentifier;

    /** 0 when the request carries no budget: the helper then uses its default. */
    int budgetMs = 0;

    enum class Budget
    {
        omit,
        include
    };

    juce::MemoryBlock toMessage (Budget budget) const;

    /** Reads a message field by field; missing strings read as empty, a missing budget as 0. */
    static ScanRequest fromMessage (const juce::MemoryBlock& message);
};
