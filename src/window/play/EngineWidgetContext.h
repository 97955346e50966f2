#pragma once

#include "canvas/WidgetType.h"

#include <functional>

class PlayService;

/** The widgets' context bound to the engine's play service: its shared key state, the sustain
    switch and the velocities the audio thread publishes. `afterSustainChange` runs after every
    flip of the switch, as every keyboard draws it. The service outlives every widget.
    [[ message_thread ]] */
WidgetContext engineWidgetContext (PlayService& play, std::function<void()> afterSustainChange);
