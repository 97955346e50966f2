#pragma once

#include "look/fx/CircleStamps.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/SpriteRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Particles and live hit lines: the effects overlay of the widget canvas and the request
    records the widgets fill for it. [[ message_thread ]] */
namespace Fx
{
/** Particle styles are numbered 0..9: 0 Sparks, 1 Streaks, 2 Embers, 3 Fireworks, 4 Plume,
    5 Sparkler, 6 Stardust, 7 Beam, 8 Ripple, 9 Fizz. */
inline constexpr int kParticleStyles = 10;

/** One burst of particles or, with a rate, a continuous emitter; filled by the widgets' effect
    hooks in widget pixels. A plain 100-byte record. */
struct BurstSpec
{
    float x = 0.0f, y = 0.0f;         // origin
    std::uint32_t argb = 0xFFFFFFFF;  // colour
    float size = 1.0f;                // emitter size: the key width, a disc radius or a share of a cell
    float direction = -1.5707964f;    // radians; -pi/2 points up
    float spread = 0.35f;             // radians around the direction
    std::int32_t count = 0;           // particles
    float speed = 1.0f;               // speed factor
    float sizeFactor = 1.0f;          // particle size factor
    float lifeFactor = 1.0f;          // particle life factor
    float brightness = 1.0f;          // alpha and whitening factor
    float emissionWidth = 0.0f;       // width of the origin line, pixels; 0 = a point
    std::uint8_t shape = 0;           // 0 by style, else a particle shape + 1 (1 dot, 2 ring, 4 star)
    std::uint8_t streak = 0;          // 1: stretched along the velocity
    std::uint8_t ember = 0;           // 1: drawn as an ember
    float scale = 1.0f;               // overall scale of sizes and speeds
    float flash = 0.0f;               // a flash's second value: its ring growth
    std::int32_t children = 0;        // sparks each particle emits when it dies
    float rate = 0.0f;                // particles per second for an emitter; 0 = one-shot burst
    float gravity = 0.0f;             // pixels per second squared, added to the style's
    float turbulence = 0.0f;          // added to the style's
    std::uint8_t line = 0;            // 1: emit along the line vector from the origin
    float lineX = 0.0f, lineY = 0.0f; // the line vector, widget pixels
    float wobble = 0.0f;              // sideways sway amplitude
    float drag = 0.0f;                // added to the style's damping rate
    std::uint8_t designed = 0;        // a designed strike (styles 5 to 9)
};

/** A widget's live hit line, in widget pixels. */
struct HitLineSpec
{
    struct Note
    {
        float x = 0.0f;     // the key's centre on the line
        float width = 0.0f; // the key's width
        std::uint32_t argb = 0xFFFFFFFF;
        std::int64_t id = 0; // the MIDI note number, or the producer's own id
    };

    float x = 0.0f, y = 0.0f, width = 0.0f; // the line runs from x for width pixels; y is its baseline
    float scale = 1.0f;                     // the keyboard sets 1
    float keyWidth = 0.0f;                  // the producing widget's key width: the flame scale
    std::uint32_t argb = 0xFFFFFFFF;        // the theme accent
    std::vector<Note> notes;
};

/** The effects overlay: a transparent, click-through component the size of the canvas that holds
    short-lived particles and live hit lines, steps them once per frame and repaints only what
    they touched.

    Its clock, random source and repaint sink are members the owner (or a test) may replace; its
    size is the component's. [[ message_thread ]]
*/
class ParticleLayer final : public juce::Component
{
public:
    static constexpr int kCpuLimit = 700;
    static constexpr int kGpuLimit = 16000;
    static constexpr int kTile = 64;

    struct Particle
    {
        float x = 0.0f, y = 0.0f;
        float vx = 0.0f, vy = 0.0f; // pixels per second, y down; for motion 1 the whole travel
        float age = 0.0f, life = 1.0f;
        float size = 1.0f;
        float drag = 0.0f;
        float gravity = 0.0f;
        std::uint32_t argb = 0xFFFFFFFF;
        std::uint8_t shape = 0; // 1 ring, 3 star, else a dot
        std::uint8_t streak = 0;
        float ringGrowth = 1.0f;
        float wobble = 0.0f;
        float phase = 0.0f;
        std::int32_t children = 0;
        float turbulence = 0.0f;
        float turbulenceScale = 20.0f;
        std::uint8_t ember = 0;
        std::uint8_t motion = 0; // 0 free flight, 1 eased travel from the origin, 2 fixed
        float opacity = 1.0f;
        float originX = 0.0f, originY = 0.0f;
        float angle = 0.0f;
        float length = 0.0f;
    };

    struct LiveLine
    {
        struct Note
        {
            float x = 0.0f, width = 0.0f, strength = 1.0f;
            std::uint32_t argb = 0xFFFFFFFF;
            std::uint8_t on = 1;
        };

        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        std::uint32_t argb = 0xFFFFFFFF;
        std::vector<Note> notes;
        std::vector<float> energy, red, green, blue, scratch;
        std::uint8_t alive = 0;
        const void* owner = nullptr; // the widget whose request feeds it
        /** The drawing: made on the first draw, the span lists refilled on every draw. */
        std::unique_ptr<GpuFx::MeterRenderer> renderer;
        std::vector<GpuFx::Span> pictureSpans, emitterSpans;

        /** cols + 1 cells, one every 2 px. */
        int cellCount() const;
        /** The rectangle it paints, clipped to a layer of this size. */
        juce::Rectangle<int> area (int layerWidth, int layerHeight) const;
    };

    ParticleLayer();
    ~ParticleLayer() override;

    /** The per-frame advance: time, live lines, particles, child sparks, repaint. */
    void step();

