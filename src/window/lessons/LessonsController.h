#pragma once

#include "lesson/LessonClient.h"

#include <functional>

class MidiTrack;
class OptionsPanel;
class PrefsService;

/** The main window's side of remote lessons: the client that joins a lesson and plays the
    partner's notes into the partner's track, with the playback delay the user stored, and the
    lesson rows of the options panel, which start, join and follow lessons here.
    [[ message_thread ]]
*/
class LessonsController
{
public:
    /** partnerTrack outlives the controller; the client keeps storedDelayMs within 0..2000 ms. */
    LessonsController (MidiTrack& partnerTrack, int storedDelayMs);
    /** The same on a client whose clock and connection a test gives. */
    LessonsController (MidiTrack& partnerTrack, int storedDelayMs, LessonClient::Environment environment);
    ~LessonsController();

    /** The client the frame's music feed hands the held keys to. */
    LessonClient& client() { return lesson; }

    /** Leaves a running lesson, releasing this instance's notes at the partners at once. */
    void leave() { lesson.stop(); }

    /** The lesson rows' values: switch, status line, delay, hearing and colour of the partner. */
    void pushOptions (OptionsPanel& panel, const PrefsService& prefs);

    /** Connects the panel's lesson callbacks; from then on every change of the client's state
        is pushed into the panel. The panel and prefs outlive the controller;
        partnerColourChanged repaints what shows the partner's notes. */
    void wireOptions (OptionsPanel& panel, PrefsService& prefs, std::function<void()> partnerColourChanged);

    /** The join link of a code on the lesson page of the build's web host; empty without one. */
    static juce::String joinLink (const juce::String& code);

    /** What the status line says when a typed code is too short to be one. */
    static constexpr const char* kCodeTooShort = "A lesson code has at least 4 letters or digits.";
    /** What copying the join link says when the build has no lesson web host. */
    static constexpr const char* kLinkNotConfigured = "Lessons are not configured in this build: there is no link to copy.";

private:
    /** The status line: the lesson's code and state, else why nothing runs, else nothing. */
    juce::String status() const;
    void showMessage (const juce::String& text);

    MidiTrack& partner;
    LessonClient lesson;
    OptionsPanel* shownIn = nullptr;      // the panel whose rows follow the client; outlives this
    const PrefsService* stored = nullptr; // read for the delay shown
    juce::String message;                 // said once in the status line until the next change

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonsController)
};
