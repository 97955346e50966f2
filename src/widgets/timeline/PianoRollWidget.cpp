/*
 * Turns notes into bars placed by time and pitch, and keeps the settings that shape them. In trail
 * mode setMusicState opens and closes time-stamped bars and audioTick drops the old ones; in
 * falling mode no bars are kept and the notes come from the loaded file's spans. For a paint,
 * frame() settles lanes, edge and pixels per second, then collectTrail or collectFalling hands
 * each note to a sink as near and far distances from the keyboard edge, and emit turns these into
 * a coloured rectangle. The falling path also updates the playhead smoothing state, which
 * fileActive compares to decide on repaints.
 */
#include "widgets/timeline/PianoRollWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "widgets/timeline/RollGlow.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Left edge of each pitch class within an octave, in white-key widths, C to B. */
constexpr float kOffsets[12] { 0.0f, 0.7f, 1.0f, 1.7f, 2.0f, 3.0f, 3.7f, 4.0f, 4.7f, 5.0f, 5.7f, 6.0f };
// C# starts at 0.7 and so ends at 1.4, overlapping both C and D.
constexpr float kBlackKeyWidth = 0.7f; // in white-key widths

/** A held note's bar stops this far beyond the widget edge, so its end never shows. */
constexpr float kBeyondEdgePx = 4.0f;

/** The picture runs ahead of the last published position by at most this much playback. */
constexpr double kLeadSeconds = 0.05;
/** Backward steps of the smoothed playhead smaller than this much playback are jitter. */
constexpr double kJitterSeconds = 0.25;
/** Notes that began this long before the window are not looked for. */
constexpr double kLongestNoteSeconds = 20.0;

// The second modulo keeps a negative note within 0..11, so -1 counts as 11.
bool isBlack (int note)
{
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

/** A key's width in white-key widths. */
float keyWidthUnits (int note)
{
    return isBlack (note) ? kBlackKeyWidth : 1.0f;
}

/** How far a key's left edge lies right of another's, in white-key widths. */
float keysBetween (int from, int note)
{
    // Each octave adds seven white keys. From C# 61 to C 72 that is 7 + 0.0 - 0.7 = 6.3. Notes
    // must not be negative, as the remainder indexes the table.
    return (float) ((note / 12 - from / 12) * 7) + kOffsets[note % 12] - kOffsets[from % 12];
}

/** 64-bit FNV-1a over whole values. */
struct Fnv
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    void add (juce::int64 value) { hash = (hash ^ (juce::uint64) value) * 0x100000001B3ull; }
};

// Rounding to a sixteenth of a pixel hides float noise: 10.01 and 10.03 both give 160.
juce::int64 sixteenths (float px) { return (juce::int64) std::llround ((double) px * 16.0); }

namespace Key
{
    // These names are the saved format. A renamed one would be missing from existing layouts, and
    // the setting would keep its current value.
    const juce::Identifier anchor ("rollAnchor"), low ("rollLow"), high ("rollHigh"), dir ("rollDir"), mode ("rollMode"),
        fallDir ("rollFallDir"), speed ("rollSpeed"), fade ("rollFade"), colour ("rollColor"), blackDark ("rollBlackDark"),
        border ("rollBorder"), corner ("rollCorner"), showBg ("showBg"), showGuides ("showGuides");
} // namespace Key

// For two-valued enums stored as 0 and 1: any positive number picks the second value, zero or less
// the first.
template <typename Enum>
Enum readPositive (const juce::XmlElement& element, const juce::Identifier& name, Enum current)
{
    if (! element.hasAttribute (name))
        return current;
    return SettingText::readInt (element, name, 0) > 0 ? static_cast<Enum> (1) : static_cast<Enum> (0);
}

/** A decimal attribute clamped to lo..hi; a missing or non-finite one keeps the current value. */
double readClampedReal (const juce::XmlElement& element, const juce::Identifier& name, double lo, double hi, double current)
{
    if (! element.hasAttribute (name))
        return current;
    const double value = SettingText::readDouble (element.getStringAttribute (name));
    if (! std::isfinite (value))
        return current;
    return juce::jlimit (lo, hi, value);
}
} // namespace

