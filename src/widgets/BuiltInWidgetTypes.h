#pragma once

#include "canvas/WidgetTypeRegistry.h"

/** Every widget type this build knows, in catalogue order: the ones built and the stand-ins of
    those not built yet. Made on first use and kept until exit. [[ message_thread ]] */
const WidgetTypeRegistry& builtInWidgetTypes();
