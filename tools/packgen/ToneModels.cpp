#include "ToneModels.h"

#include <cmath>

namespace packgen::ToneModels
{
namespace
{
    constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
    constexpr double kLn1000 = 6.907755; // -60 dB in nepers

    int framesFor (double seconds, double rate) { return static_cast<int> (std::round (seconds * rate)); }

    /** Adds a sine partial that decays by 60 dB over t60 seconds. */
    void addPartial (std::vector<float>& out, double rate, double hz, double amplitude, double t60, double phase = 0.0)
    {
        if (hz >= rate * 0.45 || amplitude <= 0.0)
            return;

        // Rotating phasor: one complex multiply per frame instead of a sine.
        const auto w = kTwoPi * hz / rate;
        const auto decay = std::exp (-kLn1000 / (t60 * rate));
        const double cr = std::cos (w) * decay, ci = std::sin (w) * decay;
        double re = std::cos (phase) * amplitude, im = std::sin (phase) * amplitude;

        for (auto& v : out)
        {
            v += static_cast<float> (im);
            const auto nr = re * cr - im * ci;
            im = re * ci + im * cr;
            re = nr;
        }
    }

    /** Noise through a one-pole low-pass, shaped by an exponential decay. */
    void addNoiseBurst (std::vector<float>& out, double rate, juce::uint32 seed, double cutoffHz, double amplitude, double timeConstantSeconds)
    {
        Noise noise (seed);
        const auto a = std::exp (-kTwoPi * cutoffHz / rate);
        const auto fall = std::exp (-1.0 / (timeConstantSeconds * rate));
        double low = 0.0, env = amplitude;
        for (auto& v : out)
        {
            low = (1.0 - a) * noise.next() + a * low;
            v += static_cast<float> (low * env);
            env *= fall;
            if (env < 1.0e-6)
                break;
        }
    }

    /** Attack ramp, DC blocking, a cosine fade over the last part, and scaling to the peak. */
    void finish (std::vector<float>& out, double rate, double attackSeconds, double peak)
    {
        const auto attack = juce::jmax (1, framesFor (attackSeconds, rate));
        for (int i = 0; i < juce::jmin (attack, (int) out.size()); ++i)
            out[(size_t) i] *= static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / attack));

        const auto r = std::exp (-kTwoPi * 20.0 / rate); // 20 Hz DC blocker
        double x1 = 0.0, y1 = 0.0;
        for (auto& v : out)
        {
            const double y = v - x1 + r * y1;
            x1 = v;
            y1 = y;
            v = static_cast<float> (y);
        }

        const auto fade = juce::jmin ((int) out.size() / 4, framesFor (0.08, rate));
        for (int i = 0; i < fade; ++i)
            out[out.size() - 1 - (size_t) i] *= static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade));

        // Each note peaks well below full scale, leaving room for chords and the reverb.
        constexpr double kHeadroom = 0.6;
        float maxLevel = 0.0f;
        for (const auto v : out)
            maxLevel = juce::jmax (maxLevel, std::abs (v));
        if (maxLevel > 0.0f)
            for (auto& v : out)
                v *= static_cast<float> (kHeadroom * peak / maxLevel);
    }

    /** Seconds of a note's sample: long in the bass, short in the treble. */
    double lengthSeconds (int note, int lowNote, double longest, double shortest, double perKey)
    {
        return juce::jlimit (shortest, longest, longest - (note - lowNote) * perKey);
    }

    juce::uint32 seedFor (const ToneRequest& request, juce::uint32 salt)
    {
        return static_cast<juce::uint32> (request.note * 131 + request.layer * 7919) ^ salt;
    }
} // namespace

