/*
 * Holds widget frames on a cell grid and turns mouse, keyboard and settings edits into layout
 * changes that are saved and can be undone. The order of the frames array is also the stacking
 * order, and a frame's cells are the lasting position from which relayout() derives pixel bounds.
 * A press goes through selectFrame(), which records start positions and a snapshot;
 * frameDragging() moves pixels only, and releaseAfterDrag() turns them into cells, saves and
 * commits the snapshot. The selection holds bare pointers into the frames, so a frame must leave
 * it before being deleted.
 */
#include "canvas/WidgetCanvas.h"

#include "canvas/FrameGeometry.h"
#include "music/StaffNotation.h"

#include <cmath>

WidgetCanvas::WidgetCanvas (WidgetFactory factory, const WidgetTypeRegistry& typesToUse)
    : widgetFactory (std::move (factory))
    , types (typesToUse)
{
    // Always on top, so frames added or brought to the front later still stack beneath the
    // particles.
    particles.setAlwaysOnTop (true);
    addAndMakeVisible (particles);
}

WidgetCanvas::~WidgetCanvas()
{
    stopTimer();
    selection.clear();
    // The windows go first, without bringing their widgets back; the frames own the widgets.
    popOuts.clear();
    frames.clear();
}

//==============================================================================
std::vector<CanvasHost::Sibling> WidgetCanvas::widgetsOfType (const juce::String& type) const
{
    std::vector<Sibling> found;

    for (auto* frame : frames)
        if (frame->type == type && frame->widget != nullptr)
            found.push_back ({ frame->widget.get(), frame->widget->uid, frame->gx, frame->gy });

    return found;
}

VizWidget* WidgetCanvas::widgetByUid (const juce::String& uid) const
{
    // An empty uid means "no widget" to callers such as followsWidthOf(), so it must not match a
    // widget whose uid is still unset.
    if (uid.isEmpty())
        return nullptr;

    for (auto* frame : frames)
        if (frame->widget != nullptr && frame->widget->uid == uid)
            return frame->widget.get();

    return nullptr;
}

void WidgetCanvas::refreshLayout()
{
    relayout();
    saveToFile();

    if (onLayoutChanged)
        onLayoutChanged();
}

WidgetFrame* WidgetCanvas::frameOf (const VizWidget* widget) const
{
    // The null test matters because a frame may hold no widget: without it, a null argument would
    // match such a frame.
    for (auto* frame : frames)
        if (widget != nullptr && frame->widget.get() == widget)
            return frame;

    return nullptr;
}

//==============================================================================
void WidgetCanvas::relayout()
{
    // One pass in array order: a follower placed before its leader copies the leader's old cells.
    for (auto* frame : frames)
    {
        const auto leaderUid = frame->widget != nullptr ? frame->widget->followsWidthOf() : juce::String();

        if (leaderUid.isEmpty())
            continue;

        for (auto* other : frames)
        {
            if (other != frame && other->widget != nullptr && other->widget->uid == leaderUid)
            {
                frame->gx = other->gx;
                frame->gw = other->gw;
                break;
            }
        }
    }

    // Cell sizes stay fractional and bounds are worked out afresh from the cells, so rounding does
    // not build up over repeated resizes: 1000 pixels over 24 columns gives about 41.67 pixels per
    // cell.
    const float cellWidth = (float) getWidth() / (float) cols;
    const float cellHeight = (float) getHeight() / (float) rows;

    for (auto* frame : frames)
        frame->setBounds (CanvasGeometry::frameBounds ({ frame->gx, frame->gy, frame->gw, frame->gh }, cellWidth, cellHeight, gutter));
}

void WidgetCanvas::resized()
{
    particles.setBounds (getLocalBounds());
    relayout();
}

void WidgetCanvas::setEditMode (bool on)
{
    editMode = on;

    for (auto* frame : frames)
    {
        frame->editMode = on;

        // While editing, the widget lets clicks through so that its frame receives them for
        // selecting and dragging. A popped-out widget is skipped and keeps taking its own clicks.
        if (! frame->poppedOut && frame->widget != nullptr)
        {
            frame->widget->setInterceptsMouseClicks (! on, ! on);
            frame->resized();
        }

        frame->updateGearVisibility();
        frame->repaint();
    }

    if (! on)
        dotGrid.release();

    // Leaving edit mode drops the selection, and refreshSelectionState() then clears the frames'
    // selected flags and tells the listener.
    if (! on && ! selection.isEmpty())
    {
        selection.clear();
        refreshSelectionState();
    }

    if (onEditModeChanged)
        onEditModeChanged (editMode);

    repaint();
}

