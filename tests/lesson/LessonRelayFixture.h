#pragma once

#include "LessonRelay.h"
#include "engine/midi/MidiTrack.h"
#include "lesson/LessonClient.h"
#include "online/BuildSettings.h"

#include <gtest/gtest.h>

#include <memory>

/** A lesson through the test relay, the service pointed at it: the teacher hosts the lesson by its
    code and the student joins by the same code typed in lower case, each client playing into a
    partner track of its own. The teacher starts with the test; a fixture or test starts the
    student when it needs it. */
class LessonRelayFixture : public ::testing::Test
{
protected:
    LessonRelayFixture (const juce::String& relayKey, const juce::String& lessonCode)
        : relay (relayKey)
        , code (lessonCode)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE (relay.isRunning());
        BuildSettings::overrideSupabase (relay.serviceUrl(), relay.key());
        teacher = std::make_unique<LessonClient> (teacherTrack);
        teacher->start (code);
    }

    void TearDown() override
    {
        student.reset();
        teacher.reset();
        BuildSettings::overrideSupabase ({}, {});
    }

    /** A student, in place of any before, not yet in the lesson. */
    void makeStudent (LessonClient::Environment environment = {})
    {
        student = std::make_unique<LessonClient> (studentTrack, std::move (environment));
    }

    /** A student, in place of any before, joining the lesson. */
    void startStudent (LessonClient::Environment environment = {})
    {
        makeStudent (std::move (environment));
        student->start (code.toLowerCase());
    }

    LessonRelay relay;
    const juce::String code;
    MidiTrack teacherTrack { "track:teacher-side", "Lesson partner" };
    MidiTrack studentTrack { "track:student-side", "Lesson partner" };
    std::unique_ptr<LessonClient> teacher, student;
};
