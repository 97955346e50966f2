#pragma once

#include "canvas/FrameButtons.h"
#include "canvas/VizWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WidgetPopOut;

/** The component that stands on the canvas for one widget. It owns the widget, places it inside
    itself and gives it the edit-mode chrome: border, selection ring, resize zones, the gear
    button and, while the widget lives in a pop-out window, a placeholder with a "bring back"
    button. It decides nothing about the layout: every gesture goes to the canvas through the
    callbacks the canvas installs, each skipped while empty.

    It listens to its widget's mouse events (children included) for its whole life, so it sees
    them outside edit mode and while the widget sits in a pop-out window. [[ message_thread ]]
*/
class WidgetFrame final : public juce::Component
{
public:
    /** Takes the widget; minW and minH are the catalogue's minimum size in cells. */
    WidgetFrame (juce::String type, std::unique_ptr<VizWidget> widget, int minW, int minH);
    ~WidgetFrame() override;

    const juce::String type;
    juce::String title; // the catalogue title, or the type id for an unknown type

    float gx = 0.0f, gy = 0.0f, gw = 2.0f, gh = 1.0f; // grid rectangle in cells
    int minW = 1, minH = 1;                           // kept with the frame; limits no gesture

    bool snapBypass = false; // Command or Control was held at the last drag event
    bool poppedOut = false;
    WidgetPopOut* popOut = nullptr; // owned by the canvas while poppedOut

    std::function<void (WidgetFrame*)> onBringBack;
    PopBackButton popBackButton;
    WidgetGearButton gearButton;

    juce::Rectangle<int> dragStartBounds; // pixel bounds when the current selection gesture began
    juce::Point<float> dragStartCell;     // gx, gy at the same moment

    std::function<void (WidgetFrame*)> onDragEnd;
    std::function<void (WidgetFrame*, const juce::ModifierKeys&)> onPressed;
    std::function<void (WidgetFrame*)> onDragging;
    std::function<void (WidgetFrame*)> onClicked;
    std::function<void (WidgetFrame*)> onOpenSettings;
    /** A pop-up-menu press, with its position in the canvas's coordinates. */
    std::function<void (WidgetFrame*, juce::Point<int>)> onContextMenu;

    bool selected = false;
    bool hovered = false;
    std::unique_ptr<VizWidget> widget;
    bool editMode = false;
    int dragEdges = 0; // FrameGeometry edge bits being dragged since the last press; 0 moves
    juce::Rectangle<int> pressBounds;
    juce::ComponentDragger dragger;

    /** Applies the gear button's visibility rule to the frame's current state. */
    void updateGearVisibility();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    bool docked() const { return ! poppedOut; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetFrame)
};
