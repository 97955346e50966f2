/*
 * Keeps one shared set of paint values that `begin` fills and the getters read while its active
 * flag is set. With the flag down the getters answer from the look's defaults instead. `Scope`
 * copies the whole set, installs its own through `begin` and writes the copy back on destruction,
 * so scopes nest.
 */
#include "look/WidgetPaint.h"

#include "look/LookContext.h"

namespace WidgetPaint
{
namespace
{
    struct State
    {
        bool active = false;
        bool glowOn = true;
        float glowAmount = 1.0f;
        AccentPaint accent; // solid FFFF5B5B
        bool gpuEffects = true;
    };

    State& state()
    {
        static State s;
        return s;
    }

    // What painters see outside every widget: the look's defaults, never a user's setting.
    const LookContext::Values& defaults() { return LookContext::defaults().values(); }
} // namespace

void begin (bool glowOn, float glowAmount, const AccentPaint& accent, bool gpuEffects)
{
    auto& s = state();
    s.glowOn = glowOn;
    s.glowAmount = glowAmount;
    // A caller may pass back the reference that `accent` returned, which is this very object; it
    // needs no copy then.
    if (&accent != &s.accent)
        s.accent = accent;
    s.gpuEffects = gpuEffects;
    s.active = true;
}

void end()
{
    // Only the flag drops: the old values stay stored but unread until the next `begin`.
    state().active = false;
}

bool glowOn()
{
    const auto& s = state();
    return s.active ? s.glowOn : defaults().glowEnabled;
}

float glowAmount()
{
    const auto& s = state();
    return s.active ? s.glowAmount : defaults().glowAmount;
}

const AccentPaint& accent()
{
    return accent (LookContext::defaults().theme().accentPaint);
}

const AccentPaint& accent (const AccentPaint& outside)
{
    const auto& s = state();
    return s.active ? s.accent : outside;
}

bool gpuEffects()
{
    const auto& s = state();
    return s.active ? s.gpuEffects : defaults().gpuEffects;
}

// The members copy the state before the body's `begin` overwrites it.
Scope::Scope (bool glowOn, float amount, const AccentPaint& paint, bool gpu)
    : savedActive (state().active)
    , savedGlowOn (state().glowOn)
    , savedGlowAmount (state().glowAmount)
    , savedAccent (state().accent)
    , savedGpuEffects (state().gpuEffects)
{
    begin (glowOn, amount, paint, gpu);
}

Scope::~Scope()
{
    auto& s = state();
    s.active = savedActive;
    s.glowOn = savedGlowOn;
    s.glowAmount = savedGlowAmount;
    s.accent = std::move (savedAccent);
    s.gpuEffects = savedGpuEffects;
}
} // namespace WidgetPaint
