#pragma once

#include <cstdint>
#include <optional>

/** Decides when the standalone shell must write its settings: every 120 units of frame time (2 s)
    the stored revision (which moves on every change to the session or the device set-up) is
    compared with the one last written, and only a move asks for a write. The first check after
    start always writes. Nothing is serialised to find out. [[ message_thread ]] */
class StandaloneStateFlush
{
public:
    static constexpr double kCheckUnits = 120.0;

    /** Adds a frame's units; true when a check is due (the count then starts again). */
    bool due (double units);

    /** True when revision differs from the one last written, which it then becomes. */
    bool changed (std::uint64_t revision);

private:
    double unitsSinceCheck = 0.0;
    std::optional<std::uint64_t> lastWritten;
};
