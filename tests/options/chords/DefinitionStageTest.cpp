/*
 * Checks the state machine behind defining a chord, without any panel: which stage each event
 * leads to, what happens to the caught notes and the edited id, and when the capture is reported
 * as armed or disarmed. Recorded brings a stage to a starting mode through its public events and
 * then collects the reports, so the tables can state exactly what one further event causes. A
 * separate test covers how a stored mask is turned back into notes.
 */
#include "options/chords/DefinitionStage.h"

#include <gtest/gtest.h>

namespace
{
using Mode = DefinitionStage::Mode;

/** A stage brought to `from` the way a user gets there, reports recorded from then on. */
struct Recorded
{
    DefinitionStage stage;
    std::vector<bool> reports;

    explicit Recorded (Mode from)
    {
        // A captured stage has to pass through listening first, because take refuses a chord in
        // the other modes.
        if (from == Mode::listening || from == Mode::captured)
            stage.addDefinition();
        if (from == Mode::captured)
            stage.take ({ 60, 64, 67 });
        // The id lets the table show which events keep it, as recapture does, and which drop it,
        // as Cancel and Save do.
        if (from == Mode::editing)
            stage.editExisting ("kept-id", { 48, 52, 55 });
        // Installed last, so the reports caused by reaching the starting mode are not recorded.
        // The lambda holds this, so a Recorded must stay where it was built: a copy's stage would
        // still write to the first object's reports.
        stage.onCaptureActive = [this] (bool armed)
        { reports.push_back (armed); };
    }
};
} // namespace

TEST (DefinitionStage, EachTransitionReachesItsStageAndReportsTheCaptureOnlyWhenItsArmingChanges)
{
    struct Case
    {
        const char* event;
        Mode from;
        std::function<void (DefinitionStage&)> act;
        Mode to;
        // The exact reports the event must cause, in order. An empty list means that the callback
        // must not run.
        std::vector<bool> reports;
        const char* id; // the id being edited afterwards
    };
    // The capture stays armed once a chord is caught: its arrival reports nothing, and leaving the
    // captured stage by Cancel, Add label or Edit reports false. Leaving the editor reports
    // nothing, since the capture was disarmed before.
    const Case cases[] {
        { "Add definition", Mode::idle, [] (DefinitionStage& s)
          { s.addDefinition(); },
          Mode::listening,
          { true },
          "" },
        { "a chord arrives", Mode::listening, [] (DefinitionStage& s)
          { s.take ({ 60, 63, 67 }); },
          Mode::captured,
          {},
          "" },
        { "Cancel while listening", Mode::listening, [] (DefinitionStage& s)
          { s.cancelListening(); },
          Mode::idle,
          { false },
          "" },
        { "Cancel with a chord caught", Mode::captured, [] (DefinitionStage& s)
          { s.cancelListening(); },
          Mode::idle,
          { false },
          "" },
        { "Recapture", Mode::captured, [] (DefinitionStage& s)
          { s.recapture(); },
          Mode::listening,
          { true },
          "" },
        { "Add label", Mode::captured, [] (DefinitionStage& s)
          { s.addLabel(); },
          Mode::editing,
          { false },
          "" },
        { "the editor's recapture", Mode::editing, [] (DefinitionStage& s)
          { s.recapture(); },
          Mode::listening,
          { true },
          "kept-id" },
        { "the editor's Cancel", Mode::editing, [] (DefinitionStage& s)
          { s.cancelLabelling(); },
          Mode::idle,
          {},
          "" },
        { "the editor's Save", Mode::editing, [] (DefinitionStage& s)
          { s.saved(); },
          Mode::idle,
          {},
          "" },
        { "Edit while idle", Mode::idle, [] (DefinitionStage& s)
          { s.editExisting ("row-id", { 48, 55 }); },
          Mode::editing,
          {},
          "row-id" },
        { "Edit while editing", Mode::editing, [] (DefinitionStage& s)
          { s.editExisting ("row-id", { 48, 55 }); },
          Mode::editing,
          {},
          "row-id" },
        // Leaving listening for the editor must disarm the window's capture.
        { "Edit while listening", Mode::listening, [] (DefinitionStage& s)
          { s.editExisting ("row-id", { 48, 55 }); },
          Mode::editing,
          { false },
          "row-id" },
        { "Edit with a chord caught", Mode::captured, [] (DefinitionStage& s)
          { s.editExisting ("row-id", { 48, 55 }); },
          Mode::editing,
          { false },
          "row-id" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.event);
        Recorded r (c.from);
        c.act (r.stage);
        EXPECT_EQ (r.stage.mode(), c.to);
        EXPECT_EQ (r.reports, c.reports);
        EXPECT_EQ (r.stage.editingId(), c.id);
    }
}

