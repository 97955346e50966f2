#pragma once

#include <functional>

/** Makes a window's seam for "can desktop windows be see-through?" (a compositing manager runs)
    answer as told while this lives, then gives it back its own answer. */
struct ScopedSeeThroughDesktop
{
    ScopedSeeThroughDesktop (std::function<bool()>& seamToSet, bool seeThrough)
        : seam (seamToSet)
        , previous (seamToSet)
    {
        seam = [seeThrough]
        { return seeThrough; };
    }
    ~ScopedSeeThroughDesktop() { seam = previous; }

    std::function<bool()>& seam;
    const std::function<bool()> previous;
};
