// A whole pack: the input is an instrument definition, then the separator line, then the bytes
// of its sample, laid out as "s.wav", "s.aif" and "s.flac" (JUCE picks a reader by the name).
#include "../FuzzTarget.h"
#include "sfz/Sfizz.h"

#include <string_view>

namespace
{
constexpr std::string_view kSeparator = "\n--sample--\n";

juce::File packFolder()
{
    static const juce::TemporaryFile folder ("fuzz-pack");
    folder.getFile().createDirectory();
    return folder.getFile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    const auto split = input.find (kSeparator);
    const auto definition = input.substr (0, split);
    const auto sample = split == std::string_view::npos ? std::string_view() : input.substr (split + kSeparator.size());

    const auto folder = packFolder();
    const auto sfzFile = folder.getChildFile ("fuzz.sfz");
    sfzFile.replaceWithData (definition.data(), definition.size());
    for (const auto* name : { "s.wav", "s.aif", "s.flac" })
        folder.getChildFile (name).replaceWithData (sample.data(), sample.size());

    sfz::Sfizz sampler;
    juce::ignoreUnused (sampler.loadSfzFile (sfzFile.getFullPathName().toStdString()));
    return 0;
}
