/*
 * Builds the main window around the processor's editor, places it from the saved corner, and takes
 * it apart again in an order the processor can follow. The window owns the editor but shows it as
 * non-owned content, so that the destructor decides when it goes. The corner is stored in the
 * shell's settings on destruction, so the shell must outlive the window. Resizing passes through
 * the nested constrainer, which applies the editor's own limits to the area inside the border.
 */
#include "app/ShellWindow.h"

#include "app/ShellState.h"
#include "app/StandaloneShell.h"

ShellWindow::ShellWindow (StandaloneShell& owner)
    : juce::DocumentWindow ("Tonarium",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    , shell (owner)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setConstrainer (&constrainer);

    auto& processor = shell.getProcessor();
    // A processor without an editor of its own gets JUCE's generic one, so editor is set from here
    // on.
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded() : new juce::GenericAudioProcessorEditor (processor));
    setResizable (editor->isResizable(), false);

    // The window takes its final size and place before the editor joins it: the editor sets up
    // the window it finds itself in as soon as it is added.
    const auto border = getContentComponentBorder();
    const auto size = juce::Point<int> { editor->getWidth() + border.getLeftAndRight(), editor->getHeight() + border.getTopAndBottom() };
    const auto saved = ShellState::savedWindowPosition (shell.getSettings());
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto mainArea = displays.getPrimaryDisplay() != nullptr ? displays.getPrimaryDisplay()->userArea : juce::Rectangle<int>();
    auto holding = mainArea;

    // The whole window rectangle picks the display, so a window across two screens goes to the one
    // holding more of it.
    if (saved.has_value())
        if (const auto* display = displays.getDisplayForRect (juce::Rectangle<int> (saved->x, saved->y, size.x, size.y)))
            holding = display->userArea;

    setBoundsConstrained (ShellState::windowPlacement (size, saved, holding, mainArea));
    setContentNonOwned (editor.get(), true);
}

ShellWindow::~ShellWindow()
{
    ShellState::saveWindowPosition (shell.getSettings(), *this);

    clearContentComponent();

    if (editor != nullptr)
    {
        // The processor must drop its pointer to the editor before the editor is deleted; JUCE
        // asserts this in the editor's destructor.
        shell.getProcessor().editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void ShellWindow::closeButtonPressed()
{
    shell.saveState();
    juce::JUCEApplicationBase::quit();
}

void ShellWindow::focusGained (FocusChangeType)
{
    if (editor != nullptr && editor->isShowing())
        editor->grabKeyboardFocus();
}

const LookContext& ShellWindow::providedLookContext() const
{
    // The cast gives null both for a missing editor and for one that provides no context, so one
    // test covers both.
    const auto* provider = dynamic_cast<const LookContext::Provider*> (editor.get());
    return provider != nullptr ? provider->providedLookContext() : LookContext::defaults();
}

juce::BorderSize<int> ShellWindow::borderAroundEditor()
{
    auto border = getContentComponentBorder();

    // JUCE includes the native frame in the bounds it hands to checkBounds, so the frame has to be
    // part of the border taken off there.
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            border = frame->addedTo (border);

    return border;
}

void ShellWindow::EditorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    auto* editorLimits = window.editor != nullptr ? window.editor->getConstrainer() : nullptr;

    if (editorLimits == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
        return;
    }

    // The editor's limits hold for the content area; the border around it stays as it is, and
    // the edges not being dragged stay where they were.
    const auto border = window.borderAroundEditor();
    const auto requested = bounds;
    auto content = border.subtractedFrom (bounds);
    editorLimits->checkBounds (content, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
    bounds = border.addedTo (content).withPosition (requested.getPosition());

    // withBottomY and withRightX move the rectangle without resizing it. With a border of 4 a side
    // and a minimum content width of 600, dragging the left edge to a width of 500 gives 608; if
    // the right edge was at 1000, x becomes 392.
    if (stretchingTop && ! stretchingBottom)
        bounds = bounds.withBottomY (previous.getBottom());
    else if (stretchingBottom && ! stretchingTop)
        bounds = bounds.withY (previous.getY());

    if (stretchingLeft && ! stretchingRight)
        bounds = bounds.withRightX (previous.getRight());
    else if (stretchingRight && ! stretchingLeft)
        bounds = bounds.withX (previous.getX());
}