//==============================================================================
void WidgetCanvas::selectFrame (WidgetFrame* frame, juce::ModifierKeys modifiers)
{
    // A null frame stands for a press on empty canvas. It returns before the snapshot below, as
    // there is nothing to drag and so no undo step to prepare.
    if (frame == nullptr)
    {
        if (! selection.isEmpty())
            selection.clear();

        refreshSelectionState();
        return;
    }

    // Option (Alt) does not toggle; Command is Control here.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isCommandDown())
    {
        if (selection.contains (frame))
            selection.removeFirstMatchingValue (frame);
        else
            selection.add (frame);

        // A plain press on a frame that is already selected reaches neither branch, which keeps
        // the whole selection together so that it can be dragged as a group.
        refreshSelectionState();
    }
    else if (! selection.contains (frame))
    {
        selection.clearQuick();
        selection.add (frame);
        refreshSelectionState();
    }

    // Every selected frame needs its start position, not just the pressed one: group drags place
    // the others by their offset from here.
    for (auto* selected : selection)
    {
        selected->dragStartBounds = selected->getBounds();
        selected->dragStartCell = { selected->gx, selected->gy };
    }

    // The snapshot is taken on the press, before anything moves, but only becomes an undo step if
    // commitPendingUndo() finds a difference at the release.
    pendingUndoXml = snapshotText();
    pendingUndo = true;
}

void WidgetCanvas::selectAll()
{
    selection.clearQuick();

    for (auto* frame : frames)
        selection.add (frame);

    refreshSelectionState();
}

void WidgetCanvas::refreshSelectionState()
{
    for (auto* frame : frames)
    {
        const bool isSelected = selection.contains (frame);

        if (frame->selected != isSelected)
        {
            frame->selected = isSelected;
            frame->updateGearVisibility();
            frame->repaint();
        }
    }

    // Listeners hear of a widget only when exactly one frame is selected; a selection of two or
    // more reports as cleared, just like an empty one.
    if (selection.size() == 1)
    {
        auto* frame = selection.getFirst();

        if (onWidgetSelected && frame->widget != nullptr)
            onWidgetSelected (frame->widget.get(), frame->type, frame->widget->fontFamily);
    }
    else if (onSelectionCleared)
    {
        onSelectionCleared();
    }
}

//==============================================================================
void WidgetCanvas::moveFrameZ (WidgetFrame* frame, ZMove move)
{
    const int index = frames.indexOf (frame);

    if (index < 0)
        return;

    // The target is worked out before pushUndo(), so a frame that is already as far as it can go
    // adds no undo step and keeps the redo steps.
    const int target = CanvasGeometry::zMoveTarget (index, frames.size(), move);

    if (target == index)
        return;

    pushUndo();
    frames.move (index, target);

    // The components' stacking follows the array.
    for (auto* f : frames)
        f->toFront (false);

    saveToFile();

    if (onLayoutChanged)
        onLayoutChanged();

    repaint();
}

void WidgetCanvas::moveSelectedZ (ZMove move)
{
    if (selection.isEmpty())
        return;

    // The selection is in click order, which says nothing about stacking, so the moves are ordered
    // by array index instead. An index of -1 marks a frame that is no longer in the array and is
    // skipped below.
    std::vector<int> indices;
    for (auto* frame : selection)
        indices.push_back (frames.indexOf (frame));

    // Frames are taken before any moves, since each move shifts the indices.
    std::vector<WidgetFrame*> order;
    for (int index : CanvasGeometry::selectedMoveOrder (indices, move))
        if (index >= 0)
            order.push_back (frames[index]);

    for (auto* frame : order)
        moveFrameZ (frame, move);
}

void WidgetCanvas::removeSelected()
{
    if (selection.isEmpty())
        return;

    // The snapshot must come before the removal. The loop works on a copy because the selection is
    // emptied first, leaving no pointer in it to a deleted frame.
    pushUndo();
    const auto doomed = selection;
    selection.clear();

    // A popped-out frame can be selected (select all, select behind): its window shows its
    // widget, so it must close before the frame and widget go.
    for (auto* frame : doomed)
    {
        bringBackFrame (frame);
        frames.removeObject (frame, true);
    }

    refreshSelectionState();
    saveToFile();

    if (onLayoutChanged)
        onLayoutChanged();
}

void WidgetCanvas::setWidgetKey (VizWidget& widget, int key)
{
    // An unchanged key skips the refresh, which is why addWidget() refreshes the note names itself
    // after calling this.
    if (widget.keyIndex != key)
    {
        widget.keyIndex = key;
        widget.refreshNoteNames();
        widget.repaint();
    }
}

