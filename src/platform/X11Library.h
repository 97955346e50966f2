#pragma once

#include <dlfcn.h>

namespace X11Library
{
/** Pins libX11 in the process for good. JUCE opens libX11 itself and closes it at shutdown;
    once it is unmapped, the sanitizers can no longer read its frames: LeakSanitizer reports
    what it still held as leaks of an unloaded module, and ThreadSanitizer refuses the unload of
    a library it was told to ignore. A held reference with RTLD_NODELETE keeps it mapped until
    the process ends. Call before JUCE's first window. [[ message_thread ]] */
inline void keepLoaded()
{
    // The handle is left open on purpose: closing it would undo the pin.
    [[maybe_unused]] auto* handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
} // namespace X11Library
