/*
 * Lays out, paints and operates a strip of metronome controls: tap, tempo, meter and run. Mouse
 * and keyboard input is limited and written to the atomics in metronome.controls(), while the
 * tempo, meter and beat on show come from metronome.published(), polled by a timer that repaints
 * when a snapshot differs. resized() sets the cell rectangles that hit testing, painting and the
 * text editor share, so it has to run again after a change of size, fonts or edit mode. A press,
 * drag and release form one gesture, held in pressedCell, dragged and the values stored at the
 * press.
 */
#include "widgets/timeline/MetronomeBar.h"

#include "base/NumberText.h"
#include "base/SettingText.h"

#include "canvas/VizWidget.h"
#include "engine/audio/Metronome.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"

#include <cmath>
#include <optional>

namespace
{
constexpr int kMinNumerator = 1, kMaxNumerator = 16;
constexpr int kMaxStoredDenominator = 32; // what the engine accepts from outside
constexpr float kCellCorner = 4.0f;
constexpr int kTapAveragedIntervals = 4;
constexpr double kNumeratorStepPx = 8.0, kDenominatorStepPx = 10.0;
constexpr double kTempoPerPx = 0.5, kFineTempoPerPx = 0.1;

int textWidth (const juce::Font& font, const juce::String& text)
{
    return text.isEmpty() ? 0 : (int) std::lround (font.getStringWidthFloat (text));
}

/** The font, shrunk where it must be so that the whole text fits the box: a small bar shows its
    tempo smaller rather than cut off. */
juce::Font fitted (const juce::Font& font, const juce::String& text, juce::Rectangle<int> box)
{
    const float width = font.getStringWidthFloat (text), height = font.getHeight();
    float scale = 1.0f;
    if (width > (float) box.getWidth())
        scale = (float) box.getWidth() / width;
    // Replaces the first factor only with a smaller one, since it applies when the height is still
    // too large after scaling. A text 80 x 20 in a box 40 x 16 is halved for its width, and its
    // height of 10 then fits.
    if (height * scale > (float) box.getHeight())
        scale = (float) box.getHeight() / height;
    return scale < 1.0f ? font.withHeight (juce::jmax (1.0f, height * scale)) : font;
}

int barRound (double v)
{
    return (int) std::lround (v);
}

int clampNumerator (int n)
{
    return juce::jlimit (kMinNumerator, kMaxNumerator, n);
}

// Only bounds the number; it does not move it to an entry of kDenominators, so 3 stays 3.
int clampDenominator (int d)
{
    return juce::jlimit (1, kMaxStoredDenominator, d);
}
} // namespace

// From this width on resized() shows the four cells side by side; a narrower bar drops or shrinks
// some.
int MetronomeBar::Metrics::naturalWidth() const noexcept
{
    return 2 * pad + tapWidth + signatureWidth + tempoWidth + runWidth + 3 * gap;
}

// Taps are timed with a counter of milliseconds since a fixed event, not the time of day, so
// setting the system clock doesn't upset a series of taps.
MetronomeBar::MetronomeBar (Metronome& m)
    : clockMs ([]
               { return juce::Time::getMillisecondCounterHiRes(); })
    , metronome (m)
{
    editor.setJustification (juce::Justification::centred);
    editor.onReturnKey = [this]
    { commitEdit(); };
    editor.onFocusLost = [this]
    { commitEdit(); };
    editor.onEscapeKey = [this]
    { cancelEdit(); };
    addChildComponent (editor);
    // What the first paint shows: the timer repaints only what changes after it.
    shown = snapshot();
    startTimer (kTimerMs);
}

MetronomeBar::~MetronomeBar()
{
    stopTimer();
}

