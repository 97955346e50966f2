/*
 * Decides which keys of a MIDI keyboard are lit, in what colour, and which part of the component
 * must be repainted when that changes. The down state comes from a held override, else from a
 * given note list, else from the shared keyboard state, with whole-semitone bend applied to the
 * key looked up. Timer ticks and most mouse handlers lead to syncVisuals, which builds a fresh lit
 * set, compares it with the last one and repaints the difference. An owner can stop both timers,
 * and must then call the poll and the sync itself. The note lists are searched by bisection, so
 * they have to stay in ascending order.
 */
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include "engine/midi/MidiTrack.h"
#include "look/ColorMaps.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/fx/GlowRenderer.h"
#include "look/glow/Bloom.h"
#include "music/NoteNames.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kNotes = 128;
// One bit for each of the 16 MIDI channels, so a note counts as down whichever channel plays it.
constexpr int kAllChannels = 0xffff;

// In C++ the remainder takes the sign of the dividend, so -1 % 12 is -1; adding 12 and reducing
// again gives 11.
int pitchClass (int note) { return ((note % 12) + 12) % 12; }

/** Nearest integer, a half going to the even neighbour (independent of the FPU rounding mode). */
int roundHalfEven (float value)
{
    const auto below = std::floor (value);
    const auto diff = value - below;
    auto result = (int) below;

    // 2.5 floors to 2, which is even, and stays 2; 3.5 floors to 3, which is odd, and becomes 4.
    // The test against zero also covers negative odd values: -0.5 floors to -1, whose remainder is
    // -1, and ends as 0.
    if (diff > 0.5f || (diff == 0.5f && (result % 2) != 0))
        ++result;

    return result;
}

/** `colour` with the alpha of the theme's `keyDown`, carried over as a fraction. */
juce::Colour withKeyDownAlpha (juce::Colour colour, const Theme& theme)
{
    const auto fraction = (float) juce::Colour (theme.keyDown).getAlpha() / 255.0f;
    return colour.withAlpha (Bloom::opacityToAlpha (fraction));
}

// Needs ascending input; on an unsorted list the search can miss a value that is there.
bool sortedHas (const std::vector<int>& sorted, int value)
{
    return std::binary_search (sorted.begin(), sorted.end(), value);
}
} // namespace

void HarmoKeyboardComponent::Tick::timerCallback()
{
    if (callback)
        callback();
}

