/*
 * Works out the application's folders from the environment on each call, with nothing cached, so a
 * changed variable takes effect at the next call. The config and state folders are created on the
 * way out, while the executable's and its resources folder are only named.
 */
#include "base/AppPaths.h"

namespace
{
juce::File homeFolder()
{
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    return home.isNotEmpty() && juce::File::isAbsolutePath (home)
               ? juce::File (home)
               : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** An XDG base folder: the variable when it holds an absolute path, else the fallback below HOME. */
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    // A relative value is ignored like an unset one. With XDG_STATE_HOME unset and HOME at
    // /home/demo, the state folder becomes /home/demo/.local/state/Tonarium.
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);

    return homeFolder().getChildFile (fallbackBelowHome);
}

juce::File created (const juce::File& folder)
{
    // createDirectory also makes missing parent folders.
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}
} // namespace

namespace AppPaths
{
juce::File appDataFolder()
{
    return created (xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("Tonarium"));
}

juce::File stateFolder()
{
    return created (xdgFolder ("XDG_STATE_HOME", ".local/state").getChildFile ("Tonarium"));
}

juce::File logFile()
{
    return stateFolder().getChildFile ("Tonarium.log");
}

juce::File crashReportsFolder()
{
    return created (stateFolder().getChildFile ("CrashReports"));
}

juce::File executableFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

juce::File resourcesFolder()
{
    return executableFolder().getChildFile ("Resources");
}
} // namespace AppPaths
