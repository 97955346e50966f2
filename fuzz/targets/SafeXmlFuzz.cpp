// Settings and cache files, and any other XML from outside, through the guarded parser.
#include "../FuzzTarget.h"
#include "base/OutsideText.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Both ways in: the byte-range scanner, and a string made as files are read (which may
    // keep bytes that are not UTF-8) through the whole parser.
    juce::ignoreUnused (SafeXml::nestingDepth (reinterpret_cast<const char*> (data), size));
    juce::ignoreUnused (SafeXml::parse (RegularFile::textOf (data, size)));
    juce::ignoreUnused (SafeXml::parse (OutsideText::fromUtf8 (data, size)));
    return 0;
}