void WidgetCanvas::setGlobalKeyIndex (int index)
{
    // The index is kept as given and clamped only for the widgets; addWidget() clamps the stored
    // value again for a new one.
    globalKeyIndex = index;
    const int key = StaffNotation::clampKey (index);

    for (auto* frame : frames)
        if (frame->widget != nullptr)
            setWidgetKey (*frame->widget, key);
}

//==============================================================================
juce::String WidgetCanvas::snapshotText() const
{
    // The default text format: XML declaration, wrapped at 60 characters, CR LF line ends.
    return buildLayoutXml (false)->toString();
}

void WidgetCanvas::pushUndo()
{
    // Call this before changing the layout, since it records the state as it is now. It also drops
    // a snapshot waiting from a press and ends any settings burst, so the next settings edit
    // starts its own step.
    CanvasGeometry::pushCapped (undoStack, snapshotText());
    redoStack.clear();
    pendingUndo = false;
    settingsBurstOpen = false;
}

void WidgetCanvas::pushSettingsUndo()
{
    const auto now = millisecondCounter();
    // Unsigned subtraction gives the right gap across the wrap: from 4294967290 to 5 is 11 ms. The
    // time is renewed on every edit, so a burst lasts as long as each edit follows the one before
    // within kSettingsBurstMs.
    const juce::uint32 elapsed = now - lastSettingsEditMs; // wraps like the counter
    lastSettingsEditMs = now;

    // A burst of quick edits is one step, but only while no other step came between them:
    // an edit just after an added widget or a tidy-up is undone on its own.
    if ((settingsBurstOpen && elapsed <= kSettingsBurstMs) || lastSavedXml.isEmpty())
        return;

    // The widget has already changed when this runs, so a fresh snapshot would contain the edit.
    // The last saved text is used instead, which is why the settings callback calls this before
    // saveToFile().
    CanvasGeometry::pushCapped (undoStack, lastSavedXml);
    redoStack.clear();
    settingsBurstOpen = true;
}

void WidgetCanvas::commitPendingUndo()
{
    if (! pendingUndo)
        return;

    pendingUndo = false;

    // A click that changed nothing ends here, so it neither adds an undo step nor discards the
    // redo steps.
    if (snapshotText() == pendingUndoXml)
        return;

    CanvasGeometry::pushCapped (undoStack, pendingUndoXml);
    redoStack.clear();
    settingsBurstOpen = false;
}

void WidgetCanvas::undo()
{
    // Undo and redo are one routine with the stacks swapped: the first is the stack to restore
    // from, the second the one facing it.
    restoreSnapshot (undoStack, redoStack);
}

void WidgetCanvas::redo()
{
    restoreSnapshot (redoStack, undoStack);
}

bool WidgetCanvas::handleEditKey (const juce::KeyPress& key)
{
    if (! editMode)
        return false;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Deleting needs the bare key. The key counts as handled even with nothing selected, so it
    // does not travel on to another handler.
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        && ! mods.isAnyModifierKeyDown())
    {
        removeSelected();
        return true;
    }

    if (! mods.isCommandDown())
        return false;

    const bool shift = mods.isShiftDown();
    const auto character = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    // The letter comes from the key code rather than the typed character, so it does not depend on
    // what text the key yields while Command is held.
    const int letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);

    // With Shift, as its capital: Command+A either way.
    if (letter == 'a')
    {
        selectAll();
        return true;
    }

    if (letter == 'z')
    {
        shift ? redo() : undo();
        return true;
    }

    // With Shift held the bracket keys type braces on most layouts.
    if (code == ']' || character == ']' || character == '}')
    {
        moveSelectedZ (shift ? ZMove::toFront : ZMove::forward);
        return true;
    }

    if (code == '[' || character == '[' || character == '{')
    {
        moveSelectedZ (shift ? ZMove::toBack : ZMove::backward);
        return true;
    }

    return false;
}

