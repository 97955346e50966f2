#pragma once

#include "sfz/Region.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sfz
{
/** What an .sfz text says, before any sample is read. */
struct ParsedInstrument
{
    std::vector<Region> regions;      ///< in file order, header levels applied
    juce::String defaultPath;         ///< <control> default_path, '/' separated
    juce::StringArray skippedOpcodes; ///< opcodes (and headers) this sampler does not play, once each
};

/** Turns SFZ text into regions: headers <control>, <global>, <master>, <group>, <region> (each
    level inherits the one above), "//" and block comments, #define, note names for keys.
    A structural fault (an unclosed header, a word without '=', a value that is not a number where
    one is needed) fails the whole text with its line number; unknown opcodes are skipped.
    Pure function of the text. [[ any_thread ]]
*/
class Parser
{
public:
    /** Parses the text; the Result names the line of the first fault. */
    [[nodiscard]] static juce::Result parse (const juce::String& text, ParsedInstrument& out);

    /** A MIDI note from a number ("60") or a note name ("c4", "C#4", "db-1"; c4 is 60). */
    [[nodiscard]] static std::optional<int> parseKey (const juce::String& value);
};
} // namespace sfz
