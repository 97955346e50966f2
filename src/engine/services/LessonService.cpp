#include "engine/services/LessonService.h"

#include "engine/PluginProcessor.h"
