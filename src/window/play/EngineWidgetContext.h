#pragma once

#include "canvas/WidgetType.h"

#include <functional>

class AudioPluginAudioProcessor;

/** The widgets' context bound to the processor: its shared key state, the session's sustain
    switch and the velocities the audio thread publishes. `afterSustainChange` runs after every
    flip of the switch, as every keyboard draws it. The processor outlives every widget.
    [[ message_thread ]] */
WidgetContext engineWidgetContext (AudioPluginAudioProcessor& processor, std::function<void()> afterSustainChange);