WidgetType PianoRollWidget::widgetType()
{
    return { .id = "pianoRoll",
             .title = "Piano Roll",
             .caption = "Piano Roll",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 1,
             .defaultW = 12,
             .defaultH = 3,
             .minW = 4,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<PianoRollWidget> (context.midiFile, context.midiHub); } };
}

PianoRollWidget::PianoRollWidget (const MidiFileTransport* midiFile, WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
    , clockSeconds ([]
                    { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })
    , file (midiFile)
    , glow (std::make_unique<RollGlow>())
{
    // setMusicState appends before it trims, and one call can add a bar for each of the 128 MIDI
    // notes. The spare room lets it do so without reallocating.
    bars.reserve (kMaxBars + 128);
}

PianoRollWidget::~PianoRollWidget()
{
    rollAnchor = {};
    bars.clear();
}

double PianoRollWidget::now() const
{
    return clockSeconds != nullptr ? clockSeconds() : 0.0;
}

//==============================================================================
void PianoRollWidget::setMusicState (const MusicState& state)
{
    // Falling notes come from the file, so live notes leave no bars in this mode.
    if (rollMode == Mode::falling)
    {
        bars.clear();
        return;
    }

    // Read once, so that bars ending and bars starting in this call meet at the same instant.
    const double t = now();
    if (state.stamp != lastStamp)
    {
        // A MIDI file that ended or looped starts a clean trail.
        lastStamp = state.stamp;
        bars.clear();
    }
    else
    {
        // Notes that are no longer sounding end now. The binary search needs state.notes in
        // ascending order.
        for (auto& bar : bars)
            if (bar.held && ! std::binary_search (state.notes.begin(), state.notes.end(), bar.note))
            {
                bar.end = t;
                bar.held = false;
            }
    }

    for (const int note : state.notes)
    {
        // A note that is still held keeps its bar, and a note listed twice gets only one. After a
        // release it gets a new bar beside the old one. A release and a new press between two
        // calls go unseen, and the bar runs on.
        const bool running = std::any_of (bars.begin(), bars.end(), [note] (const Bar& b)
                                          { return b.held && b.note == note; });
        if (! running)
            bars.push_back ({ note, t, t, true });
    }

    pruneTrail (t);
    repaint();
}

// Removes bars whose end has left the window: with 4 s shown at t = 10, those that ended before 6.
// Held bars are kept whatever their age, unless the count limit below takes them.
void PianoRollWidget::pruneTrail (double t)
{
    const double window = std::max (rollSpeed, kMinSpeedSeconds);
    bars.erase (std::remove_if (bars.begin(), bars.end(), [t, window] (const Bar& b)
                                { return ! b.held && b.end < t - window; }),
                bars.end());
    // Bars are appended as they start, so the front holds the oldest ones.
    if (bars.size() > kMaxBars)
        bars.erase (bars.begin(), bars.begin() + (std::ptrdiff_t) (bars.size() - kMaxBars));
}

// Bars and the shown position belong to the mode being left, so neither is carried over.
void PianoRollWidget::setMode (Mode mode)
{
    rollMode = mode;
    bars.clear();
    shownPos = 0.0;
}

// True while the file plays, or when its position or change count differs from what
// smoothedPlayhead last took. That way a seek in a stopped file still brings a repaint.
bool PianoRollWidget::fileActive() const
{
    if (rollMode != Mode::falling || file == nullptr)
        return false;
    const auto& shown = file->published();
    return file->playing.load (std::memory_order_relaxed) || shown.displayPosition.load (std::memory_order_relaxed) != lastReportedPos
           || shown.changeCount.load (std::memory_order_relaxed) != lastCounter;
}

void PianoRollWidget::audioTick()
{
    // Taken before pruning. When the last bar goes, one more repaint is needed to wipe it from the
    // screen.
    const bool hadBars = ! bars.empty();
    pruneTrail (now());

    // Comparing prints on every tick catches an attached keyboard that was moved, resized or given
    // another range.
    const auto print = keyboardGeometryPrint();
    const bool moved = print != geometryPrint;
    geometryPrint = print;

    if (! bars.empty() || hadBars || moved || fileActive())
        repaint();
}

//==============================================================================
const KeyboardWidget* PianoRollWidget::attachedKeyboard() const
{
    // Looked up by uid at each call and not stored, so no pointer outlives a deleted keyboard.
    // Each null result makes the roll fall back to its own range.
    if (rollAnchor.isEmpty() || host == nullptr)
        return nullptr;
    const auto* keyboard = dynamic_cast<const KeyboardWidget*> (host->widgetByUid (rollAnchor));
    if (keyboard == nullptr || keyboard->getWidth() <= 0)
        return nullptr;
    // A roll or keyboard popped out into its own window stands apart.
    if (keyboard->getTopLevelComponent() != getTopLevelComponent())
        return nullptr;
    return keyboard;
}

PianoRollWidget::KeyMap PianoRollWidget::keyMap() const
{
    KeyMap map;
    map.keyboard = attachedKeyboard();
    if (map.keyboard != nullptr)
    {
        // Converting a 100 px wide strip gives both scale and offset. If it arrives 150 px wide at
        // x = 20, the scale is 1.5 and the offset 20, so a key edge at 40 lands at 80.
        const auto unit = getLocalArea (map.keyboard, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 1.0f));
        map.scale = unit.getWidth() / 100.0f;
        map.offset = unit.getX();
    }
    return map;
}

