/*
 * Checks the base behaviour of a canvas widget: its starting values, its MIDI source, and how
 * accent, glow and note naming are settled between the widget and its surroundings. setDevice
 * binds the widget either to a hardware input, opened through the hub, or to a track whose id
 * starts with "track:". After a rebind lastGeneration is left one behind the source's counter, so
 * the next frame sees a difference and rebuilds. A fixture supplies fake ports, while the frame
 * clock test at the end stands alone and works on static state.
 */
#include "canvas/VizWidget.h"

#include "canvas/FrameClock.h"

#include "engine/midi/MidiTracks.h"
#include "support/FakeMidiPorts.h"
#include "support/LookContextParent.h"

#include <gtest/gtest.h>

namespace
{
// The tests read the velocity of 100 back from the input's table to see whether a note is still
// held.
juce::MidiMessage noteOn (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
}

/** A widget that counts how often the canvas-facing accent hook runs. */
class ProbeWidget final : public VizWidget
{
public:
    using VizWidget::VizWidget;

    void accentPaintChanged() override
    {
        // Counts first and then lets the base class do its part, so the widget under test behaves
        // as usual.
        ++accentChanges;
        VizWidget::accentPaintChanged();
    }

    // Lets a test change the hook's answer at run time, which the accent precedence cases need.
    bool colourTrackNotes = false;
    bool coloursTrackNotesItself() const override { return colourTrackNotes; }

    int accentChanges = 0;
};

class VizWidgetTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the hub already exists when the two devices are listed.
    void SetUp() override { ports.inputs = FakeMidiPorts::list ({ { "Keystation", "usb-1" }, { "Pads", "usb-2" } }); }

    // The order of the members matters: the hub is built on the ports and the widget on the hub,
    // and they are destroyed the other way round.
    FakeMidiPorts ports;
    WidgetMidiHub hub { ports };
    ProbeWidget widget { hub };
};
} // namespace

TEST (VizWidget, FreshWidgetHasTheDocumentedValuesAndHookDefaults)
{
    // Uses a plain VizWidget and not the probe, so the hook answers seen here are the base class's
    // own.
    FakeMidiPorts ports;
    WidgetMidiHub hub (ports);
    VizWidget widget (hub);

    EXPECT_EQ (widget.headroom, 1000000.0f);
    EXPECT_EQ (widget.host, nullptr);
    EXPECT_TRUE (widget.uid.isEmpty());
    EXPECT_TRUE (widget.fontFamily.isEmpty());
    // A negative value means "follow": the glow mode then takes the application's setting, and
    // noteNames takes the style of the context.
    EXPECT_EQ (widget.glowMode, -1);
    EXPECT_EQ (widget.glowAmount, 1.0f);
    EXPECT_EQ (widget.noteNames, -1);
    EXPECT_TRUE (widget.accentText.isEmpty());
    EXPECT_EQ (widget.accentPaint.colour, 0xFFFF5B5Bu);
    EXPECT_FALSE (widget.accentPaint.isGradient());
    EXPECT_EQ (widget.shownTrack, nullptr);
    EXPECT_EQ (widget.keyIndex, 0);
    EXPECT_FALSE (widget.midiInput.open);
    EXPECT_TRUE (widget.deviceId.isEmpty());
    EXPECT_EQ (widget.lastGeneration, 0u);

    EXPECT_EQ (widget.getGlobalKey(), -1);
    EXPECT_EQ (widget.followsWidthOf(), "");
    EXPECT_FALSE (widget.usesMidi());
    EXPECT_TRUE (widget.followsChordHold());
    EXPECT_FALSE (widget.isChordHoldLabel());
    EXPECT_TRUE (widget.usesGlow());
    EXPECT_FALSE (widget.usesNoteNames());
    EXPECT_FALSE (widget.coloursTrackNotesItself());
    EXPECT_TRUE (widget.usesAccent());

    bool called = false;
    EXPECT_EQ (widget.createSettingsEditor ([&called]
                                            { called = true; }),
               nullptr);
    EXPECT_FALSE (called);

    // Settings hooks write and read nothing of their own.
    juce::XmlElement element ("Widget");
    element.setAttribute ("kept", 1);
    widget.writeSettings (element);
    widget.stripFromDefaults (element);
    EXPECT_EQ (element.getNumAttributes(), 1);
    widget.readSettings (element);
    // The calls from here on run without a host or a parent, and must leave the fields checked
    // below as they are.
    widget.setMusicState (makeMusicState ({ 60, 64, 67 }, { 60 }, 0, {}));
    widget.setWheels (100, 20);
    widget.audioTick();
    widget.setColorTheme (3);
    widget.refreshNoteNames();
    widget.fontFamilyChanged();
    EXPECT_EQ (widget.fontFamily, "");
    EXPECT_EQ (widget.keyIndex, 0);
    EXPECT_TRUE (widget.deviceId.isEmpty());
}

