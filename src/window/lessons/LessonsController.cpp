#include "window/lessons/LessonsController.h"

LessonsController::LessonsController (MidiTrack& partnerTrack, int storedDelayMs)
    : lesson (partnerTrack)
{
    lesson.setDelayMs (storedDelayMs);
}