TEST (DefinitionStage, NotesAreClearedOrKeptAsEachEventSays)
{
    Recorded r (Mode::idle);
    r.stage.addDefinition();
    EXPECT_TRUE (r.stage.take ({ 64, 60, 67 }));
    EXPECT_EQ (r.stage.notes(), (std::vector<int> { 64, 60, 67 })) << "kept in the order received";
    r.stage.addLabel();
    // Cancelling the editor keeps the notes, whereas cancelListening further down clears them.
    r.stage.cancelLabelling();
    EXPECT_EQ (r.stage.notes(), (std::vector<int> { 64, 60, 67 })) << "the editor's Cancel keeps them";

    r.stage.editExisting ("id-1", { 48, 51 });
    // Recapture drops the notes but keeps the id, so the next chord still belongs to the
    // definition being edited.
    r.stage.recapture();
    EXPECT_TRUE (r.stage.notes().empty());
    EXPECT_EQ (r.stage.editingId(), "id-1");
    r.stage.take ({ 50, 53 });
    r.stage.cancelListening();
    EXPECT_TRUE (r.stage.notes().empty());
    // Gives the stage both notes and an id again, so that addDefinition has something to clear. An
    // id left behind would tie the new definition to the old row.
    r.stage.editExisting ("id-2", { 48 });
    r.stage.addDefinition();
    EXPECT_TRUE (r.stage.notes().empty()) << "a new definition starts from nothing";
    EXPECT_TRUE (r.stage.editingId().isEmpty());
}

TEST (DefinitionStage, AChordIsTakenOnlyWhileListening)
{
    for (const auto from : { Mode::idle, Mode::captured, Mode::editing })
    {
        SCOPED_TRACE ((int) from);
        Recorded r (from);
        // A copy, so it still holds the old notes if take changes the stage's own.
        const auto before = r.stage.notes();
        // This chord differs from the notes held in each of the three modes, so storing it by
        // mistake would show.
        EXPECT_FALSE (r.stage.take ({ 62, 65, 69 }));
        EXPECT_EQ (r.stage.mode(), from);
        EXPECT_EQ (r.stage.notes(), before);
        EXPECT_TRUE (r.reports.empty());
    }
}

TEST (DefinitionStage, AStoredShapeIsEditedFromNote48Up)
{
    struct Case
    {
        std::uint16_t mask;
        std::vector<int> notes;
    };
    // Bit n stands for note 48 + n: 0x091 has bits 0, 4 and 7, which gives 48, 52 and 55. Note 48
    // is filled in when none of the low twelve bits is set, as with 0xF000, but it is not added to
    // 0x800, whose bit 11 gives 59 alone.
    const Case cases[] {
        { 0x000, { 48 } },                                             // no bit: the single note 48
        { 0x091, { 48, 52, 55 } },                                     // a major triad
        { 0x489, { 48, 51, 55, 58 } },                                 // a minor seventh
        { 0x800, { 59 } },                                             // the highest bit alone
        { 0xFFF, { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59 } }, // every pitch class
        { 0xF000, { 48 } },                                            // bits above the octave count for nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        EXPECT_EQ (DefinitionStage::notesForMask (c.mask), c.notes);
    }
}
