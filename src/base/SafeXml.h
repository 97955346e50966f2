#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** XML parsing of outside text (settings and cache files, the scanner helper's replies). JUCE's
    parser recurses once per element level, expands entities recursively and follows a
    document type's external entities, so a damaged or hostile file could exhaust the stack or
    read other files. Texts are therefore read first by a scanner that follows plain XML exactly
    as JUCE's parser does; anything it cannot follow, a document type, entities other than the
    five predefined and character references, nesting deeper than kMaxDepth, or bytes that are not well-formed UTF-8,
    is refused.
    [[ any_thread ]]
*/
namespace SafeXml
{
constexpr int kMaxDepth = 256;

/** Larger settings or cache files are refused unread. */
constexpr juce::int64 kMaxFileBytes = 64 * 1024 * 1024;

/** The document element, or null when the text is not XML or is refused. Never throws. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** The document element of a file's text, or null (missing, not a regular file, larger than
    kMaxFileBytes, unreadable, not XML, refused). */
std::unique_ptr<juce::XmlElement> parse (const juce::File& file);

/** The deepest element nesting of a text, or nothing when it holds a construct the scanner
    does not follow (see above). */
std::optional<int> nestingDepth (const juce::String& text);

/** The same for numBytes of UTF-8, reading nothing at or past numBytes. Text that is not
    well-formed UTF-8 (see OutsideText) is refused. */
std::optional<int> nestingDepth (const char* utf8, size_t numBytes);
} // namespace SafeXml
