#pragma once

namespace juce
{
class Component;
}

/** Native window services the main window asks for. On this platform full screen is the
    framework window's own mode; a platform layer can take these over without the callers
    changing. [[ message_thread ]]
*/
namespace TonariumNative
{
/** Whether the top-level window holding `window` is full screen; false without one. */
bool isFullScreen (juce::Component* window);

/** Switches the top-level window holding `window` into or out of full screen. */
void toggleFullScreen (juce::Component* window);
} // namespace TonariumNative
