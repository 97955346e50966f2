#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/WidgetPaint.h"
#include "music/ChordDictionary.h"
#include "music/MusicState.h"
#include "music/NoteNames.h"
#include "support/LookContextParent.h"
#include "support/NoMidiHub.h"
#include "support/RepaintCounter.h"
#include "support/SilentTap.h"
#include "support/TestMouse.h"
#include "widgets/BuiltInWidgetTypes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A context for widgets that take nothing from the engine: no keys, sustain or levels. */
inline const WidgetContext& noWidgetContext()
{
    static juce::MidiKeyboardState keys;
    static const WidgetContext context { keys, {}, {}, {}, noMidiHub(), silentTap() };
    return context;
}

/** The harmony widget of `type` as the application makes it: the circle of fifths, note pills,
    chromatic strip or key badge; null for any other type. */
inline std::unique_ptr<VizWidget> makeHarmonyWidget (const juce::String& type)
{
    if (type != "circleOfFifths" && type != "notePills" && type != "chromaticStrip" && type != "keyBadge")
        return nullptr;
    return builtInWidgetTypes().make (type, noWidgetContext());
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods, juce::Point<float> downPosition)
{
    return mouseEventOn (component, position, mods, downPosition);
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return mouseAt (component, position, mods, position);
}

/** Paints a component into an image of its size, as the screen would. */
inline juce::Image paintedImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** Runs the message loop for a while: posted calls, call-out box dismissals, repaints. */
inline void pumpMessages (int milliseconds = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

namespace HarmonyTest
{
using ::RepaintCounter;

/** The state of these notes sounding, as the per-frame feed builds it. */
inline MusicState state (const std::vector<int>& notes)
{
    return makeMusicState (notes, notes, 0, {});
}

/** Paints what follows as a widget with this accent and glow switch paints inside its canvas
    frame, for painters called directly; `setGlow` and `setAccent` change them on the way. */
class WidgetPaintAs
{
public:
    explicit WidgetPaintAs (const AccentPaint& paint = {}, bool glowOn = true)
        : accentPaint (paint)
        , glow (glowOn)
    {
        install();
    }
    ~WidgetPaintAs() { WidgetPaint::end(); }

    void setGlow (bool on)
    {
        glow = on;
        install();
    }
    void setAccent (const AccentPaint& paint)
    {
        accentPaint = paint;
        install();
    }
    const AccentPaint& accent() const { return accentPaint; }

private:
    void install() { WidgetPaint::begin (glow, 1.0f, accentPaint); }

    AccentPaint accentPaint;
    bool glow;

    JUCE_DECLARE_NON_COPYABLE (WidgetPaintAs)
};

/** True when two colours differ by at most tol in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tol = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
           && std::abs (a.getBlue() - b.getBlue()) <= tol && std::abs (a.getAlpha() - b.getAlpha()) <= tol;
}

/** The solid accent of one colour. */
inline AccentPaint solid (juce::uint32 argb)
{
    AccentPaint p;
    p.colour = argb;
    return p;
}

/** A gradient accent from red to blue. */
inline AccentPaint redToBlue()
{
    return AccentPaint::fromString ("0.0000:FFFF0000,1.0000:FF0000FF", {});
}
} // namespace HarmonyTest
