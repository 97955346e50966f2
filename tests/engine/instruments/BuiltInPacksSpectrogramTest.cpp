// Held chords at both ends of the keyboard on each built-in pack, drawn as spectrograms into
// test-output/packs/ for a person to look at, and checked: the chord's notes ring while held,
// above the rest of the spectrum, and stop at key-up.

#include "PackPlayer.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <numeric>

namespace
{
constexpr int kFftOrder = 13; // 8192 frames: 5.9 Hz bins tell the bass chord's notes apart
constexpr int kFftSize = 1 << kFftOrder;
constexpr int kHop = 1024;
constexpr double kLowHz = 30.0, kHighHz = 16000.0;
constexpr double kHeldSeconds = 4.0, kRenderedSeconds = 5.0;

/** Magnitudes in dB of full scale (a full-scale sine reads 0), one column per hop. */
struct Spectrogram
{
    explicit Spectrogram (const std::vector<float>& frames)
    {
        juce::dsp::FFT fft (kFftOrder);
        // Blackman-Harris: its side lobes lie below what is drawn, so a loud bass note does
        // not smear into the octave below it.
        juce::dsp::WindowingFunction<float> window (kFftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, false);
        std::vector<float> buffer (2 * kFftSize, 1.0f);
        window.multiplyWithWindowingTable (buffer.data(), kFftSize);
        const auto fullScale = std::accumulate (buffer.begin(), buffer.begin() + kFftSize, 0.0f) / 2.0f;

        for (size_t start = 0; start + kFftSize <= frames.size(); start += kHop)
        {
            std::fill (buffer.begin(), buffer.end(), 0.0f);
            std::copy_n (frames.begin() + (long) start, kFftSize, buffer.begin());
            window.multiplyWithWindowingTable (buffer.data(), kFftSize);
            fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

            std::vector<float> column (kFftSize / 2);
            for (size_t bin = 0; bin < column.size(); ++bin)
                column[bin] = juce::Decibels::gainToDecibels (buffer[bin] / fullScale, -160.0f);
            columns.push_back (std::move (column));
        }
    }

    static double binHz() { return PackPlayer::kRate / kFftSize; }
    /** The column whose window is centred nearest a time. */
    size_t columnAt (double seconds) const
    {
        const auto column = (seconds * PackPlayer::kRate - kFftSize / 2) / kHop;
        return (size_t) juce::jlimit (0, (int) columns.size() - 1, (int) std::lround (column));
    }

    /** The loudest bin within a few bins of a frequency. */
    float levelNear (size_t column, double hz) const
    {
        const auto centre = (int) std::lround (hz / binHz());
        float best = -160.0f;
        for (int bin = centre - 2; bin <= centre + 2; ++bin)
            best = juce::jmax (best, columns[column][(size_t) bin]);
        return best;
    }

    /** The median level over the drawn range: what the column holds apart from its peaks. */
    float median (size_t column) const
    {
        std::vector<float> levels (columns[column].begin() + (long) (kLowHz / binHz()), columns[column].begin() + (long) (kHighHz / binHz()));
        std::nth_element (levels.begin(), levels.begin() + (long) levels.size() / 2, levels.end());
        return levels[levels.size() / 2];
    }

