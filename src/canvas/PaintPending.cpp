/*
 * Gives the paint methods of the canvas, the frame and the two buttons, and the buttons' mouse
 * handlers, empty bodies, so they draw nothing and ignore the mouse while the linker still finds a
 * definition for each.
 */
#include "canvas/WidgetCanvas.h"

void WidgetCanvas::paint (juce::Graphics&) {}
void WidgetCanvas::paintOverChildren (juce::Graphics&) {}
void WidgetFrame::paint (juce::Graphics&) {}
void WidgetFrame::paintOverChildren (juce::Graphics&) {}
WidgetGearButton::WidgetGearButton() = default;
WidgetGearButton::~WidgetGearButton() = default;
void WidgetGearButton::mouseEnter (const juce::MouseEvent&) {}
void WidgetGearButton::mouseExit (const juce::MouseEvent&) {}
void WidgetGearButton::mouseDown (const juce::MouseEvent&) {}
void WidgetGearButton::mouseUp (const juce::MouseEvent&) {}
void WidgetGearButton::paint (juce::Graphics&) {}
PopBackButton::PopBackButton() = default;
PopBackButton::~PopBackButton() = default;
void PopBackButton::mouseEnter (const juce::MouseEvent&) {}
void PopBackButton::mouseExit (const juce::MouseEvent&) {}
void PopBackButton::mouseUp (const juce::MouseEvent&) {}
void PopBackButton::paint (juce::Graphics&) {}
