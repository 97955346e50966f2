#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Helpers for driving and rendering look components in tests. */
namespace LookTestSupport
{
/** A mouse event on a component at a position relative to it, as if the press started at
    pressAt (the position itself when not given). */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, std::optional<juce::Point<float>> pressAt = std::nullopt, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pressAt.value_or (pos), now, clicks, pressAt.has_value());
}

/** The component painted on its own, with a transparent background. */
inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** True when two colours differ by at most tol in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tol = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
           && std::abs (a.getBlue() - b.getBlue()) <= tol && std::abs (a.getAlpha() - b.getAlpha()) <= tol;
}
} // namespace LookTestSupport
