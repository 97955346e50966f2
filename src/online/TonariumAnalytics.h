#pragma once

#include <juce_core/juce_core.h>

/** Usage events, queued and delivered in batches to the analytics service.
    Sharing is on from the first start until the user switches it off. [[ message_thread ]]
*/
namespace TonariumAnalytics
{
/** The process-wide record; the preferences load and save its first two fields. */
struct State
{
    bool enabled = true;               // usage sharing is on
    bool chordFirstDetected = false;   // the once-only first-chord event has been recorded
};

/** Created on first use, never destroyed. */
State& state();

/** Switches sharing; switching off drops the queue and deletes the queue file. */
void setEnabled (bool on);

/** Registers an owner (the processor) with its lower-case wrapper name, e.g. "standalone". */
void attach (const void* owner, const juce::String& wrapper);

/** Removes an owner; the last one saves the queue and hands a final batch over without waiting. */
void detach (const void* owner);
} // namespace TonariumAnalytics
