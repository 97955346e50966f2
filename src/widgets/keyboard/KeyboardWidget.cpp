/*
 * Hosts the piano keyboard as a widget, with optional pitch and modulation strips on its left and
 * a header above for note labels and the sustain pill. Settings, music state and wheel positions
 * come in through setters, which compare them with what is stored and repaint as little as the
 * change needs. Most of this ends up in fields of the child keyboard, which draws the keys, while
 * paint draws the strips and the header. Layout runs from stripWidth and headerHeight to resized,
 * and audioTick refreshes the keyboard from the frame loop.
 */
#include "widgets/keyboard/KeyboardWidget.h"

#include "base/SettingText.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/ChordHold.h"
#include "music/NoteNames.h"
#include "music/RomanNumeral.h"
#include "music/StaffNotation.h"

#include <algorithm>
#include <cmath>

const std::vector<KeySize> kSizes { { 25, 48 }, { 37, 48 }, { 49, 36 }, { 61, 36 }, { 76, 28 }, { 88, 21 } };

namespace
{
/** Nearest integer, a half going to the even neighbour. */
int roundEven (double v)
{
    // Halves go to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (v);
}

bool isWhite (int note)
{
    return ! HarmoKeyboardComponent::isBlackKey (note);
}

// Both ends count, so 21 to 108 gives 52; a low above high gives 0.
int countWhiteKeys (int low, int high)
{
    int n = 0;
    for (int note = low; note <= high; ++note)
        n += isWhite (note) ? 1 : 0;
    return n;
}

// The given alpha replaces the one in argb, whatever that was.
juce::Colour themeColour (juce::uint32 argb, juce::uint8 alpha)
{
    return juce::Colour (argb).withAlpha (alpha);
}
} // namespace

WidgetType KeyboardWidget::widgetType()
{
    return { .id = "keyboard",
             .title = "Keyboard",
             .caption = "Keyboard",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 0,
             .defaultW = 12,
             .defaultH = 1,
             .minW = 4,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<KeyboardWidget> (context.keyboardState, context.sustain, context.setSustain, context.midiHub); } };
}