HarmoKeyboardComponent::HarmoKeyboardComponent (juce::MidiKeyboardState& sharedState, juce::KeyboardComponentBase::Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent (sharedState, keyboardOrientation)
    , keyboardState (&sharedState)
    , gpu (&GpuFx::global())
{
    // Room for every note up front: the per-frame refresh must never grow these.
    lastLit.reserve (kNotes);
    scratchLit.reserve (kNotes);
    shownNotes.reserve (kNotes);
    // The worst case is 128 notes newly lit, 128 gone dark and the old and new hover notes, 258 in
    // all.
    changedNotes.reserve (2 * kNotes + 2);

    setColour (keySeparatorLineColourId, juce::Colours::transparentBlack);
    setColour (shadowColourId, juce::Colours::transparentBlack);
    setStyle (KeyboardStyles::all().front());

    tick.callback = [this]
    {
        if (! externallyDriven)
            syncVisuals();
    };
    tick.startTimer (kTickMs);
}

HarmoKeyboardComponent::~HarmoKeyboardComponent()
{
    // The callback captures this, so the timer stops before the callback is cleared.
    tick.stopTimer();
    tick.callback = nullptr;
}

//==============================================================================
int HarmoKeyboardComponent::bendShift() const
{
    // Only mode 1 on a horizontal keyboard moves the lit keys; bends below the threshold leave
    // them in place.
    if (bendMode != 1 || ! isHorizontal() || std::abs (bendSemitones) < kBendThreshold)
        return 0;

    return roundHalfEven (bendSemitones);
}

bool HarmoKeyboardComponent::noteIsDown (int note) const
{
    // The argument is the key on screen, so the shift is taken off to find the played note: with a
    // shift of 2, key 62 is lit while note 60 is held.
    const auto n = note - bendShift();

    if (heldOverrideActive)
        return sortedHas (heldOverride, n);

    return sharedDown (n);
}

bool HarmoKeyboardComponent::sharedDown (int note) const
{
    // Once a list has been given it replaces the keyboard state, even when it is empty.
    if (shownNotesGiven)
        return sortedHas (shownNotes, note);

    return note >= 0 && note < kNotes && keyboardState != nullptr && keyboardState->isNoteOnForChannels (kAllChannels, note);
}

float HarmoKeyboardComponent::rangePosition (int note) const
{
    const auto start = getRangeStart();
    const auto end = getRangeEnd();

    // A range of one key would divide by zero below, so it counts as the middle.
    if (end <= start)
        return 0.5f;

    return juce::jlimit (0.0f, 1.0f, (float) (note - start) / (float) (end - start));
}

juce::Colour HarmoKeyboardComponent::heldColour (int note) const
{
    if (track != nullptr && sortedHas (trackNotes, note) && track->getStyle().isNotEmpty())
        return withKeyDownAlpha (juce::Colour (trackPaint.of (*track).at (rangePosition (note))), LookContext::of (*this).theme());

    auto mode = keyColourMode;

    // A negative mode picks by style: 0 for neon, 1 for the others.
    if (mode < 0)
        mode = style.kind == KeyboardStyle::kNeon ? 0 : 1;

    const auto pc = pitchClass (note);

    if (mode == 0)
    {
        const auto tonic = pitchClass (keyIndex);
        // Seven semitones make a fifth, so multiplying by 7 modulo 12 turns a distance in
        // semitones into steps around the circle of fifths. For tonic C, G is 7 semitones up and
        // 49 % 12 = 1 step, giving hue 0.0833 + 0.6667 = 0.75. F is 11 steps, and its 1.583 wraps
        // to 0.583.
        const auto fifths = (7 * pitchClass (pc - tonic)) % 12;
        auto hue = (float) fifths / 12.0f + 0.6667f;
        hue -= std::floor (hue);
        return juce::Colour::fromHSV (hue, 0.95f, 1.0f, 1.0f);
    }

    const auto& theme = LookContext::of (*this).theme();
    if (mode == 1)
        return withKeyDownAlpha (juce::Colour (WidgetPaint::accent (theme.accentPaint).at (rangePosition (note))), theme);

    // Here the steps count from C whatever the key, and spread over 0.45 to 1.0: C samples at
    // 0.45, F with 11 steps at 1.0.
    const auto fifths = (7 * pc) % 12;
    const auto t = 0.45f + 0.55f * std::min (1.0f, (float) fifths / 11.0f);
    return juce::Colour (ColorMaps::sample (mode - 2, t, theme));
}

bool HarmoKeyboardComponent::deviceEffects() const
{
    return gpu != nullptr && gpu->active() && LookContext::of (*this).values().gpuEffects;
}

bool HarmoKeyboardComponent::isShownSustained (int note) const
{
    if (! noteIsDown (note))
        return false;

    if (fadeHeld)
        return true;

    // A note that sounds while its key is no longer held counts as sustained. heldKeys is looked
    // up by played note, so the bend shift comes off first.
    return sustainFade && ! heldOverrideActive && ! sortedHas (heldKeys, note - bendShift());
}

void HarmoKeyboardComponent::buildLitSet (LitSet& out) const
{
    out.clear();

    // Walking the range upwards leaves the set sorted by note, which findLit relies on.
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        if (noteIsDown (note))
            out.push_back ({ note, LitKey { heldColour (note).getARGB(), isShownSustained (note) } });
}

HarmoKeyboardComponent::LitSet HarmoKeyboardComponent::buildLitSet() const
{
    LitSet lit;
    buildLitSet (lit);
    return lit;
}

// Returns null for a note that is not lit. The pointer refers into the set and is valid only until
// that set changes.
const HarmoKeyboardComponent::LitKey* HarmoKeyboardComponent::findLit (const LitSet& lit, int note)
{
    const auto it = std::lower_bound (lit.begin(), lit.end(), note, [] (const auto& entry, int n)
                                      { return entry.first < n; });
    return it != lit.end() && it->first == note ? &it->second : nullptr;
}

//==============================================================================
void HarmoKeyboardComponent::repaintArea (juce::Rectangle<int> area)
{
    repaint (area);
}

void HarmoKeyboardComponent::syncVisuals()
{
    buildLitSet (scratchLit);

    if (hoverNote == lastHover && scratchLit == lastLit)
        return;

    if (LookContext::of (*this).framePace() == LookContext::FramePace::fixedStep || style.kind == KeyboardStyle::kNeon)
    {
        // Swapping hands the old buffer back as scratch, so both keep their reserved capacity.
        std::swap (lastLit, scratchLit);
        lastHover = hoverNote;
        repaintArea (getLocalBounds());
        return;
    }

    changedNotes.clear();

    // Finds keys that are newly lit or whose colour or sustain state differs; the loop after it
    // finds the ones that went dark.
    for (const auto& [note, key] : scratchLit)
    {
        const auto* before = findLit (lastLit, note);

        if (before == nullptr || ! (*before == key))
            changedNotes.push_back (note);
    }

    for (const auto& entry : lastLit)
        if (findLit (scratchLit, entry.first) == nullptr)
            changedNotes.push_back (entry.first);

    if (hoverNote != lastHover)
    {
        // Either hover note may be -1 for none; repaintKeys skips it as out of range.
        changedNotes.push_back (hoverNote);
        changedNotes.push_back (lastHover);
    }

    std::swap (lastLit, scratchLit);
    lastHover = hoverNote;
    repaintKeys (changedNotes);
}

void HarmoKeyboardComponent::repaintKeys (const std::vector<int>& notes)
{
    // With ghosts shown the whole keyboard is repainted, because the strip below is worked out
    // only from the notes passed in.
    const auto ghostsShown = bendMode == 0 && std::abs (bendSemitones) >= kBendThreshold;

    if (LookContext::of (*this).framePace() == LookContext::FramePace::fixedStep || style.kind == KeyboardStyle::kNeon || ghostsShown)
    {
        repaintArea (getLocalBounds());
        return;
    }

    juce::Rectangle<float> keys;
    bool any = false;

    for (auto note : notes)
    {
        if (note < getRangeStart() || note > getRangeEnd())
            continue;

        const auto r = keyRectangle (note);

        if (r.isEmpty())
            continue;

        // One rectangle spans all the keys, so two changed keys far apart also repaint everything
        // between them.
        keys = any ? keys.getUnion (r) : r;
        any = true;
    }

    if (! any)
        return;

    const auto margin = (float) kStripMarginKeys * getKeyWidth();

    // The strip runs across the keys' axis: full height on a horizontal keyboard, full width
    // on a vertical one.
    if (isHorizontal())
    {
        // Rounding outwards keeps partly covered pixels in the strip, and the limits keep it
        // inside the component.
        const auto left = std::max (0, (int) std::floor (keys.getX() - margin));
        const auto right = std::min (getWidth(), (int) std::ceil (keys.getRight() + margin));

        if (right > left)
            repaintArea ({ left, 0, right - left, getHeight() });
    }
    else
    {
        const auto top = std::max (0, (int) std::floor (keys.getY() - margin));
        const auto bottom = std::min (getHeight(), (int) std::ceil (keys.getBottom() + margin));

        if (bottom > top)
            repaintArea ({ 0, top, getWidth(), bottom - top });
    }
}

void HarmoKeyboardComponent::setHeldOverride (const std::vector<int>& notes)
{
    auto sorted = notes;
    std::sort (sorted.begin(), sorted.end());

    // The flag is tested as well as the list: a first override with no notes equals the empty
    // default, yet must still take effect and darken every key.
    if (heldOverrideActive && sorted == heldOverride)
        return;

    heldOverride = std::move (sorted);
    heldOverrideActive = true;
    repaintArea (getLocalBounds());
}

// Sorts a copy in place and asks for no repaint; the change shows at the next syncVisuals.
void HarmoKeyboardComponent::setShownNotes (const std::vector<int>& notes)
{
    shownNotes.assign (notes.begin(), notes.end());
    std::sort (shownNotes.begin(), shownNotes.end());
    shownNotesGiven = true;
}

void HarmoKeyboardComponent::setStyle (const KeyboardStyle& newStyle)
{
    style = newStyle;

    // The base fills its background with the white-note colour and turns opaque only when
    // that colour is.
    setColour (whiteNoteColourId, juce::Colour (style.background));
    setColour (textLabelColourId, juce::Colour (style.labelColour));
    setBlackNoteLengthProportion (style.blackLength);
    setBlackNoteWidthProportion (style.blackWidth);

    whiteHalos.clear();
    blackHalos.clear();
    ghostHalos.clear();
    if (style.kind != KeyboardStyle::kPhoto)
        releasePhotoCaches();
    if (style.kind != KeyboardStyle::kDrawn)
    {
        // Each cached layer is reset together with its key, so no key is left standing for a layer
        // that is gone.
        restLayer = {};
        restLayerKey = 0;
        restBlackKeys = {};
        restBlackKeysKey = 0;
    }

    repaintArea (getLocalBounds());
}

void HarmoKeyboardComponent::pollKeyState()
{
    // The qualified call goes straight to the base. A virtual call would land in the override
    // below, which returns at once when externally driven and otherwise calls back here without
    // end.
    juce::MidiKeyboardComponent::timerCallback();
}

void HarmoKeyboardComponent::driveFromOwner()
{
    // The flag also makes both timer callbacks do nothing should a timer be started again.
    externallyDriven = true;
    tick.stopTimer();
    baseTimer().stopTimer();
}

bool HarmoKeyboardComponent::ownTimersRunning() const
{
    return tick.isTimerRunning() || baseTimer().isTimerRunning();
}

// The base starts its poll at construction and keeps its Timer base private; an explicit
// conversion to an inaccessible base is what the language offers to reach it.
juce::Timer& HarmoKeyboardComponent::baseTimer() noexcept
{
    return *(juce::Timer*) static_cast<juce::MidiKeyboardComponent*> (this);
}

const juce::Timer& HarmoKeyboardComponent::baseTimer() const noexcept
{
    return *(const juce::Timer*) static_cast<const juce::MidiKeyboardComponent*> (this);
}

void HarmoKeyboardComponent::timerCallback()
{
    if (externallyDriven)
        return;

    pollKeyState();
    syncVisuals();
}

//==============================================================================
juce::Range<float> HarmoKeyboardComponent::getKeyPosition (int midiNoteNumber, float targetKeyWidth) const
{
    const auto base = juce::MidiKeyboardComponent::getKeyPosition (midiNoteNumber, targetKeyWidth);
    // Both edges are rounded on their own, so neighbours that share an edge still share it: 10.4
    // to 20.6 becomes 10 to 21, and a key starting at 20.6 starts at 21.
    const auto start = std::round (base.getStart());
    const auto end = std::max (start, std::round (base.getEnd()));
    return { start, end };
}

juce::String HarmoKeyboardComponent::getWhiteNoteText (int midiNoteNumber)
{
    // Only the C keys carry a label.
    if (pitchClass (midiNoteNumber) != 0)
        return {};

    return NoteNames::midiNoteInKey (midiNoteNumber, getOctaveForMiddleC(), noteNameStyle, keyIndex);
}

//==============================================================================
void HarmoKeyboardComponent::repaintHoverKey (int note)
{
    if (note < getRangeStart() || note > getRangeEnd())
        return;

    const auto area = keyRectangle (note).getSmallestIntegerContainer().getIntersection (getLocalBounds());

    if (! area.isEmpty())
        repaintArea (area);
}

void HarmoKeyboardComponent::updateHover (const juce::MouseEvent& e, bool leaving)
{
    auto newHover = -1;

    if (! leaving)
    {
        // Converts the position to this component's coordinates, as the event may have come from
        // another one.
        const auto position = e.getEventRelativeTo (this).position;

        if (getLocalBounds().toFloat().contains (position))
            newHover = getNoteAndVelocityAtPosition (position).note;
    }

    if (newHover == hoverNote)
        return;

    const auto previous = hoverNote;
    hoverNote = newHover;

    if (style.kind == KeyboardStyle::kNeon)
    {
        repaintArea (getLocalBounds());
        return;
    }

    // Repaints the key left and the key entered; -1 on either side is ignored.
    repaintHoverKey (previous);
    repaintHoverKey (newHover);
}

// Leaves the sync to the next tick, unlike the press, drag, release and exit handlers.
void HarmoKeyboardComponent::mouseMove (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseMove (e);
    updateHover (e, false);
}

void HarmoKeyboardComponent::mouseEnter (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseEnter (e);
    updateHover (e, false);
}

void HarmoKeyboardComponent::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (e);
    updateHover (e, true);
    syncVisuals();
}

void HarmoKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    // The base goes first because it may change the shared key state, which the sync at the end
    // then picks up within the same event.
    juce::MidiKeyboardComponent::mouseDown (e);
    updateHover (e, false);
    syncVisuals();
}

void HarmoKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseDrag (e);
    updateHover (e, false);
    syncVisuals();
}

void HarmoKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseUp (e);
    updateHover (e, false);
    syncVisuals();
}
