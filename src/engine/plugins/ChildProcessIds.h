#pragma once

#include <juce_core/juce_core.h>

/** The process ids behind scanner helpers, which JUCE's child-process classes keep to
    themselves, so that ended helpers can be waited for instead of lingering as zombies.
*/
namespace ChildProcessIds
{
/** Takes the id of one child of this process running `executable` that no earlier call took, or
    returns 0 when there is none. Each launch claims one id, so every helper started is claimed
    exactly once even when several launch at the same time. [[ any_thread ]] */
int claimNewChild (const juce::File& executable);

/** Whether the file exists and this process may execute it: starting anything else would leave
    a forked child that cannot become the helper. [[ any_thread ]] */
bool canExecute (const juce::File& executable);

/** Collects the exit of a claimed child without blocking; true once it has ended (or is not our
    child any more), after which the id is released. [[ any_thread ]] */
bool reapIfEnded (int processId);
} // namespace ChildProcessIds