//==============================================================================
MetronomeBar::Metrics MetronomeBar::computeMetrics (int h) const
{
    // Nothing is stored here, so the metrics of a height the bar does not have can be asked for
    // too. Without a fixed font size, h = 40 gives pad 6, gap 6, inner 28, label 11.2, signature
    // 12.88, tempo 14.56 and cell padding 7.
    Metrics m;
    m.pad = juce::jlimit (3, 14, barRound (0.16 * h));
    m.gap = juce::jlimit (5, 16, barRound (0.16 * h));
    const int inner = juce::jmax (h - 2 * m.pad, 8);
    if (fixedFontSize > 0.0f)
    {
        m.labelSize = m.signatureSize = m.tempoSize = fixedFontSize;
    }
    else
    {
        m.labelSize = juce::jlimit (10.0f, 22.0f, 0.40f * (float) inner);
        m.signatureSize = juce::jlimit (11.0f, 26.0f, 0.46f * (float) inner);
        m.tempoSize = juce::jlimit (13.0f, 40.0f, 0.52f * (float) inner);
    }
    m.cellPad = juce::jlimit (5, 16, barRound (0.6 * m.labelSize));
    const bool mono = fixedFontSize <= 0.0f;
    // The widths come from sample texts of full length, not the present ones, so the cells keep
    // their places while the numbers change.
    m.tapWidth = textWidth (fontFor (m.labelSize, false), "Tap") + 2 * m.cellPad + 12;
    m.signatureWidth = textWidth (fontFor (m.signatureSize, mono), "16 / 16") + 2 * m.cellPad + 12;
    m.tempoWidth = textWidth (fontFor (m.tempoSize, mono), "000.00") + 2 * m.cellPad + 12;
    // Matches paintLamps(), where a lamp is about half the cell's height and the pair spans 2.5
    // lamps. At h = 40, t is 14 and the cell 2 * 7 + 35 = 49 wide.
    const int t = juce::jlimit (6, 18, barRound (0.5 * inner));
    m.runWidth = 2 * m.cellPad + barRound (2.5 * t);
    return m;
}

juce::Font MetronomeBar::fontFor (float size, bool monospaced) const
{
    // A fixed size (the status bar's) sets every text in the sans face, as the bar's neighbours.
    const int weight = monospaced ? 600 : 500;
    // A family set on the bar wins over the look's, whatever `monospaced` says; that flag then
    // only picks the weight.
    if (fontFamily.isNotEmpty())
        return HarmoFonts::familyFont (fontFamily, size, weight);
    const auto& look = LookContext::of (*this).values();
    const auto& family = useWidgetFonts ? look.widgetFamily : look.interfaceFamily;
    return monospaced ? HarmoFonts::mono (family, size, weight) : HarmoFonts::sans (family, size, weight);
}

juce::Font MetronomeBar::labelFont() const
{
    return fontFor (labelSize, false);
}

juce::Font MetronomeBar::sigFont() const
{
    return fontFor (signatureSize, fixedFontSize <= 0.0f);
}

juce::Font MetronomeBar::bpmFont() const
{
    return fontFor (tempoSize, fixedFontSize <= 0.0f);
}

