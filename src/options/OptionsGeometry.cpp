/*
 * Fits the frame parts to the card: the bar takes its height first and the footer what remains, so
 * a full-size card 40 px high has a 40 px footer.
 */
#include "options/OptionsGeometry.h"

OptionsGeometry OptionsGeometry::of (juce::Rectangle<int> panelBounds, bool fullSize)
{
    OptionsGeometry g;
    g.card = fullSize ? panelBounds
                      : juce::Rectangle<int> ((panelBounds.getWidth() - kCardWidth) / 2, (panelBounds.getHeight() - kCardHeight) / 2, kCardWidth, kCardHeight);
    g.bar = fullSize ? 0 : juce::jmin (g.card.getHeight(), kBarHeight);
    g.footerHeight = juce::jmax (0, juce::jmin (g.card.getHeight() - g.bar, kFooterHeight));
    g.navWidth = juce::jmin (g.card.getWidth(), kNavWidth);
    return g;
}
