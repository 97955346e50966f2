// The main of the benchmarks: as the application does before it makes its processor, the UI
// settings' rows are registered first, so the benches that make one read and write what it does.
// Xlib's declarations, for the X server set up below: compiled on its own, as such files are.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "uisettings/UiSettingsRows.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
/** JUCE looks up the atoms a window manager makes only if they exist, once, when it first opens
    the display; on a virtual display with no window manager they exist only once some client has
    made them. A benchmark that opens a window after an earlier one set JUCE up without any gave
    the window properties with no atom, and each frame asked for one. They are made here first,
    as a desktop's window manager would, on a connection held to the end (the server forgets its
    atoms when its last client leaves). */
void makeWindowManagerAtoms()
{
    static auto* display = ::XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        ::XInternAtom (display, name, False);
    ::XFlush (display);
}

/** JUCE hands the X server's errors to a handler of its own only in an application; here Xlib's
    default one would end the whole run at the first. The first is told and the run goes on, as
    the application's would. */
int reportXError (::Display* display, ::XErrorEvent* event)
{
    static int count = 0;
    if (count++ == 0)
    {
        char text[200] = {};
        ::XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error, carried on (later ones are not told): %s (request %d)\n", text, (int) event->request_code);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Linked here, so the handler stays while JUCE loads and unloads the library around it.
    ::XSetErrorHandler (reportXError);
    makeWindowManagerAtoms();
    UiSettingsRows::registerOnce();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
