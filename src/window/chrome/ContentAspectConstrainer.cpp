#include "window/chrome/ContentAspectConstrainer.h"

void ContentAspectConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right)
{
    // The framework's rule applies to the content; the title bar and frame ride along, unless
    // they are implausibly large for the proposed size.
    const int topAmount = topBorder > 0 && topBorder < bounds.getHeight() / 3 ? topBorder : 0;
    const int sideAmount = sideBorder > 0 && sideBorder < bounds.getWidth() / 3 ? sideBorder : 0;

    // The content sits below the title bar and left of the side frame, so the edge the framework
    // keeps still while one is dragged stays put for the whole window too.
    auto contentOf = [topAmount, sideAmount] (juce::Rectangle<int> r)
    { return juce::Rectangle<int> (r.getX(), r.getY() + topAmount, juce::jmax (1, r.getWidth() - sideAmount), juce::jmax (1, r.getHeight() - topAmount)); };
    auto content = contentOf (bounds);

    setFixedAspectRatio (juce::jmax (0.0, ratio));
    juce::ComponentBoundsConstrainer::checkBounds (content, contentOf (previous), limits, top, left, bottom, right);

    bounds = { content.getX(), content.getY() - topAmount, content.getWidth() + sideAmount, content.getHeight() + topAmount };
}
