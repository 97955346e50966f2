#include "platform/LiveOutput.h"

// No inter-application video sharing framework is offered on Linux desktops.
std::unique_ptr<LiveOutput> LiveOutput::create()
{
    return nullptr;
}

// Log lines and messages name the feature, not another platform's framework.
juce::String LiveOutput::protocolName()
{
    return "Live output";
}