// Hashes the keyboard's range, outer edges and key width as seen from the roll. Detached gives 0,
// so attaching and detaching normally show up as a change too.
juce::uint64 PianoRollWidget::keyboardGeometryPrint() const
{
    const auto map = keyMap();
    if (map.keyboard == nullptr)
        return 0;

    const auto& keyboard = *map.keyboard;
    const auto lowKey = keyboard.keyRect (keyboard.kbLow);
    const auto highKey = keyboard.keyRect (keyboard.kbHigh);
    const float left = lowKey.isEmpty() ? 0.0f : lowKey.getX() * map.scale + map.offset;
    const float right = highKey.isEmpty() ? 0.0f : highKey.getRight() * map.scale + map.offset;

    Fnv fnv;
    fnv.add (keyboard.kbLow);
    fnv.add (keyboard.kbHigh);
    fnv.add (sixteenths (left));
    fnv.add (sixteenths (right));
    fnv.add (sixteenths (keyboard.keyboard.getKeyWidth()));
    return fnv.hash;
}

// The horizontal lane of a note, empty when the note has none. When attached, it copies the key's
// own edges so that bars line up with the keys.
juce::Range<float> PianoRollWidget::keySpan (int note, const KeyMap& map) const
{
    if (map.keyboard != nullptr)
    {
        const auto r = map.keyboard->keyRect (note);
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            return {};
        const float x0 = r.getX() * map.scale + map.offset;
        return { x0, std::max (r.getRight() * map.scale + map.offset, x0) };
    }

    if (note < rollLow || note > rollHigh)
        return {};
    const float white = ownWhiteWidth();
    if (white <= 0.0f)
        return {};
    // From the lowest key's left edge, which need not be a C's nor a white key's.
    const float x = keysBetween (rollLow, note) * white;
    // Both edges are rounded, not the width, so neighbouring white lanes share an edge. At 10.4 px
    // per key, C covers 0..10, D 10..21 and E 21..31, with no gaps or overlaps.
    const float x0 = std::round (x);
    return { x0, std::max (std::round (x + keyWidthUnits (note) * white), x0) };
}

float PianoRollWidget::ownWhiteWidth() const
{
    // The range spans from its lowest key's left edge to its highest key's right edge: a black
    // key at either end adds its part of a white key, so the lanes fill the width exactly.
    const int high = std::max (rollLow, rollHigh);
    // For 60..72 this is 7 + 1 = 8 white keys, so a 400 px wide roll gives 50 px each.
    const float span = keysBetween (rollLow, high) + keyWidthUnits (high);
    return getWidth() > 0 && span > 0.0f ? (float) getWidth() / span : 0.0f;
}

