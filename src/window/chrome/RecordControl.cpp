/*
 * Draws a button with two click zones and measures the width it needs from its current text.
 * Painting, label and badge read the public state fields directly and nothing here watches them
 * for changes. The ideal width follows the label and badge, so a change of state can call for a
 * new layout by the owner as well as a repaint.
 */
#include "window/chrome/RecordControl.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"

namespace
{
juce::Font labelFont (const juce::Component& control)
{
    return LookContext::of (control).uiFont (14.5f, 500);
}

juce::Font badgeFont (const juce::Component& control)
{
    return LookContext::of (control).uiMonoFont (10.5f, 500);
}
} // namespace

RecordControl::RecordControl()
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

juce::String RecordControl::label() const
{
    return recording ? "Stop" : "Record";
}

juce::String RecordControl::badgeText() const
{
    if (recording)
    {
        // Negative times show as 00:00. 3725 seconds gives 62:05, as hours are not split off.
        const int s = juce::jmax (0, elapsedSeconds);
        return juce::String::formatted ("%02d:%02d", s / 60, s % 60);
    }
    if (recordFormat == RecordFormat::audio)
        return "AUDIO";
    if (recordFormat == RecordFormat::video)
        return "VIDEO";
    return "MIDI";
}

int RecordControl::getIdealWidth() const
{
    // The 85 covers the fixed parts used in paint(): the badge box starts 34 after the label's
    // width and is 14 wider than its text, the menu zone takes 26, and 11 stay free between them.
    return labelFont (*this).getStringWidth (label()) + badgeFont (*this).getStringWidth (badgeText()) + 85;
}

void RecordControl::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    // The dot, and the tint while recording, stay seen on the faceplate with a white accent.
    const auto danger = ReadableText::markOn (juce::Colour (theme.danger), juce::Colour (theme.faceplate));

    g.setColour (recording ? danger.withAlpha ((juce::uint8) 0x24) : juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (recording ? danger.withAlpha ((juce::uint8) 0xBF) : juce::Colour (theme.faceplateBorder));
    // The half-pixel inset keeps the one-pixel stroke inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);

    // A control narrower than the zone is all menu zone, and the divider then falls on its left
    // edge.
    const float z = juce::jmin (w, (float) kMenuZone);
    g.setColour (juce::Colour (theme.chromeDivider));
    g.fillRect (w - z, h / 2.0f - 8.0f, 1.0f, 16.0f);

    g.setColour (danger);
    g.fillEllipse (12.0f, h / 2.0f - 3.0f, 6.0f, 6.0f);

    const auto text = label();
    const int labelWidth = labelFont (*this).getStringWidth (text);
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (labelFont (*this));
    g.drawText (text, juce::Rectangle<float> (26.0f, 0.0f, (float) labelWidth + 4.0f, h), juce::Justification::centredLeft, false);

    const auto badge = badgeText();
    const juce::Rectangle<float> badgeBox ((float) labelWidth + 34.0f, h / 2.0f - 9.0f, (float) badgeFont (*this).getStringWidth (badge) + 14.0f, 18.0f);
    const auto seg = juce::Colour (theme.segActive);
    g.setColour (recording ? seg.withAlpha ((juce::uint8) 0x8C) : seg.withAlpha ((juce::uint8) 0xFF));
    g.fillRoundedRectangle (badgeBox, 3.0f);
    g.setColour (juce::Colour (recording ? theme.textSecondary : theme.textFaint));
    g.setFont (badgeFont (*this));
    g.drawText (badge, badgeBox, juce::Justification::centred, false);

    const float c = w - z + z / 2.0f;
    juce::Path chevron;
    chevron.addTriangle (c - 4.0f, h / 2.0f - 2.0f, c + 4.0f, h / 2.0f - 2.0f, c, h / 2.0f + 3.0f);
    g.setColour (juce::Colour (theme.textFaint));
    g.fillPath (chevron);
}

void RecordControl::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // JUCE sends the release to the component that was pressed, even when the pointer has left it,
    // so the position is checked. A drag does not count as a click.
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight() || e.mouseWasDraggedSinceMouseDown())
        return;

    // At a width of 200, x from 174 on opens the menu.
    if (p.x < getWidth() - kMenuZone)
    {
        if (onRecord)
            onRecord();
    }
    else if (onMenu)
    {
        onMenu();
    }
}
