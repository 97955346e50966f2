#pragma once

#include "window/frame/WindowGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class PlayService;
class PluginsService;
class PrefsService;
class SourcesService;

/** The state of the whole window that every layout file carries beside its widgets: look,
    backdrop, widget font, interface size, gutter, note source, instrument, aspect ratio and, in
    the standalone application, the audio sources and the hosted plug-in's state.

    Layout files are shared and edited by hand: a number that is not finite reads as missing,
    gains and the synth volume stay within their controls' ranges and a ratio that is not a
    positive finite number means free, so a damaged file can neither blast the output nor break
    the window's constrainer. [[ message_thread ]]
*/
namespace LayoutLevelState
{
/** The engine services the state is read into and written from; they outlive every use. */
struct Engine
{
    PrefsService& prefs;
    PlayService& play;
    SourcesService& sources;
    PluginsService& plugins;
};

/** The window's part of the state. */
struct WindowValues
{
    juce::String noteFont;
    int uiSize = 1;
    float uiScale = 1.0f;
    int sourceMode = 2;
    int liveSourceMode = 2;
    int pluginMode = 1;
    double aspectRatio = 0.0;
    int gutter = 0;
};

/** Appends the "Audio" child (standalone only; with the plug-in's state only into files) and
    the sixteen root attributes. `unrestoredPluginState`, when given, is a plug-in state read
    from a layout that has not been restored yet: it is written in place of the live plug-in's,
    so a save before the restore completes cannot replace it with an empty element. */
void write (juce::XmlElement& root, bool withWindowSize, const WindowValues& window, const Engine& engine, bool standalone, const juce::XmlElement* unrestoredPluginState);

/** Reads the root's attributes into the settings and the window values, and in the standalone
    application the "Audio" child into the sources and the plug-in state; then lets the engine
    follow the instrument id. Returns the plug-in state it handed over, if any. */
std::unique_ptr<juce::XmlElement> read (const juce::XmlElement& root, WindowValues& window, const Engine& engine, bool standalone);

/** The interface scale of a size: 0.9, 1.0 or 1.1. */
float scaleFor (int uiSize);

//==============================================================================
/** What opening a layout's stored content size comes to. */
struct Resolution
{
    juce::Point<int> target;
    bool replaced = false; // the stored size lay on the minimum-size floor and was replaced
    juce::String logLine;  // written when replaced
};

/** The content size a layout's stored (w, h) opens at. A size on the window's minimum-size floor
    is a clamp, not a choice: a default for the window's display (the one overlapping
    `windowScreenBounds` most, else the primary one) and the aspect ratio replaces it. */
Resolution resolve (int width, int height, double aspectRatio, const std::vector<WindowGeometry::Display>& displays, juce::Rectangle<int> windowScreenBounds);
} // namespace LayoutLevelState