KeyboardWidget::KeyboardWidget (juce::MidiKeyboardState& sharedState, std::function<bool()> getSustainSwitch, std::function<void (bool)> setSustainSwitch, WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
    , keyboard (sharedState, juce::KeyboardComponentBase::horizontalKeyboard)
    , getSustain (std::move (getSustainSwitch))
    , setSustain (std::move (setSustainSwitch))
{
    clockMs = []
    { return juce::Time::getMillisecondCounterHiRes(); };
    randomUnit = []
    { return juce::Random::getSystemRandom().nextDouble(); };

    // The list of looks must not be empty, since front() on an empty vector is undefined.
    const auto& first = KeyboardStyles::all().front();
    kbStyle = first.name;

    // Note 60 is called C4.
    keyboard.setOctaveForMiddleC (4);
    keyboard.setAvailableRange (kbLow, kbHigh);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setStyle (first);
    keyboard.keyColourMode = -1;
    keyboard.keyEdge = 0.0f;
    keyboard.sustainFade = false;
    keyboard.showOctaves = kbShowOctaves;

    // The frame loop refreshes the keyboard through audioTick; its own timers stop.
    keyboard.driveFromOwner();

    addAndMakeVisible (keyboard);
}

KeyboardWidget::~KeyboardWidget()
{
    // The callbacks, and whatever they captured, are let go here, before the members and the base
    // class are destroyed.
    setSustain = nullptr;
    getSustain = nullptr;
}

//==============================================================================
// Layout.

int KeyboardWidget::stripWidth() const
{
    if (! kbWheelStrips)
        return 0;
    // A fifth of the height within 18 to 56 pixels: a widget 200 pixels high gets strips of 40.
    return juce::jlimit (18, 56, roundEven (0.2 * getHeight()));
}

// Gives 0 when neither the pill nor labels above the keys are shown. The pill alone takes 16% of
// the height, within 16 to 44. Labels above need a height that follows their font size.
int KeyboardWidget::headerHeight() const
{
    const bool above = kbShowNoteNames && kbLabelPlacement == 0;
    if (! kbShowSustain && ! above)
        return 0;

    const int h = getHeight();
    if (! above)
        return juce::jlimit (16, 44, roundEven (0.16 * h));

    // The key width is estimated from the range and the widget's width, not read from the
    // keyboard, because resized calls this before it sets the key width. The 1 matches the pixel
    // resized leaves out.
    const int whites = countWhiteKeys (kbLow, kbHigh);
    const int room = getWidth() - stripWidth() - 1;
    // With 1040 pixels of room and 52 white keys the keys are 20 wide, the font is 12.4 and the
    // header asks for 31. With no keys or no room, 7.44 falls under the limit below and gives 24.
    const double fontSize = whites > 0 && room > 0 ? 0.62 * room / whites : 7.44;
    if (fontSize < 9.0)
        return 24;

    // The cap applies to the font: a 28-point label needs 70 pixels of header.
    const int candidate = roundEven (2.5 * std::min (fontSize, 28.0));
    // At most half the widget goes to the header, but never less than 24: at a height of 60 the 31
    // from above becomes 30.
    return juce::jlimit (24, std::max (24, h / 2), candidate);
}

int KeyboardWidget::whiteKeysInRange() const
{
    return countWhiteKeys (keyboard.getRangeStart(), keyboard.getRangeEnd());
}

// Places the keyboard right of the strips and under the header, then spreads the white keys over
// its width. The bounds must be set first, because the key width is derived from them.
void KeyboardWidget::resized()
{
    const int strip = stripWidth();
    const int header = headerHeight();
    keyboard.setBounds (strip, header, std::max (0, getWidth() - strip), std::max (0, getHeight() - header));

    const int whites = whiteKeysInRange();
    if (whites > 0 && keyboard.getWidth() >= 1)
    {
        // A keyboard 1041 pixels wide with 52 white keys gets keys of 20. The floor of 4 means a
        // very narrow keyboard can have more keys than fit.
        const float width = std::max (4.0f, (float) (keyboard.getWidth() - 1) / (float) whites);
        if (! juce::approximatelyEqual (width, keyboard.getKeyWidth()))
            keyboard.setKeyWidth (width);
    }
}

// Moves the key's rectangle from the keyboard's coordinates to the widget's, which labelsAbove
// needs. A note outside the range gives an empty rectangle.
juce::Rectangle<float> KeyboardWidget::keyRect (int note) const
{
    if (note < keyboard.getRangeStart() || note > keyboard.getRangeEnd())
        return {};
    const auto r = keyboard.keyRectangle (note);
    if (r.isEmpty())
        return {};
    return r + keyboard.getPosition().toFloat();
}

void KeyboardWidget::relayoutAndRepaint()
{
    resized();
    repaint();
}

void KeyboardWidget::setRange (int low, int high)
{
    // Low stops at 126 so that there is room for a higher note. The range has two notes at least:
    // 60 to 60 becomes 60 to 61, and 126 to 200 becomes 126 to 127.
    const int newLow = juce::jlimit (0, 126, low);
    const int newHigh = newLow >= high ? newLow + 1 : std::min (high, 127);
    if (newLow == kbLow && newHigh == kbHigh)
        return;

    kbLow = newLow;
    kbHigh = newHigh;
    // The keyboard's range changes before the labels are rebuilt, because refreshKeyLabels drops
    // notes that lie outside it.
    if (keyboard.getRangeStart() != kbLow || keyboard.getRangeEnd() != kbHigh)
        keyboard.setAvailableRange (kbLow, kbHigh);
    refreshKeyLabels();
    relayoutAndRepaint();
}

//==============================================================================
// Settings in the layout.

void KeyboardWidget::writeSettings (juce::XmlElement& element) const
{
    // The attribute names must match those in readSettings. Switches are stored as 1 or 0.
    element.setAttribute ("kbLow", kbLow);
    element.setAttribute ("kbHigh", kbHigh);
    element.setAttribute ("kbStyle", kbStyle);
    element.setAttribute ("kbKeyColor", kbKeyColor);
    element.setAttribute ("kbShowSustain", kbShowSustain ? 1 : 0);
    element.setAttribute ("kbShowNoteNames", kbShowNoteNames ? 1 : 0);
    element.setAttribute ("kbNoteLabelMode", kbNoteLabelMode);
    element.setAttribute ("kbLabelPlacement", kbLabelPlacement);
    element.setAttribute ("kbShowOctaves", kbShowOctaves ? 1 : 0);
    element.setAttribute ("kbKeyEdge", (double) kbKeyEdge);
    element.setAttribute ("kbSustainFade", kbSustainFade ? 1 : 0);
    element.setAttribute ("kbBendGlide", kbBendGlide ? 1 : 0);
    element.setAttribute ("kbBendRange", kbBendRange);
    element.setAttribute ("kbBendMode", kbBendMode);
    element.setAttribute ("kbWheelStrips", kbWheelStrips ? 1 : 0);
}

// Takes the settings from the layout, with the current values as fallback for missing attributes,
// except that a missing kbShowSustain means true. Changes are collected in flags, so that labels,
// layout and bend are brought up to date once at the end, when the fields they read are all set.
// Range, style and key colour are applied at once by their own setters.
void KeyboardWidget::readSettings (const juce::XmlElement& element)
{
    using SettingText::readClamped;
    using SettingText::readInt;
    using SettingText::readSwitch;

    // The pair is read together: kbHigh is judged against the kbLow read with it.
    {
        const int low = readClamped (element, "kbLow", 0, 126, kbLow);
        int high = readInt (element, "kbHigh", kbHigh);
        high = high <= low ? low + 1 : std::min (high, 127);
        setRange (low, high);
    }

    if (element.hasAttribute ("kbStyle"))
        setStyleName (element.getStringAttribute ("kbStyle"));
    else
        setStyleName (kbStyle);

    kbKeyColor = readClamped (element, "kbKeyColor", -1, 7, kbKeyColor);
    applyKeyColour (kbKeyColor);

    // A layout from before the pill existed shows it: it was always there then.
    const bool showSustain = SettingText::readBool (element, "kbShowSustain", true);
    const bool showNames = readSwitch (element, "kbShowNoteNames", kbShowNoteNames);
    const int labelMode = readClamped (element, "kbNoteLabelMode", 0, 2, kbNoteLabelMode);
    const int placement = readInt (element, "kbLabelPlacement", kbLabelPlacement) > 0 ? 1 : 0;

    // The pill, the label switch and the placement all feed headerHeight, so a change in one of
    // them needs a new layout.
    bool relayout = showSustain != kbShowSustain;
    kbShowSustain = showSustain;

    bool relabel = showNames != kbShowNoteNames || placement != kbLabelPlacement;
    relayout = relayout || relabel;
    kbShowNoteNames = showNames;
    kbLabelPlacement = placement;

    bool repaintLabels = false;
    if (labelMode != kbNoteLabelMode)
    {
        kbNoteLabelMode = labelMode;
        relabel = true;
        // A new label mode changes the text but not the header's height, so a repaint is enough,
        // and only while labels are shown.
        repaintLabels = kbShowNoteNames;
    }

    kbShowOctaves = readSwitch (element, "kbShowOctaves", kbShowOctaves);
    if (keyboard.showOctaves != kbShowOctaves)
    {
        keyboard.showOctaves = kbShowOctaves;
        keyboard.repaint();
    }

    if (element.hasAttribute ("kbKeyEdge"))
    {
        const auto edge = SettingText::readDouble (element.getStringAttribute ("kbKeyEdge"));
        // Infinity and NaN become 0, because a clamp cannot bring NaN into range.
        kbKeyEdge = std::isfinite (edge) ? (float) juce::jlimit (0.0, 1.0, edge) : 0.0f;
    }
    if (! juce::approximatelyEqual (keyboard.keyEdge, kbKeyEdge))
    {
        keyboard.keyEdge = kbKeyEdge;
        keyboard.repaint();
    }

    kbSustainFade = readSwitch (element, "kbSustainFade", kbSustainFade);
    if (keyboard.sustainFade != kbSustainFade)
    {
        keyboard.sustainFade = kbSustainFade;
        keyboard.repaint();
    }

    const bool glide = readSwitch (element, "kbBendGlide", kbBendGlide);
    const int range = readClamped (element, "kbBendRange", 1, 48, kbBendRange);
    const bool bendChanged = glide != kbBendGlide || range != kbBendRange;
    kbBendGlide = glide;
    kbBendRange = range;

    // Any value other than 1 counts as 0.
    kbBendMode = readInt (element, "kbBendMode", kbBendMode) == 1 ? 1 : 0;
    if (keyboard.bendMode != kbBendMode)
    {
        keyboard.bendMode = kbBendMode;
        keyboard.repaint();
    }

    const bool strips = readSwitch (element, "kbWheelStrips", kbWheelStrips);
    relayout = relayout || strips != kbWheelStrips;
    kbWheelStrips = strips;

    // Labels come before the layout, which repaints the whole widget and so makes the separate
    // label repaint unnecessary.
    if (relabel)
        refreshKeyLabels();
    if (relayout)
        relayoutAndRepaint();
    else if (repaintLabels)
        repaint();
    if (bendChanged)
        applyBendShift();
}

void KeyboardWidget::applyKeyColour (int mode)
{
    // Reading a layout with the same mode stops here and keeps the halo containers as they are.
    if (keyboard.keyColourMode == mode)
        return;
    keyboard.keyColourMode = mode;
    keyboard.whiteHalos.clear();
    keyboard.blackHalos.clear();
    keyboard.ghostHalos.clear();
    keyboard.repaint();
}

//==============================================================================
// Music, wheels and the frame tick.

void KeyboardWidget::setMusicState (const MusicState& state)
{
    // The keyboard shows the notes from the state, not those of the shared keyboard state, when
    // the widget has its own device, a chord is latched, a bass is kept or a track supplies notes.
    // Once none of these holds, the override is dropped with a single repaint.
    const bool override = deviceId.isNotEmpty() || state.chordLatched || state.bassKept || ! state.trackNotes.empty();
    if (override)
    {
        keyboard.setHeldOverride (state.notes);
    }
    else if (keyboard.heldOverrideActive)
    {
        keyboard.heldOverride.clear();
        keyboard.heldOverrideActive = false;
        keyboard.repaint();
    }
    keyboard.setShownNotes (state.notes);

    if (state.trackNotes != keyboard.trackNotes || state.track != keyboard.track)
    {
        keyboard.trackNotes = state.trackNotes;
        keyboard.track = state.track;
        keyboard.repaint();
    }

    // std::set_symmetric_difference needs both inputs sorted. The new keys are sorted here, and
    // heldKeys was stored from an already sorted list.
    auto held = state.held;
    std::sort (held.begin(), held.end());
    if (held != keyboard.heldKeys)
    {
        std::vector<int> changed;
        // Finds the keys that went down or came up: from 60, 64 to 60, 67 it gives 64 and 67. It
        // must run before heldKeys is overwritten.
        std::set_symmetric_difference (held.begin(), held.end(), keyboard.heldKeys.begin(), keyboard.heldKeys.end(), std::back_inserter (changed));
        keyboard.heldKeys = std::move (held);
        // The held keys are stored in either case, but a repaint is due only while the sustain
        // fade is on.
        if (kbSustainFade)
            keyboard.repaintKeys (changed);
    }

    const bool fade = lookContext().chordDisplay().hold.fadeHeld && state.chordHeld;
    if (fade != keyboard.fadeHeld)
    {
        keyboard.fadeHeld = fade;
        keyboard.repaint();
    }

    // A chord counts as read when it has both a root and a quality. Otherwise its intervals and
    // degree names are treated as empty, so leftovers in the state cannot reach the labels.
    const bool reading = state.chord.root >= 0 && state.chord.quality != ChordQuality::None;
    const int root = state.rootPc;
    const auto quality = state.chord.root >= 0 ? state.chord.quality : ChordQuality::None;
    const auto intervals = reading ? state.chord.intervals : IntervalSet();
    // These values decide the label texts together with the naming, key and mode settings, whose
    // changes refresh the labels elsewhere. If none differs, there is nothing to rebuild.
    if (state.notes == labelNotes && root == labelRoot && quality == labelQuality && intervals == labelIntervals
        && (reading ? state.chord.degreeNames == labelDegreeNames : labelDegreeNames.empty()))
        return;

    // Stored before the refresh, because labelTextFor and refreshKeyLabels read these fields.
    labelNotes = state.notes;
    labelRoot = root;
    labelQuality = quality;
    labelIntervals = intervals;
    if (reading)
        labelDegreeNames = state.chord.degreeNames;
    else
        labelDegreeNames.clear();

    refreshKeyLabels();

    if (! kbShowNoteNames)
        return;
    // Labels on the keys were already repainted by refreshKeyLabels, so the header strip is enough
    // here. With a fixed frame step or without a header the whole widget is repainted.
    const int header = headerHeight();
    if (lookContext().framePace() == LookContext::FramePace::fixedStep || header == 0)
        repaint();
    else
        repaint (0, 0, getWidth(), std::min (getHeight(), header));
}

void KeyboardWidget::audioTick()
{
    if (keyboard.externallyDriven)
        keyboard.pollKeyState(); // the base's own poll, which our timer override skips while driven
    keyboard.syncVisuals();
}

float KeyboardWidget::normalisedBend() const
{
    // The wheel runs from -8192 to 8191, so each side has its own divisor and both ends reach
    // exactly -1 and 1.
    return bend < 0 ? (float) bend / 8192.0f : (float) bend / 8191.0f;
}

void KeyboardWidget::applyBendShift()
{
    // With a range of 2 semitones, a bend of 8191 gives 2 and -4096 gives -1. With the glide off
    // the target is 0, which also undoes a shift already applied.
    const float target = kbBendGlide ? (float) kbBendRange * normalisedBend() : 0.0f;
    const float previous = keyboard.bendSemitones;
    // A skipped step leaves bendSemitones alone, so slow movement adds up against the last applied
    // value and is not lost.
    if (std::abs (target - previous) < 0.002f)
        return;
    keyboard.bendSemitones = target;
    // The previous value counts too: when the wheel returns to the centre, the shifted picture
    // still has to be replaced.
    if (std::abs (target) >= HarmoKeyboardComponent::kBendThreshold || std::abs (previous) >= HarmoKeyboardComponent::kBendThreshold)
        keyboard.repaint();
}

void KeyboardWidget::setWheels (int bendPosition, int modPosition)
{
    if (bendPosition == bend && modPosition == mod)
        return;
    bend = bendPosition;
    mod = modPosition;
    // Reads the bend just stored, so it must come after the assignment.
    applyBendShift();
    if (kbWheelStrips)
        repaintStrips();
}

void KeyboardWidget::repaintStrips()
{
    const int header = headerHeight();
    // Without strips, or with a header as high as the widget, this rectangle is empty and nothing
    // is repainted.
    const juce::Rectangle<int> strips (0, header, std::min (stripWidth(), getWidth()), getHeight() - header);
    if (! strips.isEmpty())
        repaint (strips);
}

void KeyboardWidget::setDevice (const juce::String& id, const juce::String& name)
{
    VizWidget::setDevice (id, name);
    if (deviceId.isNotEmpty())
    {
        // Its own device's notes arrive through setMusicState; until then nothing is down.
        keyboard.setHeldOverride ({});
    }
    else if (keyboard.heldOverrideActive)
    {
        // The next setMusicState turns the override on again if a latched chord, a kept bass or
        // track notes call for it.
        keyboard.heldOverride.clear();
        keyboard.heldOverrideActive = false;
        keyboard.repaint();
    }
}

//==============================================================================
// Labels, names and fonts.

juce::String KeyboardWidget::labelTextFor (int note) const
{
    // Folds any note into 0 to 11, negative ones too, as isBlackKey does.
    const int pc = ((note % 12) + 12) % 12;
    const int style = namingStyle();
    if (kbNoteLabelMode != 0)
    {
        // Degrees count from the chord's root, or from the key's tonic while labelRoot is
        // negative. If no degree text comes back, the note's name in the key is used instead.
        const int tonic = labelRoot >= 0 ? labelRoot : StaffNotation::key (keyIndex).tonic;
        const auto text = RomanNumeral::degree (pc, tonic, labelQuality, labelIntervals, kbNoteLabelMode == 1 ? RomanNumeral::Style::Roman : RomanNumeral::Style::Arabic, &labelDegreeNames);
        if (text.isNotEmpty())
            return text;
    }
    return NoteNames::pitchClassInKey (pc, style, keyIndex);
}

// Builds the complete set of on-key labels and compares it with the one shown, so that only keys
// whose text differs are repainted. With names off or placed above the keys the new set is empty,
// which removes all the old labels.
void KeyboardWidget::refreshKeyLabels()
{
    std::map<int, juce::String> labels;
    if (kbShowNoteNames && kbLabelPlacement == 1)
        for (const int note : labelNotes)
            if (note >= keyboard.getRangeStart() && note <= keyboard.getRangeEnd())
                labels[note] = labelTextFor (note);

    // The sample depends on label mode, naming style and key, not on the notes held. A new sample
    // repaints the whole keyboard.
    const auto sample = kbNoteLabelMode == 1   ? juce::String ("bXIII")
                        : kbNoteLabelMode == 2 ? juce::String ("#11")
                                               : NoteNames::widestNameInKey (namingStyle(), keyIndex);
    if (sample != keyboard.widestLabel)
    {
        keyboard.widestLabel = sample;
        keyboard.repaint();
    }

    if (labels == keyboard.keyLabels)
        return;

    std::vector<int> changed;
    for (const auto& [note, text] : labels)
    {
        const auto old = keyboard.keyLabels.find (note);
        if (old == keyboard.keyLabels.end() || old->second != text)
            changed.push_back (note);
    }
    // Keys that lose their label need a repaint too, or the old text would stay visible. Going
    // from labels on 60 and 64 to the same text on 60 and one on 67 collects 67 above and 64 here.
    for (const auto& entry : keyboard.keyLabels)
        if (labels.count (entry.first) == 0)
            changed.push_back (entry.first);

    // The move empties labels, so both comparisons have to be finished by now.
    keyboard.keyLabels = std::move (labels);
    keyboard.repaintKeys (changed);
}

void KeyboardWidget::refreshNoteNames()
{
    const int style = namingStyle();
    if (keyboard.noteNameStyle != style)
    {
        keyboard.noteNameStyle = style;
        keyboard.repaint();
    }
    if (keyboard.keyIndex != keyIndex)
    {
        keyboard.keyIndex = keyIndex;
        keyboard.repaint();
    }
    // The label texts depend on the naming style and the key, so they are rebuilt after both.
    refreshKeyLabels();
    resized();
}

void KeyboardWidget::fontFamilyChanged()
{
    // The labels above and the sustain pill are the widget's own, sized by their font: they are
    // laid out and drawn again with the keys, whether its own family or the window's changed.
    keyboard.fontFamily = fontFamily;
    keyboard.repaint();
    resized();
    repaint();
}

void KeyboardWidget::accentPaintChanged()
{
    keyboard.whiteHalos.clear();
    keyboard.blackHalos.clear();
    keyboard.ghostHalos.clear();
    keyboard.repaint();
}

float KeyboardWidget::labelFontSize() const
{
    // The same 62% of the key width as in headerHeight, here taken from the actual width: keys of
    // 20 give 12.4.
    return juce::jlimit (9.0f, 28.0f, 0.62f * keyboard.getKeyWidth());
}

// Measures a label for each note with a visible key and puts labels that would overlap on separate
// rows, row 0 being the one nearest the keys. There is no upper limit on rows; paint makes them
// lower when they do not fit.
std::vector<KeyboardWidget::Lbl> KeyboardWidget::labelsAbove() const
{
    const auto font = labelFont (labelFontSize());
    std::vector<Lbl> labels;
    for (const int note : labelNotes)
    {
        const auto key = keyRect (note);
        if (key.isEmpty())
            continue;
        auto text = labelTextFor (note);
        // Three pixels on each side keep neighbouring labels apart. The text is measured before it
        // is moved into the list.
        const float half = font.getStringWidthFloat (text) / 2.0f + 3.0f;
        labels.push_back ({ key.getCentreX(), half, std::move (text), 0 });
    }
    // The row search compares left edges with the row ends alone, which works only from left to
    // right.
    std::sort (labels.begin(), labels.end(), [] (const Lbl& a, const Lbl& b)
               { return a.x < b.x; });

    std::vector<float> rowEnds;
    for (auto& label : labels)
    {
        const float left = label.x - label.halfWidth;
        size_t row = 0;
        // Takes the first row that is free at the label's left edge. Labels with half width 10 at
        // 100, 110 and 130 get rows 0, 1 and 0: the second starts at 100, before row 0 ends at
        // 110, and the third starts at 120.
        while (row < rowEnds.size() && rowEnds[row] > left)
            ++row;
        if (row == rowEnds.size())
            rowEnds.push_back (label.x + label.halfWidth);
        else
            rowEnds[row] = std::max (rowEnds[row], label.x + label.halfWidth);
        label.row = (int) row;
    }
    return labels;
}

juce::Font KeyboardWidget::labelFont (float size) const
{
    return LookContext::of (*this).widgetFont (fontFamily, size, 500);
}

//==============================================================================
// Painting and the sustain pill.

void KeyboardWidget::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    // Cleared first, so that clicks hit nothing when this pass ends without drawing the pill.
    sustainHitArea = {};
    const int w = getWidth();
    const int h = getHeight();
    const int header = headerHeight();
    const auto& paint = WidgetPaint::accent();

    // The lanes lose 8 pixels to margins, so 9 is the least height that leaves something to draw.
    if (kbWheelStrips && h - header >= 9)
    {
        const int inner = std::max (0, stripWidth() - 6);
        // A strip of 40 has 34 inside its margins, which gives two lanes of 15 with a gap of 3, at
        // x 3 and 21.
        const int lane = (inner - 3) / 2;
        if (lane >= 3)
        {
            const float top = (float) header + 4.0f;
            const float height = (float) std::max (0, h - header - 8);
            const int bendW = std::min (inner, lane);
            const int gap = std::min (3, inner - bendW);
            const int modW = std::min (inner - bendW - gap, lane);
            const float radius = std::min ((float) lane / 2.0f, 4.0f);
            const juce::Rectangle<float> bendLane (3.0f, top, (float) bendW, height);
            const juce::Rectangle<float> modLane (3.0f + (float) (bendW + gap), top, (float) modW, height);

            for (const auto& r : { bendLane, modLane })
            {
                g.setColour (themeColour (theme.textPrimary, 0x1A));
                g.fillRoundedRectangle (r, radius);
                g.setColour (themeColour (theme.textPrimary, 0x38));
                g.drawRoundedRectangle (r, radius, 1.0f);
            }

            const float n = normalisedBend();
            const float centre = bendLane.getCentreY();
            if (std::abs (n) > 0.001f)
            {
                // Y grows downwards, so a positive bend ends above the centre; a full bend up
                // reaches the top of the lane.
                const float end = centre - n * height / 2.0f;
                const auto bar = juce::Rectangle<float> (bendLane.getX(), std::min (centre, end), bendLane.getWidth(), std::abs (end - centre));
                // Maps -1 to 1 onto 0 to 1 for the accent paint, with the centre at 0.5.
                g.setColour (juce::Colour (paint.at (n / 2.0f + 0.5f)));
                g.fillRoundedRectangle (bar, std::min (bar.getHeight() / 2.0f, radius));
            }
            g.setColour (themeColour (theme.textPrimary, 0x73));
            g.fillRect (juce::Rectangle<float> (4.0f, centre - 0.5f, (float) bendW - 2.0f, 1.0f));

            const float m = (float) juce::jlimit (0, 127, mod) / 127.0f;
            if (m > 0.0f)
            {
                // The bar grows from the bottom of the lane: a value of 127 fills it, and 64 fills
                // about half.
                const auto bar = modLane.withTop (modLane.getBottom() - m * modLane.getHeight());
                g.setColour (juce::Colour (paint.at (m)));
                g.fillRoundedRectangle (bar, std::min (bar.getHeight() / 2.0f, radius));
            }
        }
    }

    if (header == 0)
        return;

    const int headerBottom = std::min (h, header);

    if (kbShowNoteNames && kbLabelPlacement == 0 && ! labelNotes.empty())
    {
        const auto labels = labelsAbove();
        int rows = 0;
        for (const auto& label : labels)
            rows = std::max (rows, label.row + 1);

        if (rows > 0)
        {
            const float fontSize = labelFontSize();
            // Rows share the header but are no higher than the font plus 4. With a header of 31
            // and a font of 12.4, two rows get 15.5 each.
            const float rowHeight = std::min ((float) header / (float) rows, fontSize + 4.0f);
            g.setFont (labelFont (fontSize));
            g.setColour (juce::Colour (theme.textPrimary));
            for (const auto& label : labels)
            {
                const float boxWidth = std::max ({ 2.0f * label.halfWidth, 2.2f * fontSize, 32.0f });
                // Rows stack upwards from the header's lower edge, so row 0 sits right above the
                // keys.
                const float top = (float) headerBottom - (float) (label.row + 1) * rowHeight;
                const auto box = juce::Rectangle<float> (label.x - boxWidth / 2.0f, top, boxWidth, rowHeight).getSmallestIntegerContainer();
                g.drawText (label.text, box, juce::Justification::centred, false);
            }
        }
    }

    if (kbShowSustain)
    {
        const float H = (float) header;
        // Without a callback the pill is drawn as off.
        const bool on = getSustain && getSustain();
        const float textSize = juce::jlimit (11.0f, 24.0f, 0.4f * H);
        const float d = std::min (0.4f * H, 20.0f);
        // The pill stays in the top 20 pixels of a taller header. With a header of 31 the dot is
        // 12.4 wide and starts at y 3.8.
        const float pillRow = std::min (H, 20.0f);
        const auto dot = juce::Rectangle<float> (6.0f, (pillRow - d) / 2.0f, d, d);
        if (on)
        {
            g.setColour (juce::Colour (theme.accent));
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (juce::Colour (theme.textTertiary));
            g.drawEllipse (dot.reduced (0.75f), 1.5f);
        }

        const int dotSpan = roundEven (d);
        const auto font = labelFont (textSize);
        // Six pixels of margin before the dot and six between dot and text.
        const int textX = dotSpan + 12;
        const int available = std::max (0, w - 12 - (dotSpan + 6));
        g.setFont (font);
        g.setColour (juce::Colour (on ? theme.textPrimary : theme.textSecondary));
        g.drawText ("Sustain", juce::Rectangle<float> ((float) textX, 0.0f, (float) available, pillRow), juce::Justification::centredLeft, false);

        const int textWidth = roundEven (font.getStringWidthFloat ("Sustain"));
        // Covers the dot, the gap and the text with 4 pixels to spare, over the full header height
        // and not just the pill's row. A dot of 12 and a text of 40 give a width of 62, provided
        // the text fits.
        sustainHitArea = { 6, 0, std::max (0, dotSpan + 6 + std::min (textWidth + 4, available)), headerBottom };
    }
}

// Tests the click against the area stored by the last paint, then sets the opposite of what
// getSustain reports at that moment. The widget keeps no sustain state of its own, so both
// callbacks are needed, and the repaint reads the state again.
void KeyboardWidget::mouseDown (const juce::MouseEvent& e)
{
    if (! kbShowSustain || ! getSustain || ! setSustain)
        return;
    if (sustainHitArea.contains (e.getPosition()))
    {
        setSustain (! getSustain());
        repaint();
    }
}
