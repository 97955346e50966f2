#pragma once

#include "lesson/LessonClient.h"

class MidiTrack;

/** The main window's side of remote lessons: the client that joins a lesson and plays the
    partner's notes into the partner's track, with the playback delay the user stored. The
    options window, once it has a lesson page, starts lessons and follows their state here.
    [[ message_thread ]]
*/
class LessonsController
{
public:
    /** partnerTrack outlives the controller; the client keeps storedDelayMs within 0..2000 ms. */
    LessonsController (MidiTrack& partnerTrack, int storedDelayMs);

    /** The client the frame's music feed hands the held keys to. */
    LessonClient& client() { return lesson; }

    /** Leaves a running lesson, releasing this instance's notes at the partners at once. */
    void leave() { lesson.stop(); }

private:
    LessonClient lesson;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonsController)
};