// Gathers what one paint needs, so that its bars, guides and glow all use the same geometry.
PianoRollWidget::Frame PianoRollWidget::frame() const
{
    Frame f;
    f.map = keyMap();
    if (f.map.keyboard != nullptr)
    {
        f.low = f.map.keyboard->kbLow;
        f.high = f.map.keyboard->kbHigh;
        f.laneWidth = f.map.keyboard->keyboard.getKeyWidth() * f.map.scale;
    }
    else
    {
        f.low = rollLow;
        f.high = rollHigh;
        // This minimum affects corner radius and glow only; keySpan places the lanes from the
        // unrounded width.
        f.laneWidth = std::max (4.0f, std::round (ownWhiteWidth()));
    }
    // Both settings name the way bars move. A trail moving down leaves the top edge, while falling
    // notes moving up arrive there.
    f.edgeAtTop = rollMode == Mode::falling ? rollFallDir == Direction::up : rollDir == Direction::down;
    f.edgeY = f.edgeAtTop ? 0.0f : (float) getHeight();
    // At least one pixel, because pixelsPerSecond becomes a divisor later. 300 px showing 4 s give
    // 75 px per second.
    f.height = std::max ((float) getHeight(), 1.0f);
    f.pixelsPerSecond = f.height / (float) std::max (rollSpeed, kMinSpeedSeconds);
    return f;
}

//==============================================================================
void PianoRollWidget::collectTrail (const BarSink& sink, const Frame& f, double t) const
{
    for (const auto& bar : bars)
    {
        // Distances grow with age. At t = 10 and 75 px per second, a bar from 7 to 9 reaches from
        // 75 to 225 px, while a held one starts at the edge.
        const float nearPx = bar.held ? 0.0f : (float) (t - bar.end) * f.pixelsPerSecond;
        const float farPx = std::min ((float) (t - bar.start) * f.pixelsPerSecond, f.height + kBeyondEdgePx);
        sink (bar.note, nearPx, farPx, bar.held);
    }
}

// Estimates the position between the transport's updates, so that the notes glide. Needs a file,
// and changes the state that the next call and fileActive compare against.
double PianoRollWidget::smoothedPlayhead (double t)
{
    const auto& shown = file->published();
    const double pos = shown.displayPosition.load (std::memory_order_relaxed);
    const auto count = shown.changeCount.load (std::memory_order_relaxed);

    // A new position or count restarts the estimate from here.
    if (count != lastCounter || pos != lastReportedPos)
    {
        anchorPos = pos;
        anchorTime = t;
    }
    lastReportedPos = pos;

    // When stopped, the published position is shown as it is.
    double playhead = pos;
    if (file->playing.load (std::memory_order_relaxed))
    {
        const double rate = file->tempoScale.load (std::memory_order_relaxed);
        // With the anchor at 10 and a rate of 1.5, 0.02 s later the estimate is 10.03. It may run
        // at most 0.075 past the published position.
        const double estimate = (t - anchorTime) * rate + anchorPos;
        playhead = std::min (pos + kLeadSeconds * rate, estimate);
        // Between two blocks the estimate may fall behind the picture: never step back for that.
        // A changed count (a seek, the end, a loop, a new file) lets it jump.
        if (count == lastCounter && std::abs (playhead - shownPos) < kJitterSeconds * rate)
            playhead = std::max (shownPos, playhead);
    }

    // Stored only now, because the jump test above needs the previous count.
    lastCounter = count;
    shownPos = playhead;
    return playhead;
}

void PianoRollWidget::collectFalling (const BarSink& sink, const Frame& f)
{
    if (file == nullptr || ! file->published().loaded.load (std::memory_order_relaxed))
        return;
    const auto spans = file->published().noteSpans; // keeps the list alive for this paint
    if (spans == nullptr || spans->empty())
        return;

    const double playhead = smoothedPlayhead (now());
    // The floor keeps the divisions by the rate finite.
    const double rate = std::max (file->tempoScale.load (std::memory_order_relaxed), 0.000001);
    // The window in file seconds: at double tempo, 4 s on screen cover 8 s of the file.
    const double window = (double) (f.height / f.pixelsPerSecond) * rate;

    scanSpans (*spans, 0.0, playhead, playhead + window, playhead, rate, f, sink);

    const double length = file->published().lengthSeconds.load (std::memory_order_relaxed);
    // Near the end of a loop the file's start is already on its way. With length 60, playhead 58
    // and a 4 s window, a note at 1 is placed at 61, 3 s ahead.
    if (file->loop.load (std::memory_order_relaxed) && length > 0.0 && playhead + window > length)
        scanSpans (*spans, length, playhead, playhead + window, playhead, rate, f, sink);
}