int MetronomeBar::nearestDenominatorIndex (int value) noexcept
{
    // The strict comparison below keeps the earlier entry when two are equally near.
    int best = 2, bestDistance = 1 << 30;
    for (int i = 0; i < (int) std::size (kDenominators); ++i)
        if (const int d = std::abs (kDenominators[i] - value); d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    return best;
}

//==============================================================================
void MetronomeBar::resized()
{
    // Measures for the new height, picks the cells that fit, centres them and splits the
    // signature. An empty rectangle means a cell is not shown: cellAt() can't hit it and paint()
    // skips it.
    const auto m = computeMetrics (getHeight());
    labelSize = m.labelSize;
    signatureSize = m.signatureSize;
    tempoSize = m.tempoSize;

    const int availW = juce::jmax (getWidth() - 2 * m.pad, 0);
    const int availH = juce::jmax (getHeight() - 2 * m.pad, 0);

    struct Item
    {
        juce::Rectangle<int>* rect;
        int width;
    };
    std::vector<Item> items;
    // The tap cell is dropped first, then the signature. With widths tap 50, signature 90, tempo
    // 80, run 49 and gap 6, the four need 287, the three without tap 231, and tempo with run 135.
    const int full = m.tapWidth + m.signatureWidth + m.tempoWidth + m.runWidth + 3 * m.gap;
    if (full <= availW)
        items = { { &tapRect, m.tapWidth }, { &tempoRect, m.tempoWidth }, { &signatureRect, m.signatureWidth }, { &runRect, m.runWidth } };
    else if (m.signatureWidth + m.tempoWidth + m.runWidth + 2 * m.gap <= availW)
        items = { { &tempoRect, m.tempoWidth }, { &signatureRect, m.signatureWidth }, { &runRect, m.runWidth } };
    else if (m.tempoWidth + m.runWidth + m.gap <= availW)
        items = { { &tempoRect, m.tempoWidth }, { &runRect, m.runWidth } };
    else
    {
        // Too narrow even for these two: they share the width, and the tempo's text shrinks.
        const int room = juce::jmax (availW - m.gap, 0);
        // Both keep the proportion of their wanted widths, and run takes the rest, so rounding
        // loses no pixel. With those widths and availW 100, room is 94, tempo gets 94 * 80 / 129 =
        // 58 and run 36.
        const int tempoWidth = room * m.tempoWidth / (m.tempoWidth + m.runWidth);
        items = { { &tempoRect, tempoWidth }, { &runRect, room - tempoWidth } };
    }

    // Cleared before the chosen cells are set through their pointers; a dropped cell would
    // otherwise keep its place from an earlier size.
    for (auto* r : { &tapRect, &signatureRect, &numeratorRect, &denominatorRect, &tempoRect, &runRect })
        *r = {};

    int total = m.gap * ((int) items.size() - 1);
    for (const auto& item : items)
        total += item.width;
    int x = m.pad + juce::jmax ((availW - total) / 2, 0);
    for (const auto& item : items)
    {
        *item.rect = { x, m.pad, item.width, availH };
        x += item.width + m.gap;
    }

    if (! signatureRect.isEmpty())
    {
        const int inner = juce::jmax (signatureRect.getWidth() - 2 * m.cellPad, 0);
        const int slashW = textWidth (sigFont(), " / ");
        // The numbers get equal shares beside the slash: a cell of 90 with padding 7 leaves 76,
        // and a slash of 20 leaves 28 each. Where it is tight the numerator takes its 8 px first,
        // then the slash, and the denominator gets what remains, down to 0.
        const int numeratorW = juce::jmin (juce::jmax ((inner - slashW) / 2, 8), inner);
        const int slash = juce::jmin (slashW, inner - numeratorW);
        const int left = signatureRect.getX() + m.cellPad;
        numeratorRect = { left, signatureRect.getY(), numeratorW, signatureRect.getHeight() };
        denominatorRect = { left + numeratorW + slash, signatureRect.getY(), juce::jmax (inner - numeratorW - slash, 0), signatureRect.getHeight() };
    }

    if (editMode != EditMode::none)
    {
        editor.setBounds (cellBounds (editMode == EditMode::tempo ? Cell::tempo : editMode == EditMode::numerator ? Cell::numerator
                                                                                                                  : Cell::denominator));
        editor.applyFontToAllText (editMode == EditMode::tempo ? bpmFont() : sigFont());
    }
}

juce::Rectangle<int> MetronomeBar::cellBounds (Cell cell) const
{
    switch (cell)
    {
        case Cell::tap:
            return tapRect;
        case Cell::numerator:
            return numeratorRect;
        case Cell::denominator:
            return denominatorRect;
        case Cell::tempo:
            return tempoRect;
        case Cell::run:
            return runRect;
        case Cell::none:
            break;
    }
    return {};
}

MetronomeBar::Cell MetronomeBar::cellAt (juce::Point<int> p) const
{
    // The slash and the padding around the numbers belong to no cell and give Cell::none.
    for (auto cell : { Cell::tap, Cell::numerator, Cell::denominator, Cell::tempo, Cell::run })
        if (cellBounds (cell).contains (p))
            return cell;
    return Cell::none;
}

juce::String MetronomeBar::tipAt (juce::Point<int> p) const
{
    switch (cellAt (p))
    {
        case Cell::run:
            return snapshot().running ? "Stop the metronome" : "Start the metronome";
        case Cell::tap:
            return "Tap the tempo";
        case Cell::tempo:
            return tempoLocked() ? "Tempo, set by the host or the file" : "Tempo: drag, scroll or double-click to type";
        case Cell::numerator:
        case Cell::denominator:
            return meterLocked() ? "Meter, set by the host or the file" : "Meter: drag, scroll or double-click to type";
        case Cell::none:
            break;
    }
    return {};
}

juce::String MetronomeBar::getTooltip()
{
    return tipAt (getMouseXYRelative());
}

//==============================================================================
bool MetronomeBar::tempoLocked() const
{
    return metronome.published().tempoLocked.load (std::memory_order_relaxed);
}

// The meter is locked whenever the tempo's source is anything but the metronome itself, while
// tempoLocked() reads a published flag of its own.
bool MetronomeBar::meterLocked() const
{
    return metronome.published().tempoSource.load (std::memory_order_relaxed) != (int) Metronome::TempoSource::own;
}

void MetronomeBar::changed()
{
    if (onChange)
        onChange();
}

// Stores the values at the press, because mouseDrag() works from them and the whole distance
// rather than adding up small moves; rounding then can't build up.
void MetronomeBar::mouseDown (const juce::MouseEvent& e)
{
    const auto& c = metronome.controls();
    pressedCell = cellAt (e.getPosition());
    dragged = false;
    dragStartY = e.getPosition().y;
    startTempo = c.bpm.load();
    startNumerator = c.numerator.load();
    startDenominator = c.denominator.load();
    repaint();
}

void MetronomeBar::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedCell == Cell::tempo && tempoLocked())
        return;
    if ((pressedCell == Cell::numerator || pressedCell == Cell::denominator) && meterLocked())
        return;
    // A small tremble stays a click. Once past the threshold the gesture is a drag to its end,
    // even from the run or tap cell, so its release neither toggles the metronome nor counts as a
    // tap.
    if (! dragged && barRound (e.getPosition().getDistanceFrom (e.getMouseDownPosition())) < kDragThresholdPx)
        return;
    dragged = true;

    auto& c = metronome.controls();
    const int dy = dragStartY - e.getPosition().y; // upwards raises
    if (pressedCell == Cell::numerator)
    {
        // The cast drops the fraction: 20 px up at 8 px a step is 2.5, so a numerator of 4 becomes
        // 6, and 20 px down makes it 2. The denominator is written back as it was at the press,
        // clamped.
        c.numerator = clampNumerator ((int) (dy / kNumeratorStepPx) + startNumerator);
        c.denominator = clampDenominator (startDenominator);
    }
    else if (pressedCell == Cell::denominator)
    {
        // Moves along the table, not through the integers: 25 px up is two entries on from the one
        // nearest the starting value.
        const int index = juce::jlimit (0, 4, nearestDenominatorIndex (startDenominator) + (int) (dy / kDenominatorStepPx));
        c.denominator = juce::jmin (kDenominators[index], kMaxStoredDenominator);
        c.numerator = clampNumerator (startNumerator);
    }
    else if (pressedCell == Cell::tempo)
    {
        // 30 px up adds 15 BPM, or 3 with Shift. Unlike the meter, which reports on release, the
        // tempo calls changed() on each move.
        const double perPx = e.mods.isShiftDown() ? kFineTempoPerPx : kTempoPerPx;
        c.bpm = juce::jlimit (Metronome::kMinBpm, Metronome::kMaxBpm, startTempo + dy * perPx);
        changed();
    }
    repaint();
}

