#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The one way bytes from outside (a session block, the scanner helper's replies, HTTP bodies)
    become text. JUCE's UTF-8 reader trusts a lead byte's claim about how many bytes follow, so a
    string holding invalid UTF-8 can walk any scanner past its terminating zero; such bytes are
    therefore replaced before any code walks them. [[ any_thread ]]
*/
namespace OutsideText
{
/** U+FFFD, put in place of each byte that does not start a well-formed sequence. */
constexpr juce::juce_wchar kReplacement = 0xfffd;

/** The text of numBytes of UTF-8: each invalid, overlong, surrogate, out-of-range or truncated
    sequence, and each zero byte, becomes kReplacement (so the text is never cut short). */
juce::String fromUtf8 (const void* data, size_t numBytes);
juce::String fromUtf8 (const juce::MemoryBlock& bytes);

/** True when the bytes are well-formed UTF-8 holding no zero byte. */
bool isValidUtf8 (const void* data, size_t numBytes);

/** The code points of well-formed UTF-8, or nothing when the bytes are not (see isValidUtf8).
    Scanners walk this array by index, so no byte can move them past the end. */
std::optional<std::vector<juce::juce_wchar>> decode (const void* data, size_t numBytes);

/** The bytes a string holds, counted without decoding them (JUCE's own count trusts lead bytes). */
size_t rawSize (const juce::String& text);
} // namespace OutsideText
