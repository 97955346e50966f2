#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace packgen
{
/** A small deterministic noise source (xorshift), so that every build writes the same files. */
class Noise
{
public:
    explicit Noise (juce::uint32 seed)
        : state (seed * 2654435761u + 1u)
    {
    }

    /** -1 .. 1 */
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state) / 2147483648.0f - 1.0f;
    }

private:
    juce::uint32 state;
};

/** One note to synthesise: the key, the velocity layer (0 soft .. n-1 hard) and the rate. */
struct ToneRequest
{
    int note = 60;
    int layer = 0;
    int numLayers = 2;
    double sampleRate = 44100.0;

    double frequencyHz() const { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
    double hardness() const { return numLayers > 1 ? static_cast<double> (layer) / (numLayers - 1) : 1.0; }
};

/** A synthesised sample. A sustained note ends in a loop over whole periods of its pitch, from a
    rising zero crossing to the frame before the next one a loop later, so the wrap is seamless;
    from the loop on the frames hold their level and the sampler's amplitude envelope carries the
    decay: it must fall by 60 dB over decaySeconds from the note's start, as the frames were
    divided by that fall. A sample without a loop fades out by itself. */
struct Tone
{
    std::vector<float> frames;
    int loopStart = -1, loopEnd = -1; ///< inclusive frames; -1 = no loop
    double decaySeconds = 0.0;        ///< the envelope's -60 dB time; 0 without a loop

    bool isLooped() const { return loopStart >= 0; }
};

/** How each built-in pack sounds: the attack samples of a key and layer, and the key-up sound. */
namespace ToneModels
{
    /** Electric grand: two slightly detuned struck strings per note with stretched, individually
        decaying partials, a hammer knock, and a felt damper on key-up. Rings longest of the three. */
    Tone electricGrand (const ToneRequest& request);
    Tone electricGrandRelease (const ToneRequest& request);

    /** Reed electric piano: a struck reed read by an electrostatic pickup whose asymmetric
        saturation barks when the reed swings wide (hard strikes), softening as the note decays. */
    Tone reedPiano (const ToneRequest& request);
    Tone reedPianoRelease (const ToneRequest& request);

    /** Plucked-reed piano: a nearly pure reed tone with a soft, fast-fading bell partial from the
        pad's pluck, and the pad's click on key-up. */
    Tone pluckedReed (const ToneRequest& request);
    Tone pluckedReedRelease (const ToneRequest& request);

} // namespace ToneModels
} // namespace packgen
