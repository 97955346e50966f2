#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "widgets/analysis/SpectrogramAnalysis.h"

#include <array>
#include <vector>

class AudioTap;

/** A scrolling spectrogram of the newest output (mid of left and right): one line of pixels per
    sixtieth of a second of frame time, frequency on a logarithmic axis from 20 Hz up to fmax,
    level through a 256-entry colour table. The picture is an image used as a ring: horizontal
    (newest column at the right) or vertical (newest row at the bottom). Always drawn on the CPU,
    unscaled, without glow.

    Nothing is analysed before the first `resized`, which builds the image. The tap outlives the
    widget. [[ message_thread ]]
*/
class SpectrogramWidget final : public VizWidget
{
public:
    static constexpr int kMaxLinesPerTick = 4;
    static constexpr int kMinImageSide = 4;
    static constexpr int kMaxImageSide = 4096; // a larger widget (a mutated layout) shows the picture in part
    static constexpr int kColourEntries = 256;

    enum Orientation
    {
        horizontal = 0,
        vertical = 1
    };

    enum Curve
    {
        logarithmic = 0,
        linear = 1
    };

    explicit SpectrogramWidget (const AudioTap& tap);
    ~SpectrogramWidget() override;

    static WidgetType widgetType();

    /** Adds this frame's time to the carry; once a line is due, makes one analysis and writes it
        into every line due (at most 4), then repaints. Allocates nothing once sized. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    /** Rebuilds the image at the new size, keeping the picture in time order, restarts the ring
        and, when automatic, chooses the order from the rows. */
    void resized() override;
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

    /** Builds the analysis for an order (clamped to 10..14); the image and the ring stay. */
    void ensureDsp (int order);
    /** Brings the colour table up to date with the map, the accent and the deepest background. */
    void ensureColourLut() const;

    /** 0 horizontal; any other value vertical. A change rebuilds the image as a resize does. */
    void setOrientation (int orient);
    int orientation() const noexcept { return spectroOrient; }

    /** The automatic order for a number of rows: 11 under 240, 12 under 420, else 13. */
    static int automaticOrder (int rows);

    /** The colour table entry for a row's level: "Logarithmic" maps −90..−6 dB to 0..1, "Linear"
        the amplitude up to −6 dB; brightness multiplies by 1 + 2 × boost. Never out of 0..255. */
    static int colourIndex (float levelDb, int curve, float boost);

    bool reassign = false;     // "Sharp"
    float smoothAlpha = 0.75f; // weight of the new value; 0.999 or more switches smoothing off
    bool autoFft = true;       // the order follows the rows at every resize
    int fftOrder = 12;         // 10..14, stored: the last chosen or read, never the automatic one
    float tilt = 3.0f;         // dB per octave above 1 kHz
    int colorMap = 1;          // ColorMaps index
    int spectroCurve = logarithmic;
    float spectroBoost = 0.0f; // brightness, 0..1 in the editor
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back

    const juce::Image& picture() const noexcept { return image; }
    bool isReady() const noexcept { return ready; }
    int writePosition() const noexcept { return writePos; }
    /** Frequency rows and ring length of the current image (0 without one). */
    int rowCount() const noexcept;
    int ringLength() const noexcept;
    double tickCarry() const noexcept { return carry; }
    /** Analyses made since construction: one per tick at most. */
    int analysesMade() const noexcept { return analyses; }
    const SpectrogramAnalysis& analysis() const noexcept { return dsp; }
    /** A colour table entry, premultiplied, as ensureColourLut last built it. */
    juce::PixelARGB colourEntry (int index) const noexcept { return colourTable[(size_t) juce::jlimit (0, kColourEntries - 1, index)]; }
    /** How often the colour table was built. */
    int colourTableBuilds() const noexcept { return lutBuilds; }

private:
    struct ColourKey
    {
        int map = -1;
        juce::uint32 accentHash = 0;
        juce::uint32 background = 0;
        bool operator== (const ColourKey&) const = default;
    };

    void rebuildImage();
    /** The editor's "FFT size": item 0 "Auto", else the order 9 + item. */
    void chooseFftSize (int item);
    /** Writes the newest analysis as a line; false when the ring already holds nothing but
        that line, so writing it would change no pixel. */
    bool writeLine();

    const AudioTap& tap;
    // The element the layout last gave: what this widget does not read (a stand-in's era kept
    // every attribute) is saved back where it stood.
    std::unique_ptr<juce::XmlElement> fromLayout;

    int spectroOrient = horizontal;
    SpectrogramAnalysis dsp;
    std::vector<float> left, right, mid;

    juce::Image image;
    bool imageVertical = false; // the orientation the image's lines were written in
    int writePos = 0;
    std::vector<juce::PixelARGB> line, lastLine; // the line being written and the one before it
    int sameLines = 0;                           // lines written in a row that equal lastLine
    double carry = 0.0;
    bool ready = false;
    int analyses = 0;

    mutable std::array<juce::PixelARGB, kColourEntries> colourTable {};
    mutable ColourKey colourKey;
    mutable bool colourTableBuilt = false;
    mutable AccentPaint hashedAccent; // the accent whose text gave `accentHash`
    mutable juce::uint32 accentHash = 0;
    mutable bool accentHashed = false;
    mutable int lutBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramWidget)
};
