/*
 * Builds the instrument list by testing a fixed table of pack paths against two folders, so the
 * result reflects the disk at the moment of the call.
 */
#include "engine/instruments/InstrumentCatalogue.h"

#include "base/AppPaths.h"

namespace
{
struct BuiltInPack
{
    const char* id;
    const char* name;
    const char* path; ///< below an instruments folder
};

constexpr BuiltInPack kBuiltInPacks[] {
    { "cp80", "CP80 El. Grand", "E-Pianos/CP80/CP80.sfz" },
    { "wurlitzer", "Wurlitzer EP200", "E-Pianos/Wurlitzer EP200/Wurlitzer EP200.sfz" },
    { "pianet", "Pianet T", "E-Pianos/Pianet T/Pianet T.sfz" },
};
} // namespace

std::vector<InternalInstrument> InstrumentCatalogue::available()
{
    return available (bundleFolder(), userFolder());
}

std::vector<InternalInstrument> InstrumentCatalogue::available (const juce::File& bundle, const juce::File& user)
{
    // The synth needs no file, so the list is never empty; SampledInstrument::follow unloads when
    // the chosen entry's file is empty.
    std::vector<InternalInstrument> list { { kSynthId, "Synth", juce::File() } };

    for (const auto& pack : kBuiltInPacks)
    {
        for (const auto& folder : { bundle, user })
        {
            const auto file = folder.getChildFile (pack.path);
            if (file.existsAsFile())
            {
                list.push_back ({ pack.id, pack.name, file });
                // Stops at the first match: a pack present in both folders is listed once, with
                // the bundle's file.
                break;
            }
        }
    }

    return list;
}

juce::File InstrumentCatalogue::bundleFolder()
{
    return AppPaths::resourcesFolder().getChildFile ("Instruments");
}

juce::File InstrumentCatalogue::userFolder()
{
    auto folder = AppPaths::appDataFolder().getChildFile ("Instruments");
    // Runs on every call, so listing without arguments also creates the folder.
    folder.createDirectory();
    return folder;
}