void MetronomeBar::mouseUp (const juce::MouseEvent&)
{
    const auto cell = pressedCell;
    pressedCell = Cell::none;
    repaint();

    if (dragged)
    {
        changed();
        return;
    }
    if (cell == Cell::run)
    {
        auto& c = metronome.controls();
        const bool wasRunning = c.running.load();
        // exchange() returns the value it replaced, so the reset is asked for only when this click
        // itself took the metronome from stopped to running, not when another thread started it
        // after the load.
        if (! c.running.exchange (! wasRunning) && ! wasRunning)
            c.resetRequest = true; // the audio thread starts the bar from its downbeat
        changed();
    }
    else if (cell == Cell::tap)
    {
        tapTempo();
        changed();
    }
}

// Sets the tempo from the mean time between taps. The series lives in the metronome, so bars over
// the same one share it. A first tap, or one after a pause longer than kTapResetMs, only starts a
// series; a tap 500 ms later gives 60000 / 500 = 120 BPM.
void MetronomeBar::tapTempo()
{
    if (tempoLocked())
        return;
    auto& tap = metronome.tapState();
    const double now = clockMs();
    if (tap.lastTapMs <= 0.0 || now - tap.lastTapMs > kTapResetMs)
    {
        tap = { now, 0.0, 0 };
        return;
    }
    tap.tapIntervalSum += now - tap.lastTapMs;
    tap.lastTapMs = now;
    // From the fifth interval on, one average interval is taken out again. Four of 500 ms and one
    // of 600 make 2600; less 2600 / 5 = 520 that is 2080, and 2080 / 4 = 520 ms gives 115.4 BPM.
    if (tap.tapCount++ >= kTapAveragedIntervals)
    {
        // Keeps the weight of four intervals, so the tempo follows a player who drifts.
        tap.tapIntervalSum -= tap.tapIntervalSum / tap.tapCount;
        tap.tapCount = kTapAveragedIntervals;
    }
    // tapCount is at least 1 here. Two taps with the same time average 0 ms; the check passes them
    // over, so nothing is divided by 0.
    if (const double average = tap.tapIntervalSum / tap.tapCount; average >= 1.0)
        metronome.controls().bpm = juce::jlimit (Metronome::kMinBpm, Metronome::kMaxBpm, 60000.0 / average);
}

void MetronomeBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // Only the direction counts, so a wheel event is one step however large its delta: one beat,
    // one table entry, or 1 BPM (0.1 with Shift).
    const int step = wheel.deltaY > 0.0f ? 1 : -1;
    auto& c = metronome.controls();
    const auto cell = cellAt (e.getPosition());
    if (cell == Cell::numerator && ! meterLocked())
    {
        c.numerator = clampNumerator (c.numerator + step);
        c.denominator = clampDenominator (c.denominator);
    }
    else if (cell == Cell::denominator && ! meterLocked())
    {
        c.denominator = kDenominators[juce::jlimit (0, 4, nearestDenominatorIndex (c.denominator) + step)];
        c.numerator = clampNumerator (c.numerator);
    }
    else if (cell == Cell::tempo && ! tempoLocked())
    {
        c.bpm = juce::jlimit (Metronome::kMinBpm, Metronome::kMaxBpm, c.bpm + step * (e.mods.isShiftDown() ? 0.1 : 1.0));
    }
    else
    {
        return;
    }
    changed();
    repaint();
}

//==============================================================================
void MetronomeBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.getPosition());
    if ((cell == Cell::numerator || cell == Cell::denominator) && ! meterLocked())
        beginEdit (cell == Cell::numerator ? EditMode::numerator : EditMode::denominator);
    else if (cell == Cell::tempo && ! tempoLocked())
        beginEdit (EditMode::tempo);
}

