/*
 * Builds paths from appFolder() and from HOME, which is read anew on each call.
 */
#include "support/TestPaths.h"

#include <cstdlib>

namespace TestPaths
{
juce::File scannerHelper()
{
    return appFolder().getChildFile ("TonariumPluginScanner");
}

juce::File homeFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

juce::File freshFolder (const juce::String& name)
{
    // A taken name gets a number added; createDirectory also makes a missing "scratch".
    auto folder = homeFolder().getChildFile ("scratch").getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}
} // namespace TestPaths
