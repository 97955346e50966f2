#include "base/ThirdPartyNotices.h"

#include "base/AppPaths.h"

namespace ThirdPartyNotices
{
juce::File findFrom (const juce::File& executableFolder)
{
    const juce::File candidates[] {
        executableFolder.getChildFile ("Resources").getChildFile (kFileName),
        executableFolder.getChildFile (kFileName),
        executableFolder.getParentDirectory().getChildFile ("share/doc/tonarium").getChildFile (kFileName),
    };

    for (const auto& candidate : candidates)
        if (candidate.existsAsFile())
            return candidate;

    return {};
}

juce::File find()
{
    return findFrom (AppPaths::executableFolder());
}
} // namespace ThirdPartyNotices
