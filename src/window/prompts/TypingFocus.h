#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeping the keyboard on a card that opened over the window: a closing pop-up menu hands the
    focus back to its button after the card opened, and leaves the system's keyboard focus
    nowhere while the window may still believe it holds it. [[ message_thread ]]
*/
namespace TypingFocus
{
/** Whether the keyboard focus is nowhere or outside the card. */
bool isOutside (const juce::Component& card);

/** Asks the system for the keyboard focus of the card's window when it does not hold it. */
void claimWindow (juce::Component& card);
} // namespace TypingFocus
