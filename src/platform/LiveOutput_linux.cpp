#include "platform/LiveOutput.h"

#include "platform/PipeWireLiveOutput.h"

// PipeWire carries video between programs on Linux desktops; without a daemon there is no one
// to publish to.
std::unique_ptr<LiveOutput> LiveOutput::create()
{
    if (! PipeWireLiveOutput::daemonAnswers())
        return nullptr;
    return std::make_unique<PipeWireLiveOutput>();
}

juce::String LiveOutput::protocolName()
{
    return "PipeWire";
}