// Opens the one editor over the chosen cell. The mode is set first because resized() reads it to
// find the cell and the font, the text is in place before that font is applied to it, and the
// editor is visible before it takes the focus, which a hidden component can't hold.
void MetronomeBar::beginEdit (EditMode mode)
{
    const auto& c = metronome.controls();
    editMode = mode;
    if (mode == EditMode::tempo)
    {
        editor.setInputRestrictions (7, "0123456789.");
        editor.setText (juce::String (c.bpm.load(), 2), false);
    }
    else
    {
        editor.setInputRestrictions (2, "0123456789");
        editor.setText (juce::String (mode == EditMode::numerator ? c.numerator.load() : c.denominator.load()), false);
    }

    const auto& theme = LookContext::of (*this).theme();
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (theme.faceplate));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (theme.accent));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (theme.accent));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (theme.textPrimary));

    resized();
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void MetronomeBar::commitEdit()
{
    // Return hides the editor before its focus goes, so the focus loss that follows applies nothing.
    if (! editor.isVisible())
        return;
    auto& c = metronome.controls();
    const auto text = editor.getText();
    // A text that doesn't read as a number above 0 leaves the setting alone, and one beyond the
    // limits is pulled in: a numerator of 20 becomes 16. changed() is called in either case.
    if (editMode == EditMode::tempo)
    {
        if (const double v = NumberText::readFinite (text, 0.0); v > 0.0)
            c.bpm = juce::jlimit (Metronome::kMinBpm, Metronome::kMaxBpm, v);
    }
    else if (const int n = SettingText::readInt (text); n > 0)
    {
        if (editMode == EditMode::numerator)
        {
            c.numerator = juce::jmin (n, kMaxNumerator);
            c.denominator = clampDenominator (c.denominator);
        }
        else if (editMode == EditMode::denominator)
        {
            c.denominator = juce::jmin (kDenominators[nearestDenominatorIndex (n)], kMaxStoredDenominator);
            c.numerator = clampNumerator (c.numerator);
        }
    }
    editMode = EditMode::none;
    editor.setVisible (false);
    changed();
    resized();
    repaint();
}

// Hiding the editor takes its focus, and the commitEdit() this sets off finds it invisible and
// returns, so the typed text is dropped.
void MetronomeBar::cancelEdit()
{
    editMode = EditMode::none;
    editor.setVisible (false);
    repaint();
}

//==============================================================================
MetronomeBar::Shown MetronomeBar::snapshot() const
{
    // Relaxed loads set no order between the fields, so a snapshot can mix values from before and
    // after an update by the audio thread; the next poll then sees a difference and repaints.
    const auto& p = metronome.published();
    return { p.tickCount.load (std::memory_order_relaxed),
             barRound (p.shownBpm.load (std::memory_order_relaxed)),
             p.shownNumerator.load (std::memory_order_relaxed),
             p.shownDenominator.load (std::memory_order_relaxed),
             metronome.controls().running.load (std::memory_order_relaxed),
             p.tempoLocked.load (std::memory_order_relaxed),
             p.currentBeat.load (std::memory_order_relaxed) };
}

void MetronomeBar::timerCallback()
{
    // Hidden (on a page of a closed options panel), the bar's own poll rests: it would wake the
    // message thread 30 times a second for nothing. Showing again paints it, which wakes the poll.
    if (isTimerRunning())
    {
        for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isVisible())
            {
                stopTimer();
                // Tells paint() to start the timer again; without it the poll would not come back.
                pollResting = true;
                return;
            }
        }
    }

    const auto now = snapshot();
    if (now == shown)
        return;
    // Stored even while the editor is open and no repaint is asked for; commitEdit() and
    // cancelEdit() repaint as it closes.
    shown = now;
    if (! editor.isVisible())
        repaint();
}

void MetronomeBar::lookAndFeelChanged()
{
    // Other fonts change the measured text widths, and with them which cells fit.
    resized();
}

