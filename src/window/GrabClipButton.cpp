/*
 * Turns a press into a drag of files out of the window once the pointer has moved far enough;
 * dragStarted carries that state to mouseUp, which then swallows the release instead of passing it
 * on as a click.
 */
#include "window/GrabClipButton.h"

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
    if (dragStarted)
        return;
    if (juce::roundToInt (e.getDistanceFromDragStart()) < kDragThreshold || ! getFiles)
    {
        IconTextButton::mouseDrag (e);
        return;
    }

    // Set before getFiles runs, so a press asks for the files once, even when none of them exists.
    dragStarted = true;
    juce::StringArray paths;
    for (const auto& f : getFiles())
        if (f.getFullPathName().isNotEmpty() && f.existsAsFile())
            paths.add (f.getFullPathName());

    if (! paths.isEmpty() && startFileDrag)
        startFileDrag (paths);
    setState (juce::Button::buttonNormal);
}

void GrabClipButton::mouseUp (const juce::MouseEvent& e)
{
    if (dragStarted)
    {
        dragStarted = false;
        setState (juce::Button::buttonNormal);
        return;
    }
    IconTextButton::mouseUp (e);
}
