/*
 * Builds a frame around its widget, places the widget and the two buttons, and turns mouse input
 * into calls on the installed callbacks. Whether the frame is docked decides what resized() places
 * and whether press, drag and release have an effect. A press records the bounds and the grabbed
 * edges; the drag that follows relies on both, moving the frame when no edge was grabbed and
 * resizing it otherwise.
 */
#include "canvas/WidgetFrame.h"

#include "canvas/FrameGeometry.h"

WidgetFrame::WidgetFrame (juce::String typeId, std::unique_ptr<VizWidget> widgetToOwn, int minWidth, int minHeight)
    : type (std::move (typeId))
    , minW (minWidth)
    , minH (minHeight)
    , widget (std::move (widgetToOwn))
{
    popBackButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    gearButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    if (widget != nullptr)
    {
        widget->setVisible (true);
        addAndMakeVisible (*widget);
        // These events arrive in the coordinates of the component under the mouse, which is why
        // the handlers below convert positions with getEventRelativeTo().
        widget->addMouseListener (this, true);
    }

    popBackButton.onClick = [this]
    {
        if (onBringBack)
            onBringBack (this);
    };
    gearButton.onClick = [this]
    {
        if (onOpenSettings)
            onOpenSettings (this);
    };

    // Added after the widget so that they lie above it, and hidden until the frame's state calls
    // for them.
    addChildComponent (popBackButton);
    addChildComponent (gearButton);
}

WidgetFrame::~WidgetFrame()
{
    // The listener has to go while the widget still exists.
    if (widget != nullptr)
        widget->removeMouseListener (this);

    widget.reset();
}

void WidgetFrame::updateGearVisibility()
{
    gearButton.setVisible (FrameGeometry::gearVisible (getWidth(), getHeight(), editMode, selected, poppedOut));
}

void WidgetFrame::resized()
{
    const int w = getWidth(), h = getHeight();

    // While popped out the widget is a child of the window, so its bounds are left alone.
    if (docked())
    {
        if (widget != nullptr)
            widget->setBounds (FrameGeometry::widgetBounds (w, h, editMode));

        gearButton.setBounds (FrameGeometry::gearBounds (w));
        updateGearVisibility();
        return;
    }

    popBackButton.setBounds (FrameGeometry::popBackButtonBounds (w, h));
}

void WidgetFrame::mouseMove (const juce::MouseEvent& e)
{
    if (! editMode)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    const auto edges = FrameGeometry::edgesAt (e.getEventRelativeTo (this).getPosition(), getWidth(), getHeight());
    setMouseCursor (FrameGeometry::cursorFor (edges));
}

void WidgetFrame::mouseEnter (const juce::MouseEvent&)
{
    if (editMode && ! hovered)
    {
        hovered = true;
        repaint();
    }
}

void WidgetFrame::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // Not tied to edit mode, so a hover that began in edit mode is still cleared after the mode
    // ends.
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void WidgetFrame::mouseDown (const juce::MouseEvent& e)
{
    const auto local = e.getEventRelativeTo (this);

    // On Linux only the right button is a pop-up-menu press: Control with the left button stays
    // free for adding to the selection.
    if (e.mods.isPopupMenu())
    {
        // Adding the frame's position gives canvas coordinates: a press at (10, 5) in a frame at
        // (100, 50) reports (110, 55). This comes before the mode check, so the menu also opens
        // outside edit mode.
        if (onContextMenu)
            onContextMenu (this, getPosition() + local.getPosition());
        return;
    }

    if (! editMode || ! docked())
        return;

    if (onPressed)
        onPressed (this, e.mods);

    // Read after onPressed, so the drag starts from whatever bounds that callback left.
    pressBounds = getBounds();
    dragEdges = FrameGeometry::edgesAt (local.getPosition(), pressBounds.getWidth(), pressBounds.getHeight());

    if (dragEdges == 0)
        dragger.startDraggingComponent (this, local);
}

void WidgetFrame::mouseDrag (const juce::MouseEvent& e)
{
    if (! editMode || ! docked())
        return;

    // Refreshed on each drag event before onDragging, so the callback sees the current key state.
    snapBypass = e.mods.isCommandDown() || e.mods.isCtrlDown();

    // A resize is worked out from the bounds at the press and the whole offset since then, so
    // adjustments made in onDragging do not add up from event to event.
    if (dragEdges == 0)
        dragger.dragComponent (this, e.getEventRelativeTo (this), nullptr);
    else
        setBounds (FrameGeometry::resizedBounds (pressBounds, dragEdges, e.getOffsetFromDragStart()));

    if (onDragging)
        onDragging (this);
}

void WidgetFrame::mouseUp (const juce::MouseEvent& e)
{
    if (! editMode || ! docked())
        return;

    if (e.mouseWasDraggedSinceMouseDown())
    {
        if (onDragEnd)
            onDragEnd (this);
    }
    else if (onClicked)
    {
        onClicked (this);
    }
}

void WidgetFrame::mouseDoubleClick (const juce::MouseEvent&)
{
    if (poppedOut)
    {
        if (onBringBack)
            onBringBack (this);
        return;
    }

    if (editMode && onOpenSettings)
        onOpenSettings (this);
}
