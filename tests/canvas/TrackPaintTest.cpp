/*
 * Checks that the paint taken from a track's style text follows the text and the track on each
 * request, with a default colour for text that cannot be read.
 */
#include "canvas/TrackPaint.h"

#include "engine/midi/MidiTrack.h"

#include <gtest/gtest.h>

TEST (TrackPaint, StyleTextGivesTheColour)
{
    struct Case
    {
        const char* text;
        juce::uint32 colour;
    };
    const Case cases[] { { "FF00AA11", 0xff00aa11 },
                         { " 8033CC99 ", 0x8033cc99 },
                         { "", 0xffff5b5b },
                         { "not a colour", 0xffff5b5b },
                         { "FF00AA11FF", 0xffff5b5b } };

    MidiTrack track ("t", "T");
    // Reused for all cases, so a result left over from the case before would fail.
    TrackPaint paint;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        track.setStyle (c.text);
        // The style is stored untouched; the spaces around 8033CC99 are dropped only when the
        // paint is made.
        EXPECT_EQ (track.getStyle(), juce::String (c.text));
        EXPECT_EQ (paint.of (track), (AccentPaint { c.colour, {} }));
    }
}

TEST (TrackPaint, GradientStyleGivesAGradientPaint)
{
    MidiTrack track ("t", "T");
    TrackPaint paint;

    track.setStyle ("0.0000:FF3DDC8A,1.0000:FF5B8CFF");
    ASSERT_TRUE (paint.of (track).isGradient());
    EXPECT_EQ (paint.of (track).toString(), juce::String ("0.0000:FF3DDC8A,1.0000:FF5B8CFF"));

    track.setStyle ("");
    EXPECT_FALSE (paint.of (track).isGradient());
}

// One cache may serve a widget that switches tracks: each answer is the asked track's own.
TEST (TrackPaint, FollowsTheTrackAskedFor)
{
    MidiTrack first ("a", "A"), second ("b", "B");
    first.setStyle ("FF112233");
    second.setStyle ("FF445566");

    TrackPaint paint;
    EXPECT_EQ (paint.of (first).colour, 0xff112233u);
    EXPECT_EQ (paint.of (second).colour, 0xff445566u);
    EXPECT_EQ (paint.of (first).colour, 0xff112233u);

    // Same track, new style: the answer must change even though this track was asked for before.
    first.setStyle ("FF778899");
    EXPECT_EQ (paint.of (first).colour, 0xff778899u);
}
