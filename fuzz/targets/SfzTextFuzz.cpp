// The text of an instrument definition, read as files are read.
#include "../FuzzTarget.h"
#include "base/RegularFile.h"
#include "sfz/Parser.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = RegularFile::textOf (data, size);
    sfz::ParsedInstrument parsed;
    juce::ignoreUnused (sfz::Parser::parse (text, parsed));
    return 0;
}
