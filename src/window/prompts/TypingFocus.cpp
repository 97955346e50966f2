/*
 * Tells JUCE's own record of focus from the system's, as the two can disagree.
 */
#include "window/prompts/TypingFocus.h"

namespace TypingFocus
{
bool isOutside (const juce::Component& card)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // isParentOf does not count the card itself, hence the separate comparison.
    return focused == nullptr || (focused != &card && ! card.isParentOf (focused));
}

void claimWindow (juce::Component& card)
{
    if (auto* peer = card.getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();
}
} // namespace TypingFocus
