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
/** Whether the top-level window holding `window` is full screen; false without one. This and the
    toggle ask the display, and leave none of the window's events waiting unseen in Xlib's queue
    (the window manager's resize in full screen among them). */
bool isFullScreen (juce::Component* window);

/** Switches the top-level window holding `window` into or out of full screen. */
void toggleFullScreen (juce::Component* window);

/** Puts the top-level window holding `window` back into full screen after its native window was
    made anew (a change of transparency does that) while it was full screen: a window manager
    keeps that state on the native window, so the new one starts without it. The window first
    takes the place it had before full screen, which leaving full screen, by either key, gives
    back. Nothing where no window manager runs (the framework keeps the state) or where the new
    window is full screen already. */
void resumeFullScreen (juce::Component* window);

/** Whether a window brought to the front takes the keyboard. */
enum class Focus
{
    take,
    leave
};

/** Brings the top-level window holding `window` in front of the others, and gives it the keyboard
    unless asked to leave it where it is. The framework only asks a window manager to (EWMH);
    where none runs, the window is raised here, as nothing else would. A hidden window stays
    hidden. */
void bringToFront (juce::Component* window, Focus focus = Focus::take);

/** Whether a window of its own on the desktop can be see-through: a compositing manager runs
    on the display (it owns the selection "_NET_WM_CM_S<screen>"). Without one, the transparent
    pixels of such a window show black over whatever lies below it. */
bool seeThroughDesktopWindows();
} // namespace TonariumNative
