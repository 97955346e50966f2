/*
 * Shows a blinking caret whose timer ends itself. Placing the caret starts the blinking, and each
 * tick asks canShow() again; the first tick that gets a no hides the caret and stops the timer
 * until the next placement.
 */
#include "look/FocusCaret.h"

FocusCaret::FocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner)
    , owner (keyFocusOwner)
{
    blink.callback = [this]
    { onBlink(); };
}

FocusCaret::~FocusCaret()
{
    blink.stopTimer();
}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // Placed anew, the caret shows at once and the blinking restarts from there.
    setBounds (characterArea.withWidth (2));
    const auto show = canShow();
    setVisible (show);
    if (show)
        blink.startTimer (kBlinkMs);
    else
        blink.stopTimer();
}

bool FocusCaret::canShow() const
{
    // Without an owner there is no focus to follow, so the caret may show.
    return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusCaret::onBlink()
{
    if (! canShow())
    {
        blink.stopTimer();
        setVisible (false);
        return;
    }
    setVisible (! isVisible());
}
