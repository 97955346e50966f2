/*
 * Locates the notices file on disk and, separately, turns the embedded copy of the text into
 * credits. The two paths share no state: credits() parses what text() returns, so it works even
 * when find() comes back empty.
 */
#include "base/ThirdPartyNotices.h"

#include "base/AppPaths.h"

#include <TonariumNoticesData.h>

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

juce::String text()
{
    // The one file of the resource list: the notices as the build found them.
    int size = 0;
    // The size check comes first so that entry 0 of an empty list is never read; no data ends as
    // an empty string and therefore no credits.
    const auto* data = TonariumNoticesData::namedResourceListSize > 0 ? TonariumNoticesData::getNamedResource (TonariumNoticesData::namedResourceList[0], size) : nullptr;
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

std::vector<Credit> creditsIn (const juce::String& noticesText)
{
    std::vector<Credit> result;
    for (const auto& line : juce::StringArray::fromLines (noticesText))
    {
        if (line.startsWith ("---"))
            break; // the licence texts follow
        if (! line.startsWith ("* "))
            continue;

        // Without a colon the whole remainder is the entry.
        const auto entry = line.substring (2).upToFirstOccurrenceOf (":", false, false).trim();
        const int open = entry.indexOf (" (");
        // For "* Foo (MIT): x" the entry is "Foo (MIT)" and open is 3, giving "Foo" and "MIT".
        if (open > 0 && entry.endsWith (")"))
            result.push_back ({ entry.substring (0, open).trim(), entry.substring (open + 2, entry.length() - 1).trim() });
        else
            result.push_back ({ entry, {} });
    }
    return result;
}

std::vector<Credit> credits()
{
    return creditsIn (text());
}
} // namespace ThirdPartyNotices
