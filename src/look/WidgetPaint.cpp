#include "look/WidgetPaint.h"

#include "look/HarmoTheme.h"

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
    };

    State& state()
    {
        static State s;
        return s;
    }
} // namespace

void begin (bool glowOn, float glowAmount, const AccentPaint& accent)
{
    auto& s = state();
    s.glowOn = glowOn;
    s.glowAmount = glowAmount;
    if (&accent != &s.accent)
        s.accent = accent;
    s.active = true;
}

void end()
{
    state().active = false;
}

bool glowOn()
{
    const auto& s = state();
    return s.active ? s.glowOn : HarmoTheme::glowEnabled;
}

float glowAmount()
{
    const auto& s = state();
    return s.active ? s.glowAmount : HarmoTheme::glowAmount;
}

const AccentPaint& accent()
{
    const auto& s = state();
    return s.active ? s.accent : HarmoTheme::accentPaint();
}

Scope::Scope (bool glowOn, float amount, const AccentPaint& paint)
    : savedActive (state().active)
    , savedGlowOn (state().glowOn)
    , savedGlowAmount (state().glowAmount)
    , savedAccent (state().accent)
{
    begin (glowOn, amount, paint);
}

Scope::~Scope()
{
    auto& s = state();
    s.active = savedActive;
    s.glowOn = savedGlowOn;
    s.glowAmount = savedGlowAmount;
    s.accent = std::move (savedAccent);
}
} // namespace WidgetPaint
