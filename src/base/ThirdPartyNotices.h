#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The notices of the third-party software the application links and embeds: the text file laid
    out beside it, and the same text carried inside the program, whose entries the About page
    credits. */
namespace ThirdPartyNotices
{
constexpr const char* kFileName = "THIRD-PARTY-NOTICES.txt";

/** The notices beside the running executable (see findFrom), or an empty juce::File. */
juce::File find();

/** Checks, in order, the "Resources" folder inside executableFolder, the folder itself, and
    "../share/doc/tonarium"; the first existing regular file (not a folder) wins. */
juce::File findFrom (const juce::File& executableFolder);

/** One component the notices list: its name and its licence as the entry gives them. */
struct Credit
{
    juce::String name, licence;
    bool operator== (const Credit&) const = default;
};

/** The notices' text as this build carries it. */
juce::String text();

/** The entries of a notices text, in order: every line "* Name (licence): ..." before the first
    licence text (a line of dashes). A line without the brackets names no licence. */
std::vector<Credit> creditsIn (const juce::String& noticesText);

/** The entries of the notices this build carries. */
std::vector<Credit> credits();
} // namespace ThirdPartyNotices