// Hands over the notes that overlap from..to, with offset added to their times. The spans must be
// sorted by start, as both the search and the early break rely on it.
void PianoRollWidget::scanSpans (const std::vector<MidiFileSchedule::NoteSpan>& spans, double offset, double from, double to, double playhead, double rate, const Frame& f, const BarSink& sink) const
{
    const auto earliest = (float) (from - offset - kLongestNoteSeconds);
    auto it = std::lower_bound (spans.begin(), spans.end(), earliest, [] (const MidiFileSchedule::NoteSpan& s, float start)
                                { return s.start < start; });

    // Read once before the loop, so the whole pass uses the same mutes and solos.
    const bool dropDrums = file != nullptr && file->muteCh10.load (std::memory_order_relaxed);
    const auto solo = file != nullptr ? file->trackSolo.load (std::memory_order_relaxed) : 0u;
    const auto mute = file != nullptr ? file->trackMute.load (std::memory_order_relaxed) : 0u;

    for (; it != spans.end(); ++it)
    {
        const double a = (double) it->start + offset;
        const double b = (double) it->end + offset;
        if (a >= to)
            break;
        if (b <= from)
            continue;
        // Channels count from 0 here, so 9 is MIDI channel 10.
        if (dropDrums && it->channel == 9)
            continue;
        // Tracks from 31 up share the last bit, since shifting a 32-bit value further is
        // undefined.
        const auto bit = 1u << std::min ((int) it->track, 31);
        // Once any track is soloed, the mute bits are ignored.
        if (solo != 0 ? (solo & bit) == 0 : (mute & bit) != 0)
            continue;

        // Dividing by the rate turns file time into screen time: a note 2 s ahead at rate 2 is 1 s
        // away, or 75 px at 75 px per second. A sounding note is held at 0.
        const float nearPx = (float) (std::max ((a - playhead) / rate, 0.0) * (double) f.pixelsPerSecond);
        const float farPx = std::min ((float) ((b - playhead) / rate * (double) f.pixelsPerSecond), f.height + kBeyondEdgePx);
        // A note that has begun touches the edge, so its bar gets square corners there.
        sink (it->note, nearPx, farPx, playhead >= a);
    }
}

// Gives no bar for a note outside the range, beyond the far side or without a lane. A bar of zero
// length is dropped too, such as one opened at this very instant.
std::optional<PianoRollWidget::Drawn> PianoRollWidget::emit (int note, float nearPx, float farPx, bool edgeSquare, const Frame& f) const
{
    if (note < f.low || note > f.high || nearPx >= farPx || nearPx > f.height)
        return std::nullopt;
    const auto lane = keySpan (note, f.map);
    if (lane.isEmpty())
        return std::nullopt;

    auto colour = barColour (note, f);
    if (rollBlackDark && isBlack (note))
        colour = juce::Colour ((juce::uint8) juce::roundToInt (colour.getRed() * 0.72f),
                               (juce::uint8) juce::roundToInt (colour.getGreen() * 0.72f),
                               (juce::uint8) juce::roundToInt (colour.getBlue() * 0.72f),
                               colour.getAlpha());

    // The near end sets the fade for the whole bar: 75 px into a 300 px roll leaves 0.75. It can
    // be negative when the glow is laid for a moment just before a release, and that counts as no
    // fade.
    const float fade = rollFade ? (nearPx < 0.0f ? 1.0f : 1.0f - std::min (1.0f, nearPx / f.height)) : 1.0f;
    colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) colour.getAlpha() * fade)));

    Drawn d;
    d.x = lane.getStart();
    d.w = lane.getLength();
    d.h = farPx - nearPx;
    // The rectangle needs its upper side: the near end when the edge is at the top, otherwise the
    // far end.
    d.y = f.edgeAtTop ? f.edgeY + nearPx : f.edgeY - farPx;
    // Half the height is the limit, so short bars keep a valid outline.
    d.radius = std::min ((float) rollCorner * f.laneWidth * 0.5f, d.h * 0.5f);
    d.colour = colour.getARGB();
    d.edgeSquare = edgeSquare;
    d.black = isBlack (note);
    // Sixteen steps: a fade of 0.75 gives 12, and a full 1.0 would give 16 and is cut to 15.
    d.glowLevel = juce::jlimit (0, 15, (int) (16.0f * fade));
    return d;
}

