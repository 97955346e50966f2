/*
 * Tells a click from an outward drag and hands over files either way. mouseDown() rearms the
 * press, mouseDrag() fetches the files past the threshold and passes them to dragOut, and
 * mouseUp() fetches them for filesSink if no drag took place. The dragStarted flag links the
 * three, so one press runs filesProvider at most once.
 */
#include "options/ClipDragButton.h"

#include "look/IconTextButton.h"
#include "look/LookContext.h"

ClipDragButton::ClipDragButton()
{
    // The false lets a drop target copy the files but not move them.
    dragOut = [this] (const juce::StringArray& paths)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, this); };
}

void ClipDragButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ClipDragButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ClipDragButton::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void ClipDragButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() < kDragThresholdPx || ! filesProvider)
        return;
    dragStarted = true; // once per press, whatever the drag does next

    // Files that do not exist are left out; if none remains no drag begins, yet this press no
    // longer counts as a click.
    juce::StringArray paths;
    for (const auto& file : filesProvider())
        if (file.existsAsFile())
            paths.add (file.getFullPathName());
    if (! paths.isEmpty() && dragOut)
        dragOut (paths);
}

void ClipDragButton::mouseUp (const juce::MouseEvent& e)
{
    // A press that wandered short of a drag is neither a drag nor a click.
    if (dragStarted || e.mouseWasDraggedSinceMouseDown() || ! filesProvider)
        return;
    const auto files = filesProvider();
    if (filesSink)
        filesSink (files);
}

void ClipDragButton::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    // Half a pixel in, the 1 px outline lies fully inside the bounds.
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (hovered ? theme.bgHover : theme.faceplate));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (theme.faceplateBorderStrong));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    constexpr float iconSize = 12.0f;
    g.setFont (LookContext::of (*this).uiFont (12.5f, 500));
    const float textWidth = g.getCurrentFont().getStringWidthFloat (text);
    // Icon, gap and text are centred as one: a 70 px text gives 88 px, starting 44 px left of the
    // centre.
    const float total = iconSize + 6.0f + textWidth;
    const float x = r.getCentreX() - total * 0.5f;
    g.setColour (juce::Colour (theme.textPrimary));
    IconTextButton::drawIcon (g, IconTextButton::grab, { x, r.getCentreY() - iconSize * 0.5f, iconSize, iconSize });
    g.drawText (text, juce::Rectangle<float> (x + iconSize + 6.0f, r.getY(), textWidth + 2.0f, r.getHeight()), juce::Justification::centredLeft, false);
}