TEST_F (VizWidgetTest, SameDeviceAgainChangesNothing)
{
    widget.setDevice ("usb-1", "Keystation");
    ASSERT_TRUE (widget.midiInput.open);
    ASSERT_EQ (ports.send ("usb-1", noteOn (60)), 1);

    // Taken after a note has arrived, so a needless reset would show in the counter, in the accent
    // hook or in the held note.
    const auto generation = widget.midiInput.generation.load();
    const auto changes = widget.accentChanges;
    const auto last = widget.lastGeneration;

    widget.setDevice ("usb-1", "Keystation");

    EXPECT_EQ (widget.midiInput.generation.load(), generation);
    EXPECT_EQ (widget.accentChanges, changes);
    EXPECT_EQ (widget.lastGeneration, last);
    EXPECT_EQ (widget.midiInput.velocity[60].load(), 100) << "no reset of the notes";
    EXPECT_EQ (ports.openInputCount ("usb-1"), 1);

    // A new name alone is a change: the input is reset and reopened.
    widget.setDevice ("usb-1", "Renamed");
    EXPECT_EQ (widget.midiInput.velocity[60].load(), 0);
    EXPECT_EQ (widget.accentChanges, changes + 1);
    // Still one and not two: the old opening was given up before the new one was made.
    EXPECT_EQ (ports.openInputCount ("usb-1"), 1);
}

TEST_F (VizWidgetTest, EmptyIdClosesTheInputForGood)
{
    widget.setDevice ("usb-1", "Keystation");
    ASSERT_TRUE (widget.midiInput.open);
    ports.send ("usb-1", noteOn (64));

    widget.setDevice ("", "");

    EXPECT_FALSE (widget.midiInput.open);
    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);
    EXPECT_EQ (widget.midiInput.velocity[64].load(), 0);
    // The subtraction is unsigned: a counter of 0 gives the largest value, which still differs
    // from the counter.
    EXPECT_EQ (widget.lastGeneration, widget.midiInput.generation.load() - 1u);

    // A rescan opens inputs whose device has turned up, so it is the step that could wrongly
    // revive a closed one.
    hub.rescan();
    hub.rescan();
    EXPECT_FALSE (widget.midiInput.open) << "the rescan leaves the main input alone";
    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);
}

TEST_F (VizWidgetTest, AbsentDeviceOpensOnceItAppears)
{
    // An id that is not listed is remembered, which lets the rescan open the device once the list
    // contains it.
    widget.setDevice ("usb-9", "Later");
    EXPECT_FALSE (widget.midiInput.open);

    ports.inputs.add ({ "Later", "usb-9" });
    hub.rescan();
    EXPECT_TRUE (widget.midiInput.open);
    EXPECT_EQ (ports.openInputCount ("usb-9"), 1);
}

