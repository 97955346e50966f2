#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class WindowedTransform;

/** The frequency of the loudest partial, for the spectrum's note readout, which a musician reads
    as a tuner. The drawn spectrum's bins are 12 to 47 Hz wide, a semitone at low notes, and
    neighbouring partials of a chord merge in them; the readout takes its own longer transform
    of 16384 samples and places the peak between bins from the Hann window's shape, so a steady
    tone reads within a small fraction of a hertz.

    It names nothing where no peak is clear: the loudest bin must stand well above the median
    level of the bins around it (in noise it stands about 11 dB above), and above −82 dB.
    [[ message_thread ]]
*/
class PeakReadout
{
public:
    static constexpr int kOrder = 14;
    static constexpr int kSize = 1 << kOrder;
    static constexpr float kQuietestDb = -82.0f;  // a peak at or below this reads nothing
    static constexpr float kClearAboveDb = 24.0f; // above the median of the bins around it
    static constexpr float kLowestHz = 20.0f;

    PeakReadout();
    ~PeakReadout();

    /** Analyses the newest min (count, kSize) samples at `sampleRate`; fewer are padded with
        silence. Allocates on the first call only. */
    void process (const float* mono, int count, double sampleRate);

    /** The last analysis's peak in Hz, or 0 when it found no clear one. */
    float frequency() const noexcept { return hz; }

    /** What the readout shows: the note and whole hertz, or empty for no clear peak. */
    juce::String text() const;

    /** Forgets the last peak (the readout shows nothing until the next analysis). */
    void clear() noexcept { hz = 0.0f; }

private:
    /** The peak bin's offset from the bin, −0.5 … 0.5, from its two neighbours' magnitudes:
        exact for a lone partial under the Hann window. */
    static float offsetFromNeighbours (float below, float at, float above) noexcept;
    bool standsClear (const float* powers, int bin, float power) noexcept;

    std::unique_ptr<WindowedTransform> transform; // its buffer: windowed samples in, powers out
    std::vector<float> around;                    // the bins around the peak, for their median
    float hz = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakReadout)
};
