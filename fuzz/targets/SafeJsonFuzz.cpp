// JSON from outside (network replies, report and queue files) through the guarded parser. The
// vetting pass must agree with JUCE's parser on every input: what it passes JUCE reads no deeper
// than it counted, and what it refuses gives no value.
#include "../FuzzTarget.h"
#include "base/OutsideText.h"
#include "base/SafeJson.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The raw bytes for the bounds of the byte-range pass; the agreement is checked on the text
    // JUCE is given, as bytes from outside reach it.
    juce::ignoreUnused (SafeJson::vet (reinterpret_cast<const char*> (data), size));
    const auto text = OutsideText::fromUtf8 (data, size);
    const auto vetting = SafeJson::vet (text);
    const auto value = SafeJson::parse (text);

    // A later duplicate name can replace a deeper member, so JUCE's value may be shallower than
    // the text, never deeper; and what the vetting lets through JUCE must read.
    if (vetting.verdict == SafeJson::Verdict::parseable && (SafeJson::nestingDepthOf (value) > vetting.depth || (vetting.depth > 0 && value.isVoid())))
        std::abort();

    if (vetting.verdict != SafeJson::Verdict::parseable && ! value.isVoid())
        std::abort();

    juce::ignoreUnused (juce::JSON::toString (value, true));
    return 0;
}