std::vector<float> electricGrand (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    const auto hard = request.hardness();
    std::vector<float> out ((size_t) framesFor (lengthSeconds (request.note, 21, 2.6, 0.9, 0.022), rate), 0.0f);

    const auto inharmonicity = 0.00012 * std::pow (2.0, (request.note - 48) / 18.0);
    const auto fundamentalT60 = juce::jlimit (1.0, 9.0, 9.0 * std::pow (0.5, (request.note - 21) / 20.0));
    const auto tilt = 1.6 - 0.7 * hard; // harder strikes keep more of the upper partials
    const auto strikePosition = 1.0 / 7.5;

    for (int k = 1; k <= 24; ++k)
    {
        const auto stretch = std::sqrt (1.0 + inharmonicity * k * k);
        const auto comb = std::abs (std::sin (juce::MathConstants<double>::pi * k * strikePosition)) + 0.05;
        const auto amplitude = comb / std::pow (k, tilt);
        const auto t60 = fundamentalT60 / (1.0 + 0.28 * (k - 1));

        // Two strings a cent apart beat slowly, as a grand's unison does; the beating of the
        // quieter upper partials is not heard, so they get one string.
        if (k <= 10)
            for (const auto cents : { -0.6, 0.6 })
                addPartial (out, rate, k * f0 * stretch * std::pow (2.0, cents / 1200.0), 0.5 * amplitude, t60, 0.3 * k);
        else
            addPartial (out, rate, k * f0 * stretch, amplitude, t60, 0.3 * k);
    }

    addNoiseBurst (out, rate, seedFor (request, 0xc0ffee), 1500.0 + 2500.0 * hard, 0.04 + 0.12 * hard, 0.006);
    finish (out, rate, 0.0025 - 0.0015 * hard, 0.42 + 0.45 * hard);
    return out;
}

std::vector<float> electricGrandRelease (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    std::vector<float> out ((size_t) framesFor (0.3, rate), 0.0f);
    addPartial (out, rate, f0, 0.5, 0.09);
    addPartial (out, rate, 2.0 * f0, 0.25, 0.06);
    addNoiseBurst (out, rate, seedFor (request, 0xda4e), 350.0, 0.6, 0.02);
    finish (out, rate, 0.003, 0.3);
    return out;
}

std::vector<float> reedPiano (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    const auto hard = request.hardness();
    std::vector<float> reed ((size_t) framesFor (lengthSeconds (request.note, 33, 2.2, 0.8, 0.022), rate), 0.0f);

    const auto t60 = juce::jlimit (1.0, 6.0, 6.0 * std::pow (0.5, (request.note - 33) / 18.0));
    addPartial (reed, rate, f0, 1.0, t60);
    addPartial (reed, rate, 2.0 * f0, 0.06, t60 * 0.5);

    // The pickup: asymmetric saturation of the reed's swing. Less drive up high, where the
    // harmonics it makes would fold back.
    const auto drive = (0.9 + 2.6 * hard) * juce::jlimit (0.35, 1.0, 700.0 / f0);
    const auto bias = 0.35;
    const auto offset = std::tanh (bias);
    std::vector<float> out (reed.size());
    for (size_t i = 0; i < reed.size(); ++i)
        out[i] = static_cast<float> (std::tanh (drive * reed[i] + bias) - offset);

    addNoiseBurst (out, rate, seedFor (request, 0x7ee0), 3000.0, 0.05 + 0.1 * hard, 0.003);
    finish (out, rate, 0.0015, 0.4 + 0.45 * hard);
    return out;
}

std::vector<float> reedPianoRelease (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    std::vector<float> out ((size_t) framesFor (0.2, rate), 0.0f);
    addPartial (out, rate, request.frequencyHz(), 0.4, 0.05);
    addNoiseBurst (out, rate, seedFor (request, 0xfe17), 250.0, 0.8, 0.015);
    finish (out, rate, 0.002, 0.22);
    return out;
}

std::vector<float> pluckedReed (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    const auto hard = request.hardness();
    std::vector<float> out ((size_t) framesFor (lengthSeconds (request.note, 29, 1.6, 0.6, 0.017), rate), 0.0f);

    const auto t60 = juce::jlimit (0.8, 4.0, 4.0 * std::pow (0.5, (request.note - 29) / 20.0));
    addPartial (out, rate, f0, 1.0, t60);
    addPartial (out, rate, 2.0 * f0, 0.12 + 0.08 * hard, t60 * 0.45);
    addPartial (out, rate, 3.0 * f0, 0.03 + 0.04 * hard, t60 * 0.3);
    addPartial (out, rate, 4.2 * f0, 0.12 + 0.25 * hard, 0.25); // the bell from the pluck
    addPartial (out, rate, 6.8 * f0, 0.04 + 0.08 * hard, 0.12);
    finish (out, rate, 0.004 - 0.002 * hard, 0.38 + 0.42 * hard);
    return out;
}

std::vector<float> pluckedReedRelease (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    std::vector<float> out ((size_t) framesFor (0.08, rate), 0.0f);
    addNoiseBurst (out, rate, seedFor (request, 0x9ad), 5000.0, 0.5, 0.004);
    addPartial (out, rate, request.frequencyHz(), 0.2, 0.02);
    finish (out, rate, 0.0005, 0.12);
    return out;
}
} // namespace packgen::ToneModels
