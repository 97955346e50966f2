#pragma once

#include "look/glow/Halo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Metronome;

/** A compact strip over the one `Metronome`: Tap, the tempo, the meter and a run switch with two
    beat lamps. The status bar, the metronome widget and the options hold one each, all on the
    same metronome: the cells show what the audio thread publishes, so an edit in any bar shows in
    every bar after the next block and the next tick of its timer.

    Edits: drag a cell up or down, turn the wheel over it, or double-click to type; values are
    clamped, never refused (tempo 20..400, numerator 1..16, denominator 1, 2, 4, 8 or 16). The
    tempo is locked while the host or the file sets it; the meter while they set the tempo at all.

    The row drops Tap first, then the meter, when it does not fit. [[ message_thread ]] everything;
    the published values are read as plain loads, a stale snapshot lasting one tick at most.
*/
class MetronomeBar : public juce::Component,
                     public juce::TooltipClient,
                     private juce::Timer
{
public:
    enum class Cell
    {
        none = 0,
        tap,
        numerator,
        denominator,
        tempo,
        run
    };

    enum class EditMode
    {
        none = 0,
        tempo,
        numerator,
        denominator
    };

    /** Sizes for a bar height, in pixels (fonts in points). */
    struct Metrics
    {
        int pad = 0, gap = 0, cellPad = 0;
        int tapWidth = 0, signatureWidth = 0, tempoWidth = 0, runWidth = 0;
        float labelSize = 0.0f, signatureSize = 0.0f, tempoSize = 0.0f;

        /** Every cell side by side with the pads: the width the bar asks for. */
        int naturalWidth() const noexcept;
    };

    static constexpr int kTimerMs = 33;
    static constexpr int kDragThresholdPx = 3;
    static constexpr double kTapResetMs = 2000.0;
    static constexpr juce::uint32 kBeatColour = 0xFF3DDC8A; // a lit beat after the downbeat
    static constexpr int kDenominators[] { 1, 2, 4, 8, 16 };

    explicit MetronomeBar (Metronome& metronome);
    ~MetronomeBar() override;

    /** After every commit, wheel step, tempo drag step, drag's end and click on run or Tap. */
    std::function<void()> onChange;

    /** The tap clock in milliseconds; tests give their own. */
    std::function<double()> clockMs;

    // Owners that change these call resized() and repaint().
    float fixedFontSize = 0.0f; // above 0: every font of the bar at this size, sans
    juce::String fontFamily;    // not empty: every font from this family
    bool useWidgetFonts = false;

    Metrics computeMetrics (int height) const;
    juce::Font labelFont() const;
    juce::Font sigFont() const;
    juce::Font bpmFont() const;

    Cell cellAt (juce::Point<int> p) const;
    /** The tip of the cell at a point: the run switch's lamps and Tap say what they do. */
    juce::String tipAt (juce::Point<int> p) const;
    /** The tip of the cell under the pointer. */
    juce::String getTooltip() override;
    juce::Rectangle<int> cellBounds (Cell cell) const;
    /** The whole meter cell (numerator, slash and denominator). */
    juce::Rectangle<int> signatureBounds() const { return signatureRect; }

    /** Applies the inline editor's text; does nothing while it is hidden. */
    void commitEdit();
    EditMode editing() const noexcept { return editMode; }
    juce::TextEditor& inlineEditor() noexcept { return editor; }

    /** The nearest offered denominator's index; ties go to the smaller one. */
    static int nearestDenominatorIndex (int value) noexcept;

    /** The timer's work: repaints when the published snapshot changed. Public so tests run it. */
    void timerCallback() override;

    /** Stops the bar's own poll for good: its owner runs `timerCallback` once a frame instead, so
        the bar wakes nothing of its own. */
    void followOwnerFrames() { stopTimer(); }
    /** Whether the bar's own poll runs. */
    bool pollsItself() const { return isTimerRunning(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Shown
    {
        int tickCount = 0;
        int roundedBpm = -1;
        int numerator = -1, denominator = -1;
        bool running = false, tempoLocked = false;
        int beat = -1;
        bool operator== (const Shown&) const = default;
    };

    Shown snapshot() const;
    bool tempoLocked() const;
    bool meterLocked() const;
    void tapTempo();
    void cancelEdit();
    void beginEdit (EditMode mode);
    void changed();
    juce::Font fontFor (float size, bool monospaced) const;
    void drawCell (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, const juce::Font& font, bool highlighted) const;
    void paintLamps (juce::Graphics& g, juce::Rectangle<int> r);

    Metronome& metronome;

    juce::Rectangle<int> tapRect, signatureRect, numeratorRect, denominatorRect, tempoRect, runRect;
    float tempoSize = 20.0f, labelSize = 13.0f, signatureSize = 16.0f;

    Cell pressedCell = Cell::none;
    bool dragged = false;
    int dragStartY = 0;
    double startTempo = 120.0;
    int startNumerator = 4, startDenominator = 4;

    Shown shown;
    bool pollResting = false; // the own poll stopped while the bar was hidden; a paint restarts it
    juce::TextEditor editor;
    EditMode editMode = EditMode::none;
    Bloom::Halo halo { Bloom::Profile::Beat };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeBar)
};