TEST_F (VizWidgetTest, BindingATrackClosesTheDeviceAndRebuildsNextFrame)
{
    auto* track = MidiTracks::find (MidiTracks::kStudentTrackId);
    ASSERT_NE (track, nullptr);
    track->setNote (62, 90, true);
    track->setNote (65, 90, true);
    track->clearNotes();

    widget.setDevice ("usb-1", "Keystation");
    ASSERT_EQ (ports.openInputCount ("usb-1"), 1);

    widget.setDevice (MidiTracks::kStudentTrackId, "Lesson partner");

    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);
    EXPECT_FALSE (widget.midiInput.open);
    EXPECT_EQ (widget.midiInput.track, track);
    // Measured against the track's counter, since the track is now the source and not the widget's
    // own input.
    EXPECT_EQ (widget.lastGeneration, track->generation.load() - 1u);
    EXPECT_NE (widget.lastGeneration, track->generation.load());

    // A track id nobody has leaves the widget bound to nothing.
    widget.setDevice ("track:nobody", "");
    EXPECT_EQ (widget.midiInput.track, nullptr);
    // With no track found, the comparison goes back to the counter of the widget's own input.
    EXPECT_EQ (widget.lastGeneration, widget.midiInput.generation.load() - 1u);

    // The prefix is case-sensitive: "Track:" is a hardware identifier, absent here.
    widget.setDevice ("Track:student", "");
    EXPECT_EQ (widget.midiInput.track, nullptr);
}

TEST_F (VizWidgetTest, AccentOverrideParsesAndIgnoresTheSameText)
{
    widget.setAccentOverride ("FF22C55E");
    EXPECT_EQ (widget.accentPaint.colour, 0xFF22C55Eu);
    EXPECT_EQ (widget.accentChanges, 1);

    widget.setAccentOverride ("FF22C55E");
    EXPECT_EQ (widget.accentChanges, 1);

    // The text is kept as given while the paint falls back on the default colour. The hook runs
    // because the text differs from the last one.
    widget.setAccentOverride ("not a colour");
    EXPECT_EQ (widget.accentText, "not a colour");
    EXPECT_EQ (widget.accentPaint.colour, 0xFFFF5B5Bu);
    EXPECT_FALSE (widget.accentPaint.isGradient());
    EXPECT_EQ (widget.accentChanges, 2);

    widget.setAccentOverride ("0.0000:FFFF0000,1.0000:FF0000FF");
    EXPECT_TRUE (widget.accentPaint.isGradient());
}

TEST_F (VizWidgetTest, AccentPrecedenceOwnThenBoundTrackThenShownTrackThenApplication)
{
    // These local tracks are assigned to the widget directly and not through setDevice, so no
    // lookup by id takes place.
    MidiTrack bound ("track:bound", "Bound");
    MidiTrack shown ("track:shown", "Shown");
    const AccentPaint application { 0xFF0000AA, {} };

    struct Case
    {
        const char* name;
        const char* own;
        bool bind;
        const char* boundStyle;
        bool show;
        const char* shownStyle;
        bool coloursItself;
        juce::uint32 expected;
    };

    // A widget that colours track notes itself skips the shown track only; the style of a bound
    // track still applies.
    const Case cases[] {
        { "own wins over everything", "FF111111", true, "FF222222", true, "FF333333", false, 0xFF111111 },
        { "bound track next", "", true, "FF222222", true, "FF333333", false, 0xFF222222 },
        { "bound track without style is skipped", "", true, "", true, "FF333333", false, 0xFF333333 },
        { "shown track", "", false, "", true, "FF333333", false, 0xFF333333 },
        { "shown track without style", "", false, "", true, "", false, 0xFF0000AA },
        { "widget colours track notes itself", "", false, "", true, "FF333333", true, 0xFF0000AA },
        { "bound track even when colouring itself", "", true, "FF222222", false, "", true, 0xFF222222 },
        { "nothing set", "", false, "", false, "", false, 0xFF0000AA },
    };

    // One widget serves all cases, so each pass sets every input again; an empty text clears the
    // widget's own accent.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        widget.setAccentOverride (c.own);
        bound.setStyle (c.boundStyle);
        shown.setStyle (c.shownStyle);
        widget.midiInput.track = c.bind ? &bound : nullptr;
        widget.shownTrack = c.show ? &shown : nullptr;
        widget.colourTrackNotes = c.coloursItself;

        EXPECT_EQ (widget.effectiveAccent (application).colour, c.expected);
    }

    // The tracks die with this test body, but the widget belongs to the fixture and goes later, so
    // it must not keep a pointer to them. The last case already leaves shownTrack null.
    widget.midiInput.track = nullptr;
}

