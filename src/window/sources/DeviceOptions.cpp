#include "window/sources/DeviceOptions.h"

#include "options/OptionsPanel.h"

DeviceOptions::DeviceOptions (EngineServices& p, AudioOutputPin& pin, MidiInputController& inputs, Hooks h)
    : processor (p)
    , outputPin (pin)
    , midiInputs (inputs)
    , hooks (std::move (h))
{
}

void DeviceOptions::pushOptions (OptionsPanel&)
{
}

void DeviceOptions::wireOptions (OptionsPanel&)
{
}