//==============================================================================
VizWidget* WidgetCanvas::addWidget (const juce::String& type, float gx, float gy, float gw, float gh, const juce::String& fontFamily)
{
    // Makes a widget, wires it to the canvas and hands it to a new frame; null when the factory
    // does not know the type. It records no undo step and does not save by itself, which leaves
    // both to the caller.
    auto made = widgetFactory (type);

    if (made == nullptr)
        return nullptr;

    // The bare pointer is taken before the owner is moved into the frame below and stays good for
    // as long as the frame keeps the widget.
    auto* widget = made.get();

    if (fontFamily.isNotEmpty() && fontFamily != widget->fontFamily)
    {
        widget->fontFamily = fontFamily;
        widget->fontFamilyChanged();
        widget->repaint();
    }

    widget->onSettingsChanged = [this]
    {
        pushSettingsUndo();
        saveToFile();
    };
    widget->onSaveAsDefaults = [this, widget, type] (const juce::XmlElement& element)
    {
        if (! onSaveTypeDefaults)
            return;

        // The element is copied because the widget passes it as const and the style attributes
        // still have to be added to it.
        juce::XmlElement copy (element);
        writeStyleForDefaults (*widget, copy);
        onSaveTypeDefaults (type, copy);
    };
    // The canvas's own handler is looked up when the event arrives, so one installed or replaced
    // after the widget was added is still reached.
    widget->onGlobalKeyChanged = [this] (int index)
    {
        if (onGlobalKeyChanged)
            onGlobalKeyChanged (index);
    };
    widget->onZirovUzielRequest = [this] (const VizWidget::ZirovUzielRequest& request)
    {
        if (onZirovUzielRequest)
            onZirovUzielRequest (request);
    };
    widget->host = this;
    widget->uid = juce::Uuid().toDashedString();

    // A type the registry does not list still gets a frame, with a minimum of 1 by 1 cells and its
    // type id as title.
    const auto* info = types.find (type);
    auto* frame = frames.add (std::make_unique<WidgetFrame> (type, std::move (made), info != nullptr ? info->minW : 1, info != nullptr ? info->minH : 1));
    frame->title = info != nullptr ? info->title : type;
    frame->gx = gx, frame->gy = gy, frame->gw = gw, frame->gh = gh;

    frame->onPressed = [this] (WidgetFrame* f, const juce::ModifierKeys& mods)
    { selectFrame (f, mods); };
    frame->onDragging = [this] (WidgetFrame* f)
    { frameDragging (f); };
    frame->onDragEnd = [this] (WidgetFrame* f)
    { releaseAfterDrag (f); };
    frame->onClicked = [this] (WidgetFrame*)
    { releaseWithoutMovement(); };
    frame->onContextMenu = [this] (WidgetFrame* f, juce::Point<int> point)
    { showFrameMenu (f, point); };
    frame->onBringBack = [this] (WidgetFrame* f)
    { bringBackFrame (f); };
    frame->onOpenSettings = [this] (WidgetFrame* f)
    {
        if (onGearClicked && f->widget != nullptr)
            onGearClicked (f->widget.get(), f->type, f->widget->fontFamily);
    };

    frame->editMode = editMode;
    widget->setInterceptsMouseClicks (! editMode, ! editMode);

    const float cellWidth = (float) getWidth() / (float) cols;
    const float cellHeight = (float) getHeight() / (float) rows;
    addAndMakeVisible (frame);
    frame->setBounds (CanvasGeometry::frameBounds ({ gx, gy, gw, gh }, cellWidth, cellHeight, 0));
    frame->resized();
    frame->repaint();

    // A negative theme means none has been set, so the widget keeps its own colours.
    if (colorTheme >= 0)
        widget->setColorTheme (colorTheme);

    setWidgetKey (*widget, StaffNotation::clampKey (globalKeyIndex));
    widget->refreshNoteNames();
    widget->repaint();
    return widget;
}

void WidgetCanvas::frameDragging (WidgetFrame* frame)
{
    // Widgets that follow this one's width track it during the drag in pixels only; relayout()
    // copies the cells at the release.
    const auto leaderUid = frame->widget != nullptr ? frame->widget->uid : juce::String();

    for (auto* other : frames)
    {
        if (other != frame && other->widget != nullptr && leaderUid.isNotEmpty()
            && other->widget->followsWidthOf() == leaderUid)
            other->setBounds (frame->getX(), other->getY(), frame->getWidth(), other->getHeight());
    }

    guides.clear();
    spacingPills.clear();

    // With grid snapping on the frame follows the mouse and lands on the grid at the release.
    if (! editMode || frame->snapBypass || snapEnabled)
    {
        repaint();
        return;
    }

    // No dragged edges means the frame is being moved, not resized. Only a move carries the other
    // selected frames along.
    const bool group = frame->dragEdges == 0 && selection.contains (frame) && selection.size() >= 2;
    std::vector<juce::Rectangle<int>> others;

    for (auto* other : frames)
        if (other != frame && ! (group && selection.contains (other)))
            others.push_back (other->getBounds());

    // Group members are left out of the alignment targets above because they travel with the
    // frame, and it would otherwise line up with its own companions.
    auto aligned = CanvasDrag::align (frame->getBounds(), frame->dragEdges, getLocalBounds(), others);
    frame->setBounds (aligned.bounds);
    guides = std::move (aligned.guides);
    spacingPills = std::move (aligned.pills);

    if (group)
    {
        // Travel is measured after alignment, so the group shares the correction: a frame dragged
        // 47 pixels and aligned to 50 moves the others by 50. Adding it to the start bounds, not
        // the current ones, keeps repeated drag events from adding up.
        const auto travel = frame->getPosition() - frame->dragStartBounds.getPosition();

        for (auto* other : selection)
            if (other != frame)
                other->setBounds (other->dragStartBounds + travel);
    }

    repaint();
}

