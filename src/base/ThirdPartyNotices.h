#pragma once

#include <juce_core/juce_core.h>

/** Finds the text file with the notices of the libraries the application uses. */
namespace ThirdPartyNotices
{
constexpr const char* kFileName = "THIRD-PARTY-NOTICES.txt";

/** The notices beside the running executable (see findFrom), or an empty juce::File. */
juce::File find();

/** Checks, in order, the "Resources" folder inside executableFolder, the folder itself, and
    "../share/doc/tonarium"; the first existing regular file (not a folder) wins. */
juce::File findFrom (const juce::File& executableFolder);
} // namespace ThirdPartyNotices