//==============================================================================
void PianoRollWidget::writeSettings (juce::XmlElement& element) const
{
    element.setAttribute (Key::anchor, rollAnchor);
    element.setAttribute (Key::low, rollLow);
    element.setAttribute (Key::high, rollHigh);
    element.setAttribute (Key::dir, (int) rollDir);
    element.setAttribute (Key::mode, (int) rollMode);
    element.setAttribute (Key::fallDir, (int) rollFallDir);
    element.setAttribute (Key::speed, rollSpeed);
    element.setAttribute (Key::fade, rollFade ? 1 : 0);
    element.setAttribute (Key::colour, rollColor);
    element.setAttribute (Key::blackDark, rollBlackDark ? 1 : 0);
    element.setAttribute (Key::border, rollBorder ? 1 : 0);
    element.setAttribute (Key::corner, rollCorner);
    element.setAttribute (Key::showBg, backdrop.showBg ? 1 : 0);
    element.setAttribute (Key::showGuides, backdrop.showGuides ? 1 : 0);
    // Comes last, when the roll's current values are already in the element.
    if (carried != nullptr)
        CarriedXml::addMissing (*carried, element);
}

void PianoRollWidget::readSettings (const juce::XmlElement& element)
{
    // The whole element is copied, so that writeSettings can pass on attributes the roll does not
    // read itself.
    carried = std::make_unique<juce::XmlElement> (element);
    if (element.hasAttribute (Key::anchor))
        rollAnchor = element.getStringAttribute (Key::anchor);

    const int oldLow = rollLow, oldHigh = rollHigh;
    // The limits match setRange, but the fields are written directly, and high is checked against
    // the new low. A saved 60..50 loads as 60..61.
    rollLow = juce::jlimit (0, 126, SettingText::readInt (element, Key::low, rollLow));
    const int high = SettingText::readInt (element, Key::high, rollHigh);
    rollHigh = high <= rollLow ? rollLow + 1 : std::min (high, 127);

    rollDir = readPositive (element, Key::dir, rollDir);
    rollMode = readPositive (element, Key::mode, rollMode);
    rollFallDir = readPositive (element, Key::fallDir, rollFallDir);
    rollSpeed = readClampedReal (element, Key::speed, kMinSpeedSeconds, kMaxSpeedSeconds, rollSpeed);
    rollFade = SettingText::readBool (element, Key::fade, rollFade);
    // The same -1..7 that the settings page can store.
    rollColor = SettingText::readClamped (element, Key::colour, -1, 7, rollColor);
    rollBlackDark = SettingText::readBool (element, Key::blackDark, rollBlackDark);
    rollBorder = SettingText::readBool (element, Key::border, rollBorder);
    rollCorner = readClampedReal (element, Key::corner, 0.0, 1.0, rollCorner);
    backdrop.showBg = SettingText::readBool (element, Key::showBg, backdrop.showBg);
    backdrop.showGuides = SettingText::readBool (element, Key::showGuides, backdrop.showGuides);

    if (rollLow != oldLow || rollHigh != oldHigh)
        repaint();
}

// The other settings stay in the default.
void PianoRollWidget::stripFromDefaults (juce::XmlElement& element) const
{
    // A saved type default never attaches a new roll to some keyboard.
    element.removeAttribute (Key::anchor);
}
