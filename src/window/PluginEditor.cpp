#include "window/PluginEditor.h"
