#pragma once

#include "look/MiniKeyboard.h"
#include "music/ChordDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One row of the chord definitions list: an on/off switch, the stored voicing on a small
    keyboard, the symbol's suffix (with the bass as a degree for slash chords) over its degrees, a
    scope pill, and "Edit" and "Delete". A definition has no root of its own, so no note name is
    shown. The row edits nothing itself: each click goes to the callback its model set.
    [[ message_thread ]]
*/
class ChordDefRowComponent : public juce::Component
{
public:
    ChordDefRowComponent();

    std::function<void()> onSwitchToggled, onScopeToggled, onEditClicked, onDeleteClicked;

    /** Shows a definition: its voicing on the keyboard (the mask's bits when it has none) and its
        texts, faded when it is off. */
    void show (const ChordDefinition& d);
    const ChordDefinition& shown() const noexcept { return definition; }

    /** The symbol line: the suffix in the plain style, then "/" and the bass's degree above the
        root for a slash definition whose root is not its lowest note. */
    static juce::String symbolText (const ChordDefinition& d);
    /** A line of text made to fit a width without looking cut inside a symbol: the font shrinks,
        down to `smallestHeight` at most, and then whole pieces (split at `separator`) drop from the
        end with `ellipsis` after the ones kept; a first piece that still does not fit keeps the
        characters that do, before the ellipsis. */
    struct FittedLine
    {
        juce::String text;
        juce::Font font;
    };
    static FittedLine fitLine (const juce::String& text, juce::Font font, float width, float smallestHeight, const juce::String& separator, const juce::String& ellipsis);

    /** What the keyboard lights: the voicing, else the mask's set bits (bit 0, the bass, as key 0). */
    static std::vector<int> keysFor (const ChordDefinition& d);

    struct Areas
    {
        juce::Rectangle<int> toggle, keyboard, text, scope, edit, remove;
    };
    /** Where the parts of a row of this size go: the switch, "Delete", "Edit" and the scope pill
        take their columns first, each only what the width leaves; the keyboard narrows so the
        texts keep 120 pixels where it can, and has no room (an empty area) below 126. */
    static Areas areasFor (juce::Rectangle<int> row);
    const Areas& areas() const noexcept { return laidOut; }

    MiniKeyboard& keyboard() noexcept { return keys; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    ChordDefinition definition;
    MiniKeyboard keys;
    Areas laidOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDefRowComponent)
};
