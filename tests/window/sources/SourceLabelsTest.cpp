/*
 * Pins the exact texts the source buttons show by calling the label functions with plain values,
 * so no window, device or plugin is needed.
 */
#include "window/sources/SourceLabels.h"

#include <gtest/gtest.h>

TEST (SourceLabels, TheSourceButtonTexts)
{
    EXPECT_EQ (SourceLabels::midiSource ({}), "MIDI in");
    EXPECT_EQ (SourceLabels::midiSource (juce::StringArray ("Tonarium Test Input")), "Tonarium Test Input");
    // One input shows its own name, while two or more show their count, so "Keys" and "Pads" give
    // "2 MIDI in".
    EXPECT_EQ (SourceLabels::midiSource (juce::StringArray ("Keys", "Pads")), "2 MIDI in");
    EXPECT_EQ (SourceLabels::midiSource (juce::StringArray ("A", "B", "C")), "3 MIDI in");

    EXPECT_EQ (SourceLabels::audioOutput ("", DeviceRunning::yes), "Audio");
    EXPECT_EQ (SourceLabels::audioOutput ("Interface", DeviceRunning::yes), "Interface");
    EXPECT_EQ (SourceLabels::audioOutput ("", DeviceRunning::no), "No audio device");
    EXPECT_EQ (SourceLabels::audioOutput ("PulseAudio Sound Server", DeviceRunning::no), "No audio device") << "a device that failed to open";
    // The state decides before the name does: "system" is given here, yet the text tells of the
    // server.
    EXPECT_EQ (SourceLabels::audioOutput ("system", DeviceRunning::serverAway), "JACK server gone");

    EXPECT_EQ (SourceLabels::plugin (false, "Stale"), "Select plugin");
    EXPECT_EQ (SourceLabels::plugin (true, "Tonarium Test Synth"), "Tonarium Test Synth");
}

TEST (SourceLabels, TheInstrumentButtonNamesThePackAndShowsALoad)
{
    // Two packs share the id "cp80" so that the lookup has to settle a duplicate: the first in the
    // list wins, giving "CP-80".
    const std::vector<InternalInstrument> packs { { "synth", "Synth", {} }, { "cp80", "CP-80", {} }, { "cp80", "Second CP-80", {} } };
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    struct Case
    {
        const char* id;
        bool loading;
        juce::String text;
    };
    // An id that matches no pack, the empty one included, falls back to the first pack, and the
    // loading mark is added to that fallback too: "gone" while loading gives "Synth" with the
    // ellipsis.
    const Case cases[] {
        { "cp80", false, "CP-80" },
        { "cp80", true, "CP-80 " + ellipsis },
        { "", false, "Synth" },
        { "CP80", false, "Synth" }, // exact, case-sensitive
        { "gone", true, "Synth " + ellipsis },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (SourceLabels::instrument (packs, c.id, c.loading), c.text);
    }
}
