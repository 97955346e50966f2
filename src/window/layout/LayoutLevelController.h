#pragma once

#include "window/frame/WindowGeometry.h"
#include "window/layout/LayoutLevelState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WidgetCanvas;

/** The working layout's window-level part, between the canvas reading a layout and writing it
    again: the state every layout file carries beside its widgets (see LayoutLevelState), what
    the window does not interpret (kept and written back as read) and a plug-in state read but
    not yet restored. The content size a layout asks for is resolved here and kept by the window.
    Installs itself as the canvas's layout hooks. [[ message_thread ]]
*/
class LayoutLevelController
{
public:
    /** What the controller needs of the window. Empty hooks are skipped. */
    struct Hooks
    {
        /** The window's values as they stand (the gutter is the canvas's). */
        std::function<LayoutLevelState::WindowValues()> windowValues;
        /** A layout was read: the window takes its values, the aspect ratio included. */
        std::function<void (const LayoutLevelState::WindowValues&)> takeWindowValues;
        /** After a layout was read and the canvas took its gutter: the window shows the stored look
            and behaviour again. */
        std::function<void()> layoutApplied;
        /** The displays a stored size is resolved against; the desktop's when empty. */
        std::function<std::vector<WindowGeometry::Display>()> displays;
        /** The window's bounds on the screen; empty while it is not on the desktop. */
        std::function<juce::Rectangle<int>()> windowScreenBounds;
        /** Saves the working layout soon. */
        std::function<void()> scheduleSave;
        /** A layout's stored size was resolved: the window takes it on. */
        std::function<void (juce::Point<int> size)> contentSizeResolved;
        /** The layout's own content size while the window's is not (full screen covers the
            display whatever the layout's size); empty otherwise. */
        std::function<std::optional<juce::Point<int>>()> ownSizeWhileFullScreen;
    };

    /** The services and the canvas outlive the controller. */
    LayoutLevelController (LayoutLevelState::Engine engine, bool standalone, WidgetCanvas& canvas, Hooks hooks);
    ~LayoutLevelController();

    /** Writes the window-level state into a layout's root (with the window size and the plug-in
        state only into files), then what was read and not interpreted. */
    void write (juce::XmlElement& root, bool withWindowSize);
    /** Reads a layout root's window-level state into the engine and the window, keeping what it
        does not interpret and any plug-in state handed over for the plug-in to restore. */
    void read (const juce::XmlElement& root);
    /** A layout's stored content size: opened at, or replaced (and saved soon) when it lies on
        the size floor. */
    void resolveSize (int width, int height);

    /** A plug-in loaded: from now on layouts carry the live plug-in's state. */
    void pluginLoaded() { unrestoredPluginState.reset(); }

private:
    LayoutLevelState::WindowValues windowValues() const;

    LayoutLevelState::Engine engine;
    const bool standalone;
    WidgetCanvas& canvas;
    Hooks hooks;
    std::unique_ptr<juce::XmlElement> extras;                // the root's attributes and children as read, but the widgets
    std::unique_ptr<juce::XmlElement> unrestoredPluginState; // read from a layout; the plug-in has not loaded it yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutLevelController)
};
