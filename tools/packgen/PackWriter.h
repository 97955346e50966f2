#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace packgen
{
/** What one pack came to on disk. */
struct PackReport
{
    juce::String title;
    juce::int64 bytes = 0;
};

/** Writes the built-in packs below an instruments folder: for each, its folder of synthesised
    WAVs and its .sfz file, replacing what was there. The output depends on nothing but this code,
    so every build writes the same bytes. Reports each pack once written; false on the first
    pack that cannot be written, named in `failedPack`. */
bool writeAllPacks (const juce::File& instruments, const std::function<void (const PackReport&)>& onWritten, juce::String& failedPack);
} // namespace packgen