TEST_F (VizWidgetTest, GlowFollowsTheApplicationOnlyWhileModeIsNegative)
{
    struct Case
    {
        int mode;
        float amount;
        bool appOn;
        bool on;
        float effectiveAmount;
    };

    // At -1 both the switch and the amount of 1.5 come from the application. At 0 or 1 the
    // widget's own mode and its 0.3 count, whatever the application says.
    const Case cases[] {
        { -1, 0.3f, true, true, 1.5f },
        { -1, 0.3f, false, false, 1.5f },
        { 0, 0.3f, true, false, 0.3f },
        { 1, 0.3f, false, true, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        widget.glowMode = c.mode;
        widget.glowAmount = c.amount;
        EXPECT_EQ (widget.effectiveGlowOn (c.appOn), c.on);
        EXPECT_EQ (widget.effectiveGlowAmount (1.5f), c.effectiveAmount);
    }
}

TEST_F (VizWidgetTest, NamingStyleIsTheWidgetsOwnElseItsContextsClamped)
{
    struct Case
    {
        int setting, contextStyle, expected;
    };
    // A negative setting defers to the context, so -7 gives the context's 2. Other settings are
    // clamped to the range 0 to 2, so 9 gives 2 although the context says 1.
    const Case cases[] { { -1, 1, 1 }, { -7, 2, 2 }, { 0, 2, 0 }, { 1, 2, 1 }, { 2, 0, 2 }, { 9, 1, 2 } };

    // Takes the widget in as a child, which is how it reaches the context whose style the loop
    // changes.
    LookContextParent parent (widget);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "setting " << c.setting << ", context " << c.contextStyle);
        parent.context.setNoteNameStyle (c.contextStyle);
        widget.noteNames = c.setting;
        EXPECT_EQ (widget.namingStyle(), c.expected);
    }

    // Taken out of its parent the widget reads the defaults: letters.
    parent.removeChildComponent (&widget);
    // The last case left 9 here, which would give 2 with or without a context; only a negative
    // setting reveals the default.
    widget.noteNames = -1;
    EXPECT_EQ (widget.namingStyle(), 0);
}

TEST (FrameClock, FixedStepCountsEveryFrameAsOneSixtieth)
{
    // frameDt is static, so it is put back at the end for whatever runs later. The checks in
    // between are EXPECTs, which do not leave the function on failure, so the restore is reached.
    const auto savedDt = FrameClock::frameDt;

    struct Case
    {
        double dt;
        LookContext::FramePace pace;
        double steps;
    };

    using enum LookContext::FramePace;
    // The measured pace gives the frame time in sixtieths of a second, 0.032 * 60 = 1.92. The
    // fixed pace ignores the time and gives 1.
    const Case cases[] { { 1.0 / 60.0, measured, 1.0 }, { 0.032, measured, 1.92 }, { 0.032, fixedStep, 1.0 }, { 0.001, fixedStep, 1.0 } };

    for (const auto& c : cases)
    {
        FrameClock::frameDt = c.dt;
        EXPECT_NEAR (FrameClock::stepsThisFrame (c.pace), c.steps, 1e-9);
    }

    FrameClock::frameDt = savedDt;
}
