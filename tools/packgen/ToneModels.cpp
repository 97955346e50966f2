#include "ToneModels.h"

#include <cmath>

namespace packgen::ToneModels
{
namespace
{
    constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
    constexpr double kLn1000 = 6.907755; // -60 dB in nepers

    int framesFor (double seconds, double rate) { return static_cast<int> (std::round (seconds * rate)); }

    /** Seconds to fall by 60 dB: `middleC` at key 60, halving every `keysPerHalving` keys up,
        within the given limits. Rounded to what the .sfz file states. */
    double ringSeconds (int note, double middleC, double keysPerHalving, double shortest, double longest)
    {
        const auto seconds = juce::jlimit (shortest, longest, middleC * std::pow (0.5, (note - 60) / keysPerHalving));
        return std::round (seconds * 100.0) / 100.0;
    }

    /** The timeline of a sustained note. Every partial sounds on a grid of frequencies that fit a
        whole number of cycles into the loop, so the loop repeats exactly, and the fundamental is
        the grid line `periods`: the loop's whole-frame length puts it within a small fraction of
        a cent of the note. Partials decay at their own rates until `freezeFrame`; after it they
        hold their levels, and the envelope's decay takes over. */
    struct Sustain
    {
        Sustain (const ToneRequest& request, double ring, double freezeSeconds, double loopSeconds)
            : rate (request.sampleRate)
            , ringSeconds (ring)
        {
            const auto f0 = request.frequencyHz();
            periods = juce::jmax (1, static_cast<int> (std::ceil (loopSeconds * f0)));
            loopFrames = juce::jmax (1, static_cast<int> (std::round (periods * rate / f0)));
            binHz = rate / loopFrames;
            freezeFrame = framesFor (freezeSeconds, rate);

            // Past the freeze the DC blocker and the knock settle; then a rising zero crossing
            // within one period, and the loop itself.
            searchFrom = freezeFrame + framesFor (kSettleSeconds, rate);
            numFrames = searchFrom + loopFrames / periods + 2 + loopFrames + 1;
        }

        /** The grid line nearest hz (never below the first). */
        double onGrid (double hz) const { return juce::jmax (1.0, std::round (hz / binHz)) * binHz; }

        /** The envelope's level at a frame: -60 dB at ringSeconds. */
        double envelopeAt (int frame) const { return std::exp (-kLn1000 * frame / (ringSeconds * rate)); }

        static constexpr double kSettleSeconds = 0.12;

        double rate;
        double ringSeconds;
        int periods = 1, loopFrames = 1;
        double binHz = 1.0;
        int freezeFrame = 0, searchFrom = 0, numFrames = 0;
    };

    /** Adds a sine partial that decays by 60 dB over t60 seconds until holdFrom, then holds. */
    void addPartial (std::vector<float>& out, double rate, double hz, double amplitude, double t60, double phase, size_t holdFrom)
    {
        if (hz >= rate * 0.45 || amplitude <= 0.0)
            return;

        // Rotating phasor: one complex multiply per frame instead of a sine.
        const auto w = kTwoPi * hz / rate;
        const auto decay = std::exp (-kLn1000 / (t60 * rate));
        double cr = std::cos (w) * decay, ci = std::sin (w) * decay;
        double re = std::cos (phase) * amplitude, im = std::sin (phase) * amplitude;

        for (size_t i = 0; i < out.size(); ++i)
        {
            if (i == holdFrom)
            {
                cr = std::cos (w);
                ci = std::sin (w);
            }
            out[i] += static_cast<float> (im);
            const auto nr = re * cr - im * ci;
            im = re * ci + im * cr;
            re = nr;
        }
    }

    void addDecayingPartial (std::vector<float>& out, double rate, double hz, double amplitude, double t60)
    {
        addPartial (out, rate, hz, amplitude, t60, 0.0, out.size());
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

    void rampIn (std::vector<float>& out, double rate, double attackSeconds)
    {
        const auto attack = juce::jmax (1, framesFor (attackSeconds, rate));
        for (int i = 0; i < juce::jmin (attack, (int) out.size()); ++i)
            out[(size_t) i] *= static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / attack));
    }

    void blockDc (std::vector<float>& out, double rate)
    {
        const auto r = std::exp (-kTwoPi * 20.0 / rate); // 20 Hz
        double x1 = 0.0, y1 = 0.0;
        for (auto& v : out)
        {
            const double y = v - x1 + r * y1;
            x1 = v;
            y1 = y;
            v = static_cast<float> (y);
        }
    }