void WidgetCanvas::releaseAfterDrag (WidgetFrame* frame)
{
    const float cellWidth = (float) getWidth() / (float) cols;
    const float cellHeight = (float) getHeight() / (float) rows;

    // A canvas without size has no cells to divide by, so the frame keeps its old ones.
    if (cellWidth > 0.0f && cellHeight > 0.0f)
    {
        const int step = snapEnabled && ! frame->snapBypass ? gridPx : 0;
        const auto cells = CanvasGeometry::cellsAfterRelease (frame->getBounds(), gutter, step, cellWidth, cellHeight, cols, rows);
        frame->gx = cells.gx, frame->gy = cells.gy, frame->gw = cells.gw, frame->gh = cells.gh;
    }

    // The rest of a moved group follows by the same cell offset, each kept inside the grid.
    if (selection.size() >= 2 && selection.contains (frame) && frame->dragEdges == 0)
    {
        // The offset comes from where the dragged frame landed, after any snapping, so the group
        // keeps its spacing.
        const auto delta = juce::Point<float> (frame->gx, frame->gy) - frame->dragStartCell;

        for (auto* other : selection)
        {
            if (other == frame)
                continue;

            const auto x = other->dragStartCell.x + delta.x, y = other->dragStartCell.y + delta.y;
            // On 24 columns, a frame 12 wide that starts at 10 and is moved by 3 would reach 13,
            // so it stops at 12, its right edge on the border.
            other->gx = x < 0.0f ? 0.0f : std::min ((float) cols - other->gw, x);
            other->gy = y < 0.0f ? 0.0f : std::min ((float) rows - other->gh, y);
        }
    }

    // The followers' cells are settled here first, so that the saved layout and the comparison in
    // commitPendingUndo() both see the final positions.
    relayout();
    saveToFile();
    guides.clear();
    spacingPills.clear();
    commitPendingUndo();
    repaint();

    if (onLayoutChanged)
        onLayoutChanged();
}

void WidgetCanvas::releaseWithoutMovement()
{
    // Puts bounds back to what the cells say, undoing any pixel shift left from the press. Nothing
    // is saved, since no cells were set here.
    relayout();
    guides.clear();
    spacingPills.clear();
    commitPendingUndo();
    repaint();
}

//==============================================================================
void WidgetCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    // While editing, a press on empty canvas clears the selection; otherwise it may be the start
    // of the long press that turns editing on.
    if (editMode)
    {
        selectFrame (nullptr, {});
        return;
    }

    longPressArmed = true;
    longPressStartMs = highResMs();
    startTimer (kLongPressMs);
}

void WidgetCanvas::mouseDrag (const juce::MouseEvent& e)
{
    // Any drag on the canvas cancels the long press, however short, so only a still press turns
    // editing on.
    if (e.eventComponent == this && longPressArmed)
    {
        longPressArmed = false;
        stopTimer();
    }
}

void WidgetCanvas::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && longPressArmed)
    {
        longPressArmed = false;
        stopTimer();
    }
}

void WidgetCanvas::timerCallback()
{
    checkLongPress();
}

void WidgetCanvas::checkLongPress()
{
    // The press may have ended, or editing may have been switched on some other way, while the
    // timer was running.
    if (! longPressArmed || editMode)
    {
        longPressArmed = false;
        stopTimer();
        return;
    }

    // Timed on the canvas's clock: a timer that fires early waits out the rest.
    const auto leftMs = (double) kLongPressMs - (highResMs() - longPressStartMs);
    if (leftMs > 0.0)
    {
        // Rounded up so that the next check does not come early again: with a limit of 500 ms and
        // 480.5 ms gone, 19.5 ms are left and the timer waits 20.
        startTimer (juce::jmax (1, (int) std::ceil (leftMs)));
        return;
    }

    // The timer repeats until it is stopped, so it is stopped and the press disarmed before edit
    // mode runs its callbacks.
    stopTimer();
    longPressArmed = false;
    setEditMode (true);
}