//==============================================================================
void MetronomeBar::drawCell (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, const juce::Font& font, bool highlighted) const
{
    if (r.getWidth() < 1 || r.getHeight() < 1)
        return;
    const auto& theme = LookContext::of (*this).theme();
    const auto f = r.toFloat();
    g.setColour (juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (f, kCellCorner);
    if (highlighted)
    {
        g.setColour (juce::Colour (theme.segActive));
        g.fillRoundedRectangle (f, kCellCorner);
    }
    g.setColour (juce::Colour (theme.faceplateBorder));
    // Moved in by half a pixel, so that the 1 px line lies inside the cell.
    g.drawRoundedRectangle (f.getX() + 0.5f, f.getY() + 0.5f, juce::jmax (f.getWidth() - 1.0f, 0.0f), juce::jmax (f.getHeight() - 1.0f, 0.0f), kCellCorner, 1.0f);
    if (text.isNotEmpty())
    {
        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (font);
        g.drawText (text, r, juce::Justification::centred, false);
    }
}

void MetronomeBar::paint (juce::Graphics& g)
{
    if (pollResting)
    {
        // This paint shows the present values, so the snapshot is taken anew before the poll
        // resumes; an old one would cause a needless repaint.
        pollResting = false;
        shown = snapshot();
        startTimer (kTimerMs);
    }

    // On a widget the frame's paint scope holds the widget's glow; elsewhere (the status bar, the
    // options) the bar glows as its window's look says.
    std::optional<WidgetPaint::Scope> windowGlow;
    if (findParentComponentOfClass<VizWidget>() == nullptr)
    {
        const auto& look = LookContext::of (*this);
        // Held in the outer optional so that the scope lasts to the end of paint(), where
        // paintLamps() asks glowOn().
        windowGlow.emplace (look.values().glowEnabled, look.values().glowAmount, look.theme().accentPaint);
    }

    const auto& theme = LookContext::of (*this).theme();
    const auto& p = metronome.published();
    const bool locked = tempoLocked();
    // Also dims "Tap", as tapTempo() ignores taps while the tempo is locked.
    const juce::Colour tempoText (locked ? theme.textDim : theme.textPrimary);

    if (! tapRect.isEmpty())
    {
        drawCell (g, tapRect, {}, labelFont(), pressedCell == Cell::tap);
        g.setColour (tempoText);
        g.setFont (labelFont());
        g.drawText ("Tap", tapRect, juce::Justification::centred, false);
    }

    if (! tempoRect.isEmpty() && editMode != EditMode::tempo)
    {
        drawCell (g, tempoRect, {}, bpmFont(), false);
        const auto bpm = juce::String (p.shownBpm.load (std::memory_order_relaxed), 2);
        auto digitsBox = tempoRect;
        if (locked)
        {
            // The badge of what locks the tempo sits in its own row above the digits where the
            // cell is tall enough, else beside them where it is wide enough; a smaller cell shows
            // the dimmed digits alone rather than letters over them or cut off.
            const bool host = p.tempoSource.load (std::memory_order_relaxed) == (int) Metronome::TempoSource::host;
            const juce::String badge (host ? "HOST" : "FILE");
            const auto badgeFont = fontFor (juce::jlimit (7.0f, 11.0f, 0.32f * tempoSize), true);
            const int badgeWidth = textWidth (badgeFont, badge) + 2;
            auto badgeArea = tempoRect.reduced (4, 3);
            auto placing = juce::Justification::topRight;
            // The digits are centred, so a row above them needs the badge's height on both sides:
            // digits 15 px high and a badge of 7 need 29. In a cell of 28 the badge goes beside
            // them, which for digits 50 and a badge 24 wide takes 50 + 24 + 14 = 88 px.
            if ((float) tempoRect.getHeight() < bpmFont().getHeight() + 2.0f * badgeFont.getHeight())
            {
                badgeArea = tempoRect.getWidth() >= textWidth (bpmFont(), bpm) + badgeWidth + 14 ? tempoRect.reduced (4, 1).removeFromRight (badgeWidth) : juce::Rectangle<int>();
                digitsBox = tempoRect.withTrimmedRight (badgeArea.isEmpty() ? 0 : badgeArea.getWidth() + 4);
                placing = juce::Justification::centredRight;
            }
            // An emptied area fails this test, and so does a tall cell too narrow for the badge.
            if (badgeArea.getWidth() >= badgeWidth && (float) badgeArea.getHeight() >= badgeFont.getHeight())
            {
                g.setColour (juce::Colour (theme.accent));
                g.setFont (badgeFont);
                g.drawText (badge, badgeArea, placing, false);
            }
        }
        g.setColour (tempoText);
        g.setFont (fitted (bpmFont(), bpm, digitsBox.reduced (3, 1)));
        g.drawText (bpm, digitsBox, juce::Justification::centred, false);
    }

    if (! signatureRect.isEmpty())
    {
        drawCell (g, signatureRect, {}, sigFont(), pressedCell == Cell::numerator || pressedCell == Cell::denominator);
        g.setFont (sigFont());
        const juce::Colour meterText (meterLocked() ? theme.textDim : theme.textPrimary);
        if (editMode != EditMode::numerator)
        {
            // The numerator is set to the right and the denominator to the left, so both stay next
            // to the slash with one digit or two.
            g.setColour (meterText);
            g.drawText (juce::String (p.shownNumerator.load (std::memory_order_relaxed)), numeratorRect.withTrimmedRight (2), juce::Justification::centredRight, false);
        }
        g.setColour (juce::Colour (theme.textSecondary));
        g.drawText ("/", juce::Rectangle<int>::leftTopRightBottom (numeratorRect.getRight(), signatureRect.getY(), denominatorRect.getX(), signatureRect.getBottom()), juce::Justification::centred, false);
        if (editMode != EditMode::denominator)
        {
            g.setColour (meterText);
            g.drawText (juce::String (p.shownDenominator.load (std::memory_order_relaxed)), denominatorRect.translated (2, 0).withTrimmedRight (2), juce::Justification::centredLeft, false);
        }
    }

    if (! runRect.isEmpty())
        paintLamps (g, runRect);
}

void MetronomeBar::paintLamps (juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto& theme = LookContext::of (*this).theme();
    const bool running = metronome.controls().running.load (std::memory_order_relaxed);
    drawCell (g, r, {}, labelFont(), pressedCell == Cell::run || running);

    // The two lamps and their gap span 2.5 s, so the width is a limit too. With s = 14 and cx = 50
    // they run from 32.5 to 46.5 and from 53.5 to 67.5.
    const float s = juce::jmin (juce::jlimit (6.0f, 18.0f, 0.5f * (float) r.getHeight()), (float) r.getWidth() / 2.5f);
    const float cx = (float) (r.getX() + r.getWidth() / 2), cy = (float) (r.getY() + r.getHeight() / 2);
    const juce::Rectangle<float> lamps[] { { cx - 1.25f * s, cy - 0.5f * s, s, s }, { cx + 0.25f * s, cy - 0.5f * s, s, s } };
    const int beat = metronome.published().currentBeat.load (std::memory_order_relaxed);
    // Even beats light the left lamp and odd ones the right; -1 lights neither. In 3/4 the left
    // lamp is lit for beat 2 and again for beat 0, which the downbeat colour tells apart.
    const int lit = running ? (beat % 2 == 0 ? 0 : 1) : -1;

    for (int i = 0; i < 2; ++i)
    {
        const auto box = lamps[i];
        if (i != lit)
        {
            g.setColour (juce::Colour (theme.textFaint));
            g.drawEllipse (box.reduced (0.5f), 1.2f);
            continue;
        }
        const juce::Colour colour (beat == 0 ? theme.beatDownbeat : MetronomeBar::kBeatColour);
        if (WidgetPaint::glowOn())
        {
            juce::Path shape;
            shape.addEllipse (box);
            halo.render (g, shape, colour, s, 1.0f);
        }
        else
        {
            // Without glow a flat disc takes its place, 0.24 s larger on each side and so 1.48 s
            // across, at 71 of 255, about 28 % opaque. The lamp itself is drawn over either one.
            g.setColour (colour.withAlpha ((juce::uint8) 0x47));
            g.fillEllipse (box.getX() - 0.24f * s, box.getY() - 0.24f * s, 1.48f * s, 1.48f * s);
        }
        g.setColour (colour);
        g.fillEllipse (box);
    }
}