    /** Scales to the peak. Each note peaks well below full scale, leaving room for chords and
        the reverb. */
    void scaleToPeak (std::vector<float>& out, double peak)
    {
        constexpr double kHeadroom = 0.6;
        float maxLevel = 0.0f;
        for (const auto v : out)
            maxLevel = juce::jmax (maxLevel, std::abs (v));
        if (maxLevel > 0.0f)
            for (auto& v : out)
                v *= static_cast<float> (kHeadroom * peak / maxLevel);
    }

    /** A key-up sound: attack ramp, DC blocking and a cosine fade over its last part. */
    Tone finishOneShot (std::vector<float> out, double rate, double attackSeconds, double peak)
    {
        rampIn (out, rate, attackSeconds);
        blockDc (out, rate);

        const auto fade = juce::jmin ((int) out.size() / 4, framesFor (0.08, rate));
        for (int i = 0; i < fade; ++i)
            out[out.size() - 1 - (size_t) i] *= static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade));

        scaleToPeak (out, peak);
        return { std::move (out), -1, -1, 0.0 };
    }

    /** A sustained note: attack ramp and DC blocking, then the envelope's decay divided out (the
        sampler multiplies it back), and the loop placed on a rising zero crossing. */
    Tone finishSustained (std::vector<float> out, const Sustain& plan, double attackSeconds, double peak)
    {
        rampIn (out, plan.rate, attackSeconds);
        blockDc (out, plan.rate);

        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<float> (out[i] / plan.envelopeAt (juce::jmin ((int) i, plan.freezeFrame)));

        auto loopStart = plan.searchFrom;
        const auto searchTo = plan.searchFrom + plan.loopFrames / plan.periods + 1;
        for (int i = plan.searchFrom; i <= searchTo; ++i)
        {
            if (out[(size_t) i - 1] < 0.0f && out[(size_t) i] >= 0.0f)
            {
                loopStart = i;
                break;
            }
        }

        const auto loopEnd = loopStart + plan.loopFrames - 1;
        out.resize ((size_t) loopEnd + 1);
        scaleToPeak (out, peak);
        return { std::move (out), loopStart, loopEnd, plan.ringSeconds };
    }

    juce::uint32 seedFor (const ToneRequest& request, juce::uint32 salt)
    {
        return static_cast<juce::uint32> (request.note * 131 + request.layer * 7919) ^ salt;
    }
} // namespace

Tone electricGrand (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    const auto hard = request.hardness();
    const Sustain plan (request, ringSeconds (request.note, 14.0, 16.0, 2.5, 30.0), 0.8, 1.5);
    std::vector<float> out ((size_t) plan.numFrames, 0.0f);
    const auto hold = (size_t) plan.freezeFrame;

    const auto inharmonicity = 0.00012 * std::pow (2.0, (request.note - 48) / 18.0);
    const auto tilt = 1.6 - 0.7 * hard; // harder strikes keep more of the upper partials
    const auto strikePosition = 1.0 / 7.5;
    constexpr double kUnisonSpread = 0.00069; // the second string sits 1.2 cents away

    for (int k = 1; k <= 24; ++k)
    {
        const auto hz = k * f0 * std::sqrt (1.0 + inharmonicity * k * k);
        const auto comb = std::abs (std::sin (juce::MathConstants<double>::pi * k * strikePosition)) + 0.05;
        const auto amplitude = comb / std::pow (k, tilt);
        const auto t60 = plan.ringSeconds / (1.0 + 0.5 * (k - 1));

        // A second, quieter string slightly apart beats slowly, as a grand's unison does; the
        // beating of the quiet upper partials is not heard, so they get one string. Its distance
        // is at least one grid line, so the lowest partials beat a little faster than they would.
        if (k <= 10)
        {
            const auto main = plan.onGrid (hz);
            const auto lines = juce::jmax (1.0, std::round (hz * kUnisonSpread / plan.binHz));
            const auto second = main + (k % 2 == 1 ? lines : -lines) * plan.binHz;
            addPartial (out, rate, main, 0.8 * amplitude, t60, 0.3 * k, hold);
            addPartial (out, rate, second, 0.2 * amplitude, t60, 0.3 * k, hold);
        }
        else
        {
            addPartial (out, rate, plan.onGrid (hz), amplitude, t60, 0.3 * k, hold);
        }
    }

    addNoiseBurst (out, rate, seedFor (request, 0xc0ffee), 1500.0 + 2500.0 * hard, 0.04 + 0.12 * hard, 0.006);
    return finishSustained (std::move (out), plan, 0.0025 - 0.0015 * hard, 0.42 + 0.45 * hard);
}

