/*
 * Checks how a component finds its look context, by climbing its parents to the nearest one that
 * supplies a context and falling back to the shared defaults. Lookups are compared by address, so
 * two contexts with equal values still count as different. The later tests check what a context
 * does with the values set on it: it clamps the note name style, normalises chord definitions into
 * a new list, and shares nothing with other contexts or the defaults.
 */
#include "look/LookContext.h"

#include "music/ChordDictionary.h"

#include <gtest/gtest.h>

namespace
{
/** A parent that hands its own context down, as the canvas and a pop-out window do. */
class Provider final : public juce::Component,
                       public LookContext::Provider
{
public:
    const LookContext& providedLookContext() const override { return context; }
    LookContext context;
};

/** A window on the desktop that carries its owner's context, as the record overlay does. */
class CarryingWindow final : public juce::Component,
                             public LookContext::Carrier
{
};
} // namespace

TEST (LookContext, AComponentFindsTheNearestProviderUpItsParentChain)
{
    Provider outer, inner;
    juce::Component middle, leaf, loose;
    outer.addChildComponent (middle);
    middle.addChildComponent (leaf);

    EXPECT_EQ (&LookContext::of (leaf), &outer.context);
    EXPECT_EQ (&LookContext::of (outer), &outer.context) << "a provider reads its own";
    EXPECT_EQ (&LookContext::of (loose), &LookContext::defaults());

    // Moved under a nearer provider, it follows that one.
    outer.addChildComponent (inner);
    // Adding middle here also takes it out of outer. The chain above leaf is now middle, inner,
    // outer, so both providers are on it and the nearer one must win.
    inner.addChildComponent (middle);
    EXPECT_EQ (&LookContext::of (leaf), &inner.context);

    // leaf still has middle as its parent, but middle supplies no context and has nothing above
    // it.
    inner.removeChildComponent (&middle);
    EXPECT_EQ (&LookContext::of (leaf), &LookContext::defaults());
}

TEST (LookContext, ACarrierHandsDownWhatItWasGivenElseItsSurroundings)
{
    Provider outer;
    CarryingWindow window;
    juce::Component leaf;
    window.addChildComponent (leaf);

    EXPECT_EQ (&LookContext::of (leaf), &LookContext::defaults()) << "alone, given nothing";

    outer.addChildComponent (window);
    EXPECT_EQ (&LookContext::of (leaf), &outer.context) << "given nothing: its surroundings'";

    LookContext owners;
    // The lookup returns this very object, not a copy, so it has to outlive the lookups made
    // through the window.
    window.setLookContext (owners);
    EXPECT_EQ (&LookContext::of (leaf), &owners) << "what it was given wins over its surroundings";
    outer.removeChildComponent (&window);
    EXPECT_EQ (&LookContext::of (leaf), &owners) << "and stays on the desktop";
}

TEST (LookContext, DefaultsNameNotesWithLettersAndHoldNothing)
{
    const auto& chords = LookContext::defaults().chordDisplay();
    EXPECT_EQ (chords.noteNameStyle, 0);
    EXPECT_FALSE (chords.hold.holdLastChord || chords.hold.labelOnly || chords.hold.fadeHeld || chords.hold.keepBassNote);
    // The pointer is set even though the list is empty; the next line looks into it, so a null
    // must stop the test here.
    ASSERT_NE (chords.definitions, nullptr);
    EXPECT_TRUE (chords.definitions->empty());
}

TEST (LookContext, NoteNameStyleIsClamped)
{
    const std::pair<int, int> cases[] { { -4, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 2 } };
    LookContext context;
    for (const auto& [given, kept] : cases)
    {
        context.setNoteNameStyle (given);
        EXPECT_EQ (context.chordDisplay().noteNameStyle, kept) << given;
    }
}

TEST (LookContext, ChordDefinitionsAreNormalisedIntoANewSnapshotEachTime)
{
    ChordDefinition d;
    d.id = "a";
    d.mask = 0x90; // bit 0 missing: normalising sets it
    d.root = -1;   // reduced to 0..11
    d.intervals = { 4 };

    LookContext context;
    // Taken before the list is set and looked at again afterwards, to show that setting replaces
    // the list and leaves the old one as it was.
    const auto empty = context.chordDisplay().definitions;
    context.setChordDefinitions ({ d });
    const auto first = context.chordDisplay().definitions;

    ASSERT_EQ (first->size(), 1u);
    EXPECT_EQ ((*first)[0].mask, 0x91);
    EXPECT_EQ ((*first)[0].root, 11);
    EXPECT_EQ ((*first)[0].quality, ChordQuality::Major);
    EXPECT_TRUE (empty->empty()) << "a reader keeps the list it was given";

    // The same list again is still a new snapshot: readers rebuild on the pointer alone.
    context.setChordDefinitions ({ d });
    // Compares pointers, not contents: the definitions are equal, so a comparison by value would
    // see no change.
    EXPECT_NE (context.chordDisplay().definitions, first);
    EXPECT_EQ ((*context.chordDisplay().definitions)[0].mask, 0x91);
}

TEST (LookContext, TwoContextsKeepTheirOwnValues)
{
    LookContext a, b;
    a.setNoteNameStyle (2);
    a.setHoldOptions ({ .holdLastChord = true, .fadeHeld = true });
    b.setHoldOptions ({ .labelOnly = true });

    EXPECT_EQ (a.chordDisplay().noteNameStyle, 2);
    EXPECT_EQ (b.chordDisplay().noteNameStyle, 0);
    // Each context is checked for a flag it set and one that only the other set. Shared storage
    // would show b's options here, as they were written last.
    EXPECT_TRUE (a.chordDisplay().hold.fadeHeld && ! a.chordDisplay().hold.labelOnly);
    EXPECT_TRUE (b.chordDisplay().hold.labelOnly && ! b.chordDisplay().hold.holdLastChord);
    EXPECT_FALSE (LookContext::defaults().chordDisplay().hold.labelOnly);
}
