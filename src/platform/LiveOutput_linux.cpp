#include "platform/LiveOutput.h"

// No inter-application video sharing framework is offered on Linux desktops.
std::unique_ptr<LiveOutput> LiveOutput::create()
{
    return nullptr;
}

juce::String LiveOutput::protocolName()
{
    return "Syphon";
}
