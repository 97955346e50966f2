#pragma once

#include "look/WidgetPaint.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <algorithm>
#include <cstdlib>

/** A keyboard laid out as its widget lays it out (a range, whole white keys of one width,
    no scroll buttons), rendered inside a widget paint scope. Its own timers are stopped so a
    test decides when anything happens. */
struct KeyboardPaintFixture
{
    static inline const AccentPaint kAccent { 0xFF3FB5FF, {} };

    KeyboardPaintFixture (const KeyboardStyle& look, int lowest, int highest, float keyWidth, int height)
    {
        keys.tick.stopTimer();
        keys.externallyDriven = true;
        keys.setStyle (look);
        keys.setAvailableRange (lowest, highest);
        keys.setScrollButtonsVisible (false);
        keys.setOctaveForMiddleC (4);
        int whites = 0;
        for (int n = lowest; n <= highest; ++n)
            whites += HarmoKeyboardComponent::isBlackKey (n) ? 0 : 1;
        keys.setSize (juce::roundToInt ((float) whites * keyWidth), height);
        keys.setKeyWidth (keyWidth);
    }

    /** The whole component painted, on a transparent image. */
    juce::Image render (bool glow, float glowAmount = 1.0f, float scale = 1.0f)
    {
        WidgetPaint::Scope scope (glow, glowAmount, kAccent);
        return keys.createComponentSnapshot (keys.getLocalBounds(), false, scale);
    }

    /** One layer painted alone on a transparent image. */
    template <typename Painter>
    juce::Image renderLayer (bool glow, Painter&& painter)
    {
        juce::Image image (juce::Image::ARGB, keys.getWidth(), keys.getHeight(), true);
        WidgetPaint::Scope scope (glow, 1.0f, kAccent);
        juce::Graphics g (image);
        painter (g);
        return image;
    }

    static KeyboardStyle style (int index) { return KeyboardStyles::all()[(size_t) index]; }

    /** The largest difference of any channel of any pixel of two images of one size. */
    static int worstDifference (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }
        return worst;
    }

    juce::MidiKeyboardState state;
    HarmoKeyboardComponent keys { state, juce::KeyboardComponentBase::horizontalKeyboard };
};