    /** The area live particles can paint, in layer pixels; empty when there are none. */
    juce::Rectangle<int> liveBounds() const;

    int particleCount() const { return (int) particles.size(); }

    /** The particle limit now: 16000 while GPU effects are active, else 700. */
    int limit() const;

    /** Adds one particle unless the layer is at its limit; false when it was dropped. */
    bool addParticle (const Particle& particle);

    /** Turns a burst request into particles, within the limit. A request with a rate is an
        emitter: it emits rate x the last step's length particles on average. `offset` moves
        widget pixels into the layer. Returns the particles added. */
    int addBurst (const BurstSpec& burst, juce::Point<float> offset);

    /** Drops every particle, children waiting to spawn included, and repaints the area they
        were drawn in, so none is left on screen. The live hit lines follow their widgets. */
    void clearParticles();

    /** A stress burst: 20 plain sparks at a random point of the area. */
    int addStressBurst (juce::Rectangle<int> area);

    /** The style new bursts take, clamped to 0 .. kParticleStyles - 1; the owner sets it from the
        look it follows. */
    void setParticleStyle (int style);
    int getParticleStyle() const { return particleStyle; }

    /** The user's switch for effects on the device, from the look the owner follows; the device
        is used only while it is on and the switchboard is active. */
    void setDeviceEffects (bool wanted) { deviceWanted = wanted; }
    bool getDeviceEffects() const { return deviceWanted; }

    /** Begins a frame's effect feeding: every live line is marked not alive. */
    void beginFeeding();

    /** Creates or updates the live line of `owner` from its request and marks it alive. */
    void feedHitLine (const void* owner, const HitLineSpec& hitLine, juce::Point<float> offset);

    /** The step length of a line stepping: diffusion passes and their rate for a flame height. */
    static std::pair<int, float> diffusionSteps (float height, float dt);

    /** One step of one alive line (deposit, spread, fade). */
    static void stepLine (LiveLine& line, float dt);

    /** The turbulence field at a position for a particle's scale and phase at a layer time. */
    static juce::Point<float> turbulenceField (float x, float y, float scale, float phase, float time);

    /** The colour of a child spark: lightened by 3/13 towards white, alpha kept. */
    static std::uint32_t sparkColour (std::uint32_t argb);

    /** The particle's reach from its centre (used by the tiles and liveBounds). */
    static float extent (const Particle& p);

    /** The sprite that draws a particle on the device path, at a pixel scale, its centre still
        in layer pixels. `wideGlow` is set when the particle's look asks for the wide glow. */
    static GpuFx::Sprite spriteFor (const Particle& p, float scale, bool& wideGlow);

    /** The noise hash of the live-line flames: a lattice point's value in 0..1. */
    static float latticeValue (std::int32_t spaceIndex, std::uint32_t timeSeed);

    /** One channel of the flames' value noise at a layer time: its two lattice time seeds and
        the smoothstep weight between them. */
    struct FlameNoise
    {
        FlameNoise (float rate, float time);
        /** The channel at space coordinate q, bilinear over the four lattice points around it. */
        float at (float q) const;

        std::uint32_t seed0 = 0, seed1 = 0;
        float weight = 0.0f;
    };

    /** Fills a line's span lists for its area at a pixel scale, with the flames' noise at a
        layer time: three one-pixel columns per physical pixel column. */
    static void lineSpans (LiveLine& line, juce::Rectangle<int> area, float scale, float time);

    void paint (juce::Graphics&) override;
    bool hitTest (int, int) override { return false; }

    //==============================================================================
    /** High-resolution milliseconds; tests install their own clock. */
    std::function<double()> clockMs = []
    { return juce::Time::getMillisecondCounterHiRes(); };
    /** Where repaints go; by default the component's own repaint. */
    std::function<void (juce::Rectangle<int>)> repaintArea;
    /** Whether GPU effects are active; by default the switchboard's answer. */
    std::function<bool()> gpuActive;
    /** The switchboard the device drawing renders through and reports failures to. */
    GpuFx::Switchboard* gpu;

    std::vector<Particle> pending;
    std::vector<std::uint8_t> tileUnion;
    std::vector<Particle> particles;
    std::vector<std::uint8_t> tiles;
    std::vector<std::uint8_t> lastTiles;
    double lastMs = 0.0;
    float time = 0.0f;
    float lastDt = 1.0f / 60.0f;
    juce::Random random;
    std::vector<LiveLine> lines;
    juce::Rectangle<int> lastLineArea;
    /** The CPU drawing's circle masks and the image they are blended into, transparent between
        paints; per tile of it, whether this paint stamped there. */
    CircleStamps stamps;
    juce::Image canvas;
    std::vector<std::uint8_t> stampTiles;
    static constexpr int kStampTile = 16; // device pixels: a circle's mask touches few, so little of what is drawn is empty
    static constexpr int kStampSlack = 5; // device pixels a circle's mask may reach past its radius (4), and one spare
    /** The device drawing: made on its first use, and the sprite list it refills every paint. */
    std::unique_ptr<GpuFx::SpriteRenderer> spriteRenderer;
    std::vector<GpuFx::Sprite> sprites;

private:
    void stepLines (float dt);
    void stepParticles (float dt);
    void spawnChildren();
    void repaintTiles (bool hadParticles);
    void requestRepaint (juce::Rectangle<int> area);
    void paintLines (juce::Graphics& g);
    bool paintParticlesGpu (juce::Graphics& g);
    void paintParticlesCpu (juce::Graphics& g);

    int particleStyle = 0;
    bool deviceWanted = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParticleLayer)
};
} // namespace Fx