Tone electricGrandRelease (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    std::vector<float> out ((size_t) framesFor (0.3, rate), 0.0f);
    addDecayingPartial (out, rate, f0, 0.5, 0.09);
    addDecayingPartial (out, rate, 2.0 * f0, 0.25, 0.06);
    addNoiseBurst (out, rate, seedFor (request, 0xda4e), 350.0, 0.6, 0.02);
    return finishOneShot (std::move (out), rate, 0.003, 0.3);
}

Tone reedPiano (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    const auto hard = request.hardness();
    const Sustain plan (request, ringSeconds (request.note, 8.0, 14.0, 1.5, 20.0), 1.0, 0.4);
    std::vector<float> reed ((size_t) plan.numFrames, 0.0f);
    const auto hold = (size_t) plan.freezeFrame;

    addPartial (reed, rate, plan.onGrid (f0), 1.0, plan.ringSeconds, 0.0, hold);
    addPartial (reed, rate, plan.onGrid (2.0 * f0), 0.06, plan.ringSeconds * 0.5, 0.0, hold);

    // The pickup: asymmetric saturation of the reed's swing. Less drive up high, where the
    // harmonics it makes would fold back. The saturation acts on the reed's true swing, so the
    // bark fades over the attack; the loop keeps the colour it has by then.
    const auto drive = (0.9 + 2.6 * hard) * juce::jlimit (0.35, 1.0, 700.0 / f0);
    const auto bias = 0.35;
    const auto offset = std::tanh (bias);
    std::vector<float> out (reed.size());
    for (size_t i = 0; i < reed.size(); ++i)
        out[i] = static_cast<float> (std::tanh (drive * reed[i] + bias) - offset);

    addNoiseBurst (out, rate, seedFor (request, 0x7ee0), 3000.0, 0.05 + 0.1 * hard, 0.003);
    return finishSustained (std::move (out), plan, 0.0015, 0.4 + 0.45 * hard);
}

Tone reedPianoRelease (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    std::vector<float> out ((size_t) framesFor (0.2, rate), 0.0f);
    addDecayingPartial (out, rate, request.frequencyHz(), 0.4, 0.05);
    addNoiseBurst (out, rate, seedFor (request, 0xfe17), 250.0, 0.8, 0.015);
    return finishOneShot (std::move (out), rate, 0.002, 0.22);
}

Tone pluckedReed (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    const auto f0 = request.frequencyHz();
    const auto hard = request.hardness();
    const Sustain plan (request, ringSeconds (request.note, 6.0, 14.0, 1.2, 14.0), 0.6, 0.4);
    std::vector<float> out ((size_t) plan.numFrames, 0.0f);
    const auto hold = (size_t) plan.freezeFrame;
    const auto t60 = plan.ringSeconds;

    addPartial (out, rate, plan.onGrid (f0), 1.0, t60, 0.0, hold);
    addPartial (out, rate, plan.onGrid (2.0 * f0), 0.12 + 0.08 * hard, t60 * 0.45, 0.0, hold);
    addPartial (out, rate, plan.onGrid (3.0 * f0), 0.03 + 0.04 * hard, t60 * 0.3, 0.0, hold);
    addPartial (out, rate, plan.onGrid (4.2 * f0), 0.12 + 0.25 * hard, 0.25, 0.0, hold); // the bell from the pluck
    addPartial (out, rate, plan.onGrid (6.8 * f0), 0.04 + 0.08 * hard, 0.12, 0.0, hold);
    return finishSustained (std::move (out), plan, 0.004 - 0.002 * hard, 0.38 + 0.42 * hard);
}

Tone pluckedReedRelease (const ToneRequest& request)
{
    const auto rate = request.sampleRate;
    std::vector<float> out ((size_t) framesFor (0.08, rate), 0.0f);
    addNoiseBurst (out, rate, seedFor (request, 0x9ad), 5000.0, 0.5, 0.004);
    addDecayingPartial (out, rate, request.frequencyHz(), 0.2, 0.02);
    return finishOneShot (std::move (out), rate, 0.0005, 0.12);
}
} // namespace packgen::ToneModels
