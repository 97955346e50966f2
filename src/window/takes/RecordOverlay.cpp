/*
 * Shows a toast and a badge over an anchor area, either inside the window or, in desktop mode, as
 * a desktop window of its own. setAnchor() stores the area; a message goes through wake(), which
 * places and shows the overlay and starts its timer. The timer hides the overlay again once both
 * children are hidden. Mouse clicks pass through, while file drags over the desktop window are
 * handed to the nearest drop target at or above the anchor.
 */
#include "window/takes/RecordOverlay.h"

#include "look/LookContext.h"
#include "window/chrome/DesktopOverlay.h"

RecordOverlay::RecordOverlay (bool isDesktop)
    : desktopMode (isDesktop)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
    addChildComponent (toast);
    addChildComponent (badge);
    if (desktopMode)
    {
        setAlwaysOnTop (true);
        addToDesktop (kDesktopFlags);
    }
}

RecordOverlay::~RecordOverlay()
{
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&toast, false);
    if (desktopMode)
        removeFromDesktop();
}

void RecordOverlay::setAnchor (juce::Component* newAnchor, juce::Rectangle<int> area, int newTopInset)
{
    anchor = newAnchor;
    anchorArea = area;
    if (newTopInset != topInset)
    {
        // The inset moves the toast inside the overlay, and setBounds() with an unchanged size
        // would not call resized().
        topInset = newTopInset;
        resized();
    }
    place();
}

void RecordOverlay::place()
{
    if (! desktopMode)
    {
        setBounds (anchorArea);
        return;
    }
    // Without an anchor, or with an empty area, the window keeps its last bounds.
    if (anchor == nullptr || anchorArea.getWidth() <= 0 || anchorArea.getHeight() <= 0)
        return;
    const auto onScreen = DesktopOverlay::areaOnScreen (*anchor, anchorArea);
    if (onScreen != getBounds())
        setBounds (onScreen);
}

void RecordOverlay::showWithoutFocus()
{
    setVisible (true);
    toFront (false);
}

void RecordOverlay::wake()
{
    // Placing comes before showing, so the overlay appears at the current anchor area rather than
    // its last spot.
    place();
    if (! isVisible() && (! desktopMode || DesktopOverlay::windowsAllowed()))
        showWithoutFocus();
    if (! isTimerRunning())
        startTimer (kTickMs);
}

void RecordOverlay::showToast (const juce::String& text, int milliseconds)
{
    showMessage (text, milliseconds, false);
}

void RecordOverlay::showWarning (const juce::String& text, int milliseconds)
{
    showMessage (text, milliseconds, true);
}

void RecordOverlay::showMessage (const juce::String& text, int milliseconds, bool warning)
{
    wake();
    toast.message = text;
    toast.warning = warning;
    // An animation still running on the toast would go on changing the alpha set next; false keeps
    // the cancel from jumping to that animation's end position.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&toast, false);
    toast.setAlpha (1.0f);
    toast.setVisible (true);
    toast.toFront (false);
    // The toast's size depends on its text, so the layout runs again even when the overlay's own
    // bounds stayed the same.
    resized();
    toast.repaint();
    toast.startTimer (juce::jmax (1, milliseconds));
}

void RecordOverlay::resized()
{
    const int w = getWidth();
    const auto font = LookContext::of (*this).uiFont (13.0f, 500);
    int wanted = 58;
    if (toast.message.isNotEmpty())
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, toast.message, 0.0f, 0.0f);
        wanted += juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
    }
    // The floor of 144 keeps the limit at 120 or more. With w = 400 the limit is 376: text 200
    // wide wants 258, and the toast starts at x = 130.
    const int limit = juce::jmax (w, 144) - 24;
    const int toastWidth = juce::jmin (wanted, limit);
    // Text wider than the toast may be wraps onto more lines, so a long warning is read whole.
    int lines = 1;
    if (wanted > limit)
    {
        juce::GlyphArrangement wrapped;
        wrapped.addJustifiedText (font, toast.message, 0.0f, 0.0f, (float) (toastWidth - Toast::kTextInset), juce::Justification::left);
        // Measured height over font height gives the line count; lines past kMaxLines add no
        // height to the toast.
        lines = juce::jlimit (1, Toast::kMaxLines, juce::roundToInt (wrapped.getBoundingBox (0, -1, true).getHeight() / font.getHeight()));
    }
    toast.setBounds (w - toastWidth - 12, topInset + 12, toastWidth, 44 + (lines - 1) * Toast::kLineHeight);
    badge.setBounds (16, 12, 96, 18);
}

void RecordOverlay::timerCallback()
{
    if (desktopMode)
    {
        // The overlay is a separate window, so a hidden anchor does not hide it by itself. The
        // next wake() starts the timer again.
        if (anchor == nullptr || ! anchor->isShowing())
        {
            setVisible (false);
            stopTimer();
            return;
        }
        if (DesktopOverlay::followApplication (*this))
            place();
    }

    if (! toast.isVisible() && ! badge.isVisible())
    {
        setVisible (false);
        stopTimer();
    }
}

bool RecordOverlay::hitTest (int x, int y)
{
    // Mouse clicks never reach this window (its peer lets them through); the framework looks
    // for a drop target with this test, so a desktop overlay answers for its whole area.
    return desktopMode || juce::Component::hitTest (x, y);
}

juce::FileDragAndDropTarget* RecordOverlay::dropTarget() const
{
    if (! desktopMode)
        return nullptr;
    for (auto* c = anchor.get(); c != nullptr; c = c->getParentComponent())
        if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (c))
            return target;
    return nullptr;
}

juce::Point<int> RecordOverlay::inTarget (int x, int y) const
{
    // The overlay and the target sit in different windows, so the point goes through screen
    // coordinates.
    const auto onScreen = localPointToGlobal (juce::Point<int> (x, y));
    auto* target = dynamic_cast<juce::Component*> (dropTarget());
    return target != nullptr ? target->getLocalPoint (nullptr, onScreen) : onScreen;
}

bool RecordOverlay::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* target = dropTarget();
    return target != nullptr && target->isInterestedInFileDrag (files);
}

void RecordOverlay::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (auto* target = dropTarget())
    {
        const auto p = inTarget (x, y);
        target->fileDragEnter (files, p.x, p.y);
    }
}

void RecordOverlay::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (auto* target = dropTarget())
    {
        const auto p = inTarget (x, y);
        target->fileDragMove (files, p.x, p.y);
    }
}

void RecordOverlay::fileDragExit (const juce::StringArray& files)
{
    if (auto* target = dropTarget())
        target->fileDragExit (files);
}

void RecordOverlay::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The target is looked up anew for each drag event, as the anchor may have gone or changed
    // since the last one.
    if (auto* target = dropTarget())
    {
        const auto p = inTarget (x, y);
        target->filesDropped (files, p.x, p.y);
    }
}
