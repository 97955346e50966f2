#include "engine/services/LessonService.h"

#include "engine/PluginProcessor.h"

PartnerNotes& LessonService::partnerNotes() noexcept
{
    return processor.partnerNotes;
}
