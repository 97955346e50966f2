#pragma once

#include <juce_core/juce_core.h>

/** Where the application keeps its files on this desktop. Every function creates the folder it
    returns, so callers can write into it at once. Honours HOME and the XDG_* variables, which is
    also how tests keep away from the real home folder. [[ any_thread ]]
*/
namespace AppPaths
{
/** $XDG_CONFIG_HOME/Tonarium, else ~/.config/Tonarium: preferences, layouts, plug-in lists. */
juce::File appDataFolder();

/** $XDG_STATE_HOME/Tonarium, else ~/.local/state/Tonarium: the log and crash reports. */
juce::File stateFolder();

/** The application log file (not created; its folder is). */
juce::File logFile();

/** Where our crash handler writes reports and the crash scan reads them. */
juce::File crashReportsFolder();

/** The folder of the running executable, beside which the helper and "Resources" are laid out. */
juce::File executableFolder();

/** The "Resources" folder beside the executable (not created: it ships with the build). */
juce::File resourcesFolder();
} // namespace AppPaths
