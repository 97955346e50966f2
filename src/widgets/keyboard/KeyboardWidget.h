#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** One keyboard size the settings offer: `keys` keys from `lowestNote` up. */
struct KeySize
{
    int keys = 0;
    int lowestNote = 0;
};

/** The six keyboard sizes, smallest first: 25 to 88 keys. */
extern const std::vector<KeySize> kSizes;

/** The notes a range of `keys` keys may start at, ascending: the sizes' lowest notes that are
    not a C, every C from 21 whose range ends at or below note 108, and `currentLow`. */
std::vector<int> startNotesFor (int keys, int currentLow);

/** The lowest note after choosing `size`: the current one while it is a C from 21 up and the
    range stays below note 110, else the size's own. */
int lowestNoteFor (const KeySize& size, int currentLow);

/** The warm gold the designed strikes mix into key colours. */
inline constexpr juce::uint32 kGold = 0xFFFFC878;

/** The piano keyboard on the canvas (type id "keyboard"): it lights the keys of the music it is
    given, labels them above or on the keys, shows the pitch-bend and modulation wheels in two
    strips on the left and offers a sustain pill that reads and flips the sustain switch.

    The keyboard child plays into the shared key state, so mouse play reaches the instrument and
    every other on-screen keyboard. The frame loop drives it: `audioTick` polls the shared state
    and refreshes the lit keys once per frame; the child's own timers do nothing.
    [[ message_thread ]]
*/
class KeyboardWidget final : public VizWidget
{
public:
    /** `getSustainSwitch` and `setSustainSwitch` read and set the sustain switch; either may be
        empty (the pill then shows off and ignores clicks). */
    KeyboardWidget (juce::MidiKeyboardState& sharedState, std::function<bool()> getSustainSwitch, std::function<void (bool)> setSustainSwitch, WidgetMidiHub& midiHub = WidgetMidiHub::system());

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();
    ~KeyboardWidget() override;

    HarmoKeyboardComponent keyboard;

    //==============================================================================
    // Settings, stored in the layout as the attributes of the same names.

    int kbLow = 21;
    int kbHigh = 108;
    juce::String kbStyle;
    int kbKeyColor = -1; // -1 auto, 0 fifths, 1 accent, 2..7 colour maps
    /** The note-colour choices in the order of kbKeyColor + 1; the piano roll offers the same. */
    static const juce::StringArray& noteColourItems();
    bool kbShowSustain = false;
    bool kbShowNoteNames = true;
    int kbNoteLabelMode = 0;  // 0 note names, 1 Roman degrees, 2 numbered degrees
    int kbLabelPlacement = 0; // 0 above the keys, 1 on the keys
    bool kbShowOctaves = true;
    float kbKeyEdge = 0.0f;
    bool kbSustainFade = false;
    bool kbBendGlide = false;
    int kbBendRange = 2; // semitones at full bend
    int kbBendMode = 0;  // 0 ghosts beside the lit keys, 1 the lit keys shift
    bool kbWheelStrips = false;

    //==============================================================================
    int bend = 0; // pitch wheel, -8192..8191
    int mod = 0;  // modulation wheel, 0..127

    // What the labels are built from, copied from the last music state that changed them.
    std::vector<int> labelNotes;
    int labelRoot = -1;
    ChordQuality labelQuality = ChordQuality::None;
    IntervalSet labelIntervals;
    SpellingMap labelDegreeNames;

    /** Where a click flips the sustain switch; empty until the pill is painted. */
    juce::Rectangle<int> sustainHitArea;

    std::function<bool()> getSustain;
    std::function<void (bool)> setSustain;

    /** The effects' clock (milliseconds) and random source (uniform in 0..1); tests replace them. */
    std::function<double()> clockMs;
    std::function<double()> randomUnit;

    //==============================================================================
    void setMusicState (const MusicState& state) override;
    void audioTick() override;
    void effectBursts (const MusicState& state, const std::vector<int>& newNotes, int style, std::vector<Fx::BurstSpec>& out) const override;
    void effectSustain (const MusicState& state, int style, std::vector<Fx::BurstSpec>& out) const override;
    bool effectHitLine (const MusicState& state, int style, Fx::HitLineSpec& line) const override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    bool usesMidi() const override { return true; }
    void setDevice (const juce::String& id, const juce::String& name) override;
    void setWheels (int bendPosition, int modPosition) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesNoteNames() const override { return true; }
    bool coloursTrackNotesItself() const override { return true; }
    void accentPaintChanged() override;
    void refreshNoteNames() override;
    void fontFamilyChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    //==============================================================================
    /** The header strip's height (labels above the keys, sustain pill); 0 for none. */
    int headerHeight() const;
    /** The wheel strips' width; 0 while they are off. */
    int stripWidth() const;

    /** The key of a note in widget coordinates; empty outside the range. */
    juce::Rectangle<float> keyRect (int note) const;

    /** One label above the keys: centred on x, `row` 0 just above the keys. */
    struct Lbl
    {
        float x = 0.0f;
        float halfWidth = 0.0f;
        juce::String text;
        int row = 0;
    };

    /** The size of the labels above the keys: 0.62 key widths, 9 to 28. */
    float labelFontSize() const;
    /** The labels above the keys for the label notes in the range, sorted by x, each in the
        lowest row whose labels end at or before its start. */
    std::vector<Lbl> labelsAbove() const;

    /** Rebuilds the on-key labels and the label-width sample, repainting the keys that changed. */
    void refreshKeyLabels();
    /** The label of one key: its degree in the degree modes, else its name in the key. */
    juce::String labelTextFor (int note) const;

    /** Stores the name as given and shows the built-in style of that name, else the first one. */
    void setStyleName (const juce::String& name);

    /** Takes a range after clamping (low 0..126, high above low, at most 127); a changed range
        re-lays and relabels the keyboard. */
    void setRange (int low, int high);

    /** The start notes a keyboard of this widget's key count may begin at, ascending. */
    std::vector<int> startNotes() const;

    /** The wheel as -1..1 (negative positions over 8192, the others over 8191). */
    float normalisedBend() const;
    /** Moves the keyboard's shown bend to the wheel's (0 while glide is off). */
    void applyBendShift();

    /** The strike and emitter records of one key for the designed particle styles. */
    void designedStrike (int style, int note, juce::Rectangle<float> key, float rootFactor, bool isRoot, std::vector<Fx::BurstSpec>& out) const;

private:
    void applyKeyColour (int mode);
    void relayoutAndRepaint();
    void repaintStrips();
    juce::Font labelFont (float size) const;
    int whiteKeysInRange() const;

    /** When each note was last struck in the flame style, in clock milliseconds. */
    mutable std::array<double, 128> strikeMs {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardWidget)
};