    std::vector<std::vector<float>> columns;
};

juce::Colour heat (float db)
{
    // Black through blue and red to yellow over -110 .. -10 dB.
    static const juce::ColourGradient gradient = []
    {
        juce::ColourGradient g (juce::Colours::black, 0.0f, 0.0f, juce::Colour (0xffffff90), 1.0f, 0.0f, false);
        g.addColour (0.35, juce::Colour (0xff20208a));
        g.addColour (0.6, juce::Colour (0xffb0206a));
        g.addColour (0.8, juce::Colour (0xfff08020));
        return g;
    }();
    return gradient.getColourAtPosition (juce::jlimit (0.0, 1.0, (db + 110.0) / 100.0));
}

juce::Image draw (const Spectrogram& s, const juce::String& title, const std::vector<int>& notes)
{
    // Each column is drawn at the centre of its window, so the time axis starts half a window in.
    constexpr int kLeft = 56, kBottom = 24, kTop = 26, kPixelsPerColumn = 3, kHeight = 420;
    constexpr int kOffset = kLeft + kFftSize / 2 / kHop * kPixelsPerColumn;
    const auto width = kOffset + (int) s.columns.size() * kPixelsPerColumn + 10;
    juce::Image image (juce::Image::RGB, width, kTop + kHeight + kBottom, true);
    image.clear (image.getBounds(), juce::Colour (0xff181818));

    const auto yOf = [&] (double hz)
    { return kTop + (float) (kHeight * (1.0 - std::log (hz / kLowHz) / std::log (kHighHz / kLowHz))); };
    const auto hzAt = [&] (double y)
    { return kLowHz * std::pow (kHighHz / kLowHz, 1.0 - (y - kTop) / kHeight); };

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = kTop; y < kTop + kHeight; ++y)
        {
            // Each pixel row shows the loudest bin it covers.
            const auto low = (int) std::floor (hzAt (y + 0.5) / Spectrogram::binHz());
            const auto high = juce::jmax (low, (int) std::ceil (hzAt (y - 0.5) / Spectrogram::binHz()));
            for (size_t c = 0; c < s.columns.size(); ++c)
            {
                float level = -160.0f;
                for (int bin = low; bin <= high && bin < kFftSize / 2; ++bin)
                    level = juce::jmax (level, s.columns[c][(size_t) bin]);
                for (int x = 0; x < kPixelsPerColumn; ++x)
                    pixels.setPixelColour (kOffset + (int) c * kPixelsPerColumn + x, y, heat (level));
            }
        }
    }

    juce::Graphics g (image);

    g.setFont (13.0f);
    g.setColour (juce::Colours::white);
    g.drawText (title, kLeft, 4, width - kLeft, 18, juce::Justification::centredLeft);

    // Frequency and time scales; the chord's notes marked at the left, key-up as a line.
    g.setColour (juce::Colours::lightgrey);
    for (const auto hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        const auto y = yOf (hz);
        g.drawHorizontalLine ((int) y, (float) kLeft - 5, (float) kLeft);
        g.drawText (hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String (hz), 0, (int) y - 8, kLeft - 8, 16, juce::Justification::centredRight);
    }
    const auto xOf = [&] (double seconds)
    { return kOffset + (float) ((seconds * PackPlayer::kRate - kFftSize / 2) / kHop * kPixelsPerColumn); };
    for (int second = 0; second <= (int) kRenderedSeconds; ++second)
    {
        const auto x = xOf (second);
        g.drawVerticalLine ((int) x, (float) (kTop + kHeight), (float) (kTop + kHeight + 5));
        g.drawText (juce::String (second) + " s", (int) x - 20, kTop + kHeight + 6, 40, 16, juce::Justification::centred);
    }
    g.setColour (juce::Colours::cyan);
    for (const auto note : notes)
        g.fillRect ((float) kLeft - 12, yOf (juce::MidiMessage::getMidiNoteInHertz (note)) - 1, 8.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawVerticalLine ((int) xOf (kHeldSeconds), (float) kTop, (float) (kTop + kHeight));
    return image;
}
} // namespace

TEST (BuiltInPacks, HeldChordsRingAtBothEndsOfTheKeyboard)
{
    struct Chord
    {
        const char* name;
        std::vector<int> notes;
    };
    // Open in the bass, as a left hand plays it, so that the analysis tells the notes apart.
    const Chord chords[] { { "low", { 36, 43, 52 } }, { "high", { 84, 88, 91 } } };
    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/packs");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& pack : PackPlayer::builtInPacks())
    {
        PackPlayer player (pack);
        for (const auto& chord : chords)
        {
            SCOPED_TRACE (pack.id + " " + chord.name);
            const auto frames = player.hold (chord.notes, 100, PackMeasure::framesAt (kRenderedSeconds), PackMeasure::framesAt (kHeldSeconds));
            const Spectrogram spectrogram (frames);

            juce::StringArray names;
            for (const auto note : chord.notes)
                names.add (juce::MidiMessage::getMidiNoteName (note, true, true, 4));
            const auto image = draw (spectrogram, pack.name + ": " + names.joinIntoString (" ") + " held 4 s", chord.notes);
            const auto file = folder.getChildFile (pack.id + "-" + chord.name + ".png");
            file.deleteFile();
            auto stream = file.createOutputStream();
            ASSERT_NE (stream, nullptr);
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, *stream));

            // While held, late enough that the attack has passed but before the shortest of the
            // chord's decays has fallen by 40 dB, each note's fundamental stands out.
            auto shortestDecay = 100.0;
            for (const auto note : chord.notes)
                shortestDecay = juce::jmin (shortestDecay, (double) player.regionFor (note, 100).ampegDecaySeconds);
            const auto ringing = spectrogram.columnAt (juce::jlimit (1.0, 3.5, 0.5 * shortestDecay));
            const auto afterKeyUp = spectrogram.columnAt (kHeldSeconds + 0.5);
            for (const auto note : chord.notes)
            {
                SCOPED_TRACE (note);
                const auto hz = juce::MidiMessage::getMidiNoteInHertz (note);
                const auto held = spectrogram.levelNear (ringing, hz);
                EXPECT_GT (held, spectrogram.median (ringing) + 30.0f);
                EXPECT_LT (spectrogram.levelNear (afterKeyUp, hz), held - 40.0f);
            }
        }
    }
}
