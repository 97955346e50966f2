#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

/** A compact piano keyboard of whole octaves, starting at a C, with the keys of a voicing lit in
    the accent colour. It shows notes and takes no input. The owner writes the fields (or calls
    `setVoicing`) and repaints. [[ message_thread ]]
*/
class MiniKeyboard : public juce::Component
{
public:
    /** Position of a white key among its octave's seven, by pitch class; −1 for black keys. */
    static constexpr int kWhiteIndex[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    /** For a black key, the position of the white key to its left; −1 for white keys. */
    static constexpr int kBlackAfter[12] = { -1, 0, -1, 1, -1, -1, 3, -1, 4, -1, 5, -1 };

    /** The most octaves chosen automatically. */
    static constexpr int kMaxAutoOctaves = 6;

    static constexpr juce::uint32 kWhiteKey = 0xFFDDDDE1;
    static constexpr juce::uint32 kBlackKey = 0xFF2C2C30;

    MiniKeyboard();

    std::set<int> notes; // lit keys, semitones from the leftmost C (0 = that C, 12 = the next)
    int octaves = 0;     // octaves shown; 0 or less: chosen from the highest lit key

    /** Lights the distinct keys that are 0 or more (negative values are dropped). Repaints only
        when the set of lit keys changes. */
    void setVoicing (const std::vector<int>& voicing);

    /** The octaves drawn: `octaves` when above 0, else enough for the highest lit key (one
        when none is lit), at most `kMaxAutoOctaves`. */
    int shownOctaves() const;

    /** Where a key lies in a keyboard of the given size: its rectangle, or an empty one when it
        is not shown (at or past the last key, or negative). */
    juce::Rectangle<float> keyBounds (int index, float width, float height) const;

    void paint (juce::Graphics& g) override;

private:
    struct Geometry
    {
        float whiteWidth, gap, corner, blackWidth, blackHeight;
    };
    Geometry geometry (float width, float height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniKeyboard)
};
