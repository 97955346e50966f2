/*
 * Turns one press into either a click or a file drag. Below the threshold the press stays with the
 * base button; from there on dragStarted claims it, the clips are written and offered, and the
 * release no longer counts as a click.
 */
#include "window/chrome/GrabClipButton.h"

GrabClipButton::GrabClipButton()
{
    startFileDrag = [this] (const juce::StringArray& paths)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, this, nullptr); };
}

void GrabClipButton::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    IconTextButton::mouseDown (e);
}

void GrabClipButton::mouseDrag (const juce::MouseEvent& e)
{
    // Small moves keep the press a click; the button's own drag handling is not wanted here.
    if (dragStarted || e.getDistanceFromDragStart() < kDragThreshold || ! getFiles)
        return;

    // Set before the files are written, so later drag events of the same press return early and
    // getFiles runs at most once per press.
    dragStarted = true;
    juce::StringArray paths;
    for (const auto& f : getFiles())
        if (f.getFullPathName().isNotEmpty() && f.existsAsFile())
            paths.add (f.getFullPathName());

    // With no existing file to offer no drag starts, yet the press has still stopped being a
    // click.
    if (! paths.isEmpty() && startFileDrag)
        startFileDrag (paths);
    setState (juce::Button::buttonNormal);
}

void GrabClipButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class would treat this release as a click and save clips a second time, so it is
    // not told.
    if (dragStarted)
    {
        dragStarted = false;
        setState (juce::Button::buttonNormal);
        return;
    }
    IconTextButton::mouseUp (e);
}
