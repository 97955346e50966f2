#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One entry of the instrument menu: the built-in synth or an SFZ pack that is present. */
struct InternalInstrument
{
    juce::String id;   ///< stable, saved in the session state as "internalInstrument"
    juce::String name; ///< shown in the menu and on the instrument button
    juce::File file;   ///< the pack's .sfz file; empty for the synth
};

/** The fixed list of built-in instruments and where their packs are looked for: first the
    "Instruments" folder in the application's Resources, then the one in the user's application
    data folder. No folder is scanned; a pack missing from both is left out. [[ message_thread ]]
*/
class InstrumentCatalogue
{
public:
    static constexpr const char* kSynthId = "synth";

    /** The synth, then each built-in pack found, in a fixed order. Looks at the disk each time. */
    static std::vector<InternalInstrument> available();

    /** The same, looking in the two given folders in order. */
    static std::vector<InternalInstrument> available (const juce::File& bundleFolder, const juce::File& userFolder);

    /** Resources/Instruments beside the executable (not created: it ships with the build). */
    static juce::File bundleFolder();

    /** <application data>/Instruments, where a user may drop a pack of the same name; created. */
    static juce::File userFolder();
};
