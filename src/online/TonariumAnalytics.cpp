#include "online/TonariumAnalytics.h"

// The event queue, its file and delivery arrive with the analytics work; until then only the
// switch and the owners are kept.
namespace TonariumAnalytics
{
namespace
{
    juce::Array<const void*> owners;
}

State& state()
{
    static State s;
    return s;
}

void setEnabled (bool on)
{
    state().enabled = on;
}

void attach (const void* owner, const juce::String&)
{
    owners.addIfNotAlreadyThere (owner);
}

void detach (const void* owner)
{
    owners.removeFirstMatchingValue (owner);
}
} // namespace TonariumAnalytics
