// The canvas's frame menu and pop-out windows: a popped-out frame keeps its place in the layout
// and shows a placeholder while its widget lives in a window of its own.

#include "canvas/WidgetCanvas.h"

namespace
{
// Keeps the order of `frames`, so an index that FrameMenu hands back can be used on `frames`
// directly.
std::vector<FrameMenu::FrameView> viewsOf (const juce::OwnedArray<WidgetFrame>& frames)
{
    std::vector<FrameMenu::FrameView> views;
    for (auto* f : frames)
        views.push_back ({ f->getBounds(), f->title });
    return views;
}
} // namespace

// A null frame is passed on as index -1 and counts as not popped out.
FrameMenu::Model WidgetCanvas::frameMenu (WidgetFrame* frame, juce::Point<int> point) const
{
    return FrameMenu::build (viewsOf (frames), frames.indexOf (frame), frame != nullptr && frame->poppedOut, point);
}

// The menu is asynchronous: this returns at once, and the choice reaches frameMenuChosen() later
// with the frame and point the menu was opened for.
void WidgetCanvas::showFrameMenu (WidgetFrame* frame, juce::Point<int> point)
{
    if (frame == nullptr)
        return;

    // The frame pointer is only used once the canvas has confirmed it still holds it.
    FrameMenu::toPopupMenu (frameMenu (frame, point))
        .showMenuAsync ({}, [canvas = juce::Component::SafePointer<WidgetCanvas> (this), frame, point] (int result)
                        {
                            if (canvas != nullptr)
                                canvas->frameMenuChosen (frame, point, result); });
}

void WidgetCanvas::frameMenuChosen (WidgetFrame* frame, juce::Point<int> point, int result)
{
    // JUCE reports 0 when the menu is dismissed. contains() compares pointers without following
    // them, so a frame deleted while the menu was open is turned away here.
    if (result == 0 || ! frames.contains (frame))
        return;

    switch (result)
    {
        case FrameMenu::popOutOrBringBack:
            frame->poppedOut ? bringBackFrame (frame) : popOutFrame (frame);
            return;
        case FrameMenu::bringToFront:
            moveFrameZ (frame, ZMove::toFront);
            return;
        case FrameMenu::bringForward:
            moveFrameZ (frame, ZMove::forward);
            return;
        case FrameMenu::sendBackward:
            moveFrameZ (frame, ZMove::backward);
            return;
        case FrameMenu::sendToBack:
            moveFrameZ (frame, ZMove::toBack);
            return;
        default:
            break;
    }

    // Ids from firstBehind upward stand for the frames under the point. Stopping lower ids here
    // also keeps the subtraction below from going negative.
    if (result < FrameMenu::firstBehind)
        return;

    // The frames may have changed since the menu opened: count them again, as the menu did.
    const auto behind = FrameMenu::framesBehind (viewsOf (frames), frames.indexOf (frame), point);
    // The result firstBehind + 2 gives 2, the third entry of `behind`, and that entry is in turn
    // an index into `frames`.
    const auto chosen = (size_t) (result - FrameMenu::firstBehind);

    // The fresh list can be shorter than the one the menu showed, in which case nothing is
    // selected.
    if (chosen < behind.size())
        selectFrame (frames[behind[chosen]], {});
}

// Moves the widget into a new window without giving up ownership: frame->widget still owns it, and
// the window only hosts it as a child.
void WidgetCanvas::popOutFrame (WidgetFrame* frame)
{
    if (frame == nullptr || frame->poppedOut || frame->widget == nullptr)
        return;

    // A popped-out frame ignores presses and drags, so it does not stay in the selection.
    if (selection.contains (frame))
    {
        selection.removeAllInstancesOf (frame);
        refreshSelectionState();
    }

    // Set before resized() at the end, which chooses its layout by this flag.
    frame->poppedOut = true;
    frame->popBackButton.setVisible (true);

    auto window = std::make_unique<WidgetPopOut> (frame->title, juce::Colour (providedLookContext().theme().appWindow));
    std::optional<juce::Rectangle<int>> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    const auto size = WidgetPopOut::contentSize (frame->getWidth(), frame->getHeight(), userArea);
    auto* widget = frame->widget.get();
    window->holder.content = widget;
    window->holder.lookSource = this;
    widget->setVisible (true);
    // In its own window the widget is always live, whatever the canvas's mode.
    widget->setInterceptsMouseClicks (true, true);
    // Adding the widget to the holder takes it out of the frame, since a JUCE component has one
    // parent at a time. The frame's mouse listener stays registered.
    window->holder.addAndMakeVisible (widget);
    window->holder.setSize (size.x, size.y);
    // Non-owned because the holder is part of the window itself. The last argument fits the window
    // to the holder, so the centring below uses the final size.
    window->setContentNonOwned (&window->holder, true);
    window->centreWithSize (window->getWidth(), window->getHeight());

    if (! juce::JUCEApplicationBase::isStandaloneApp())
        window->setAlwaysOnTop (true);

    window->setVisible (true);
    // Both safe pointers turn null when their component is deleted, so a close that comes after
    // that does nothing.
    window->onClose = [canvas = juce::Component::SafePointer<WidgetCanvas> (this), safeFrame = juce::Component::SafePointer<WidgetFrame> (frame)]
    {
        if (canvas != nullptr && safeFrame != nullptr)
            canvas->bringBackFrame (safeFrame.getComponent());
    };

    // popOuts owns the window from here on; the frame keeps a plain pointer that bringBackFrame()
    // clears.
    frame->popOut = popOuts.add (window.release());
    frame->resized();
    frame->repaint();
}

// Undoes popOutFrame(). The widget returns to the frame before the window is destroyed, and the
// flag is cleared first so that resized() places the widget again.
void WidgetCanvas::bringBackFrame (WidgetFrame* frame)
{
    if (frame == nullptr || ! frame->poppedOut)
        return;

    frame->poppedOut = false;
    frame->popBackButton.setVisible (false);

    if (auto* widget = frame->widget.get())
    {
        widget->setVisible (true);
        // Beneath the frame's two buttons, as the frame was built.
        frame->addAndMakeVisible (widget, 0);
    }

    // The exchange clears the frame's pointer before the window is deleted, so the frame is not
    // left with a dangling one.
    if (auto* window = std::exchange (frame->popOut, nullptr))
    {
        window->holder.content = nullptr;
        popOuts.removeObject (window, true);
    }

    // Popping out made the widget live in either mode. Back on the canvas it follows the current
    // mode again: in edit mode it lets clicks through to the frame.
    frame->editMode = editMode;

    if (frame->widget != nullptr)
        frame->widget->setInterceptsMouseClicks (! editMode, ! editMode);

    frame->resized();
    frame->updateGearVisibility();
    frame->repaint();
}

// Gathers the frames first and then acts, so no frame is brought back during the walk over
// `frames`.
void WidgetCanvas::bringAllBack()
{
    std::vector<WidgetFrame*> away;
    for (auto* frame : frames)
        if (frame->poppedOut)
            away.push_back (frame);

    for (auto* frame : away)
        bringBackFrame (frame);
}
