#pragma once

#include <array>
#include <cstdint>
#include <optional>

/** How fast a pushed source's clock runs against the engine's, from the frames that arrive.

    Each read adds a point: engine frames asked for, source frames arrived. The points scatter
    about the clock's line by how late a chunk came and how late the engine read: chunks of 10 to
    40 ms, a sound server's stall, an engine thread woken late. Half a second of points makes one
    bin, whose value is the mean of its upper half (the top 5 % left out): it sits near the prompt
    points, and is moved neither by the late chunks below nor by a few late reads above. A
    least-squares line through the bins gives the rate.

    A bin far off the line is left out; two in a row, off the same way, are a shift (a stall that
    lost frames, an engine that lost time) and start a new segment. The segments share one slope
    and each keeps its own offset, so no shift tilts it. The drift to follow is that slope drawn
    toward none by how uncertain it is, taking the bins' scatter as no less than the few ms a
    sound server's latency wanders by: clocks run within a few hundred ppm of each other, while a
    latency that slides for ten seconds and jumps back looks like hundreds to a short line. So a
    real drift is followed within a minute or two, and until then the cushion carries it.

    Where the reads' times are known, each read is placed where a prompt read would have been:
    the engine's frames count its device's clock only as long as it keeps pace, and an engine
    held back (a stall, then a burst of reads catching up; seconds of reads slower than the
    clock) sees more arrive than its frames account for, which is no change of the source's
    clock. The reads that keep pace best set how late a prompt read comes; an engine that stays
    behind by the same amount for a second has lost that time for good, and a new segment starts.

    Fixed storage, no allocation, no lock: the audio thread is its only user.
*/
class SourceClockEstimate
{
public:
    /** Forgets everything, for a source whose nominal ratio (source frames per engine frame) is
        ratio, at engineRate engine frames a second. */
    void restart (double ratio, double engineRate);

    /** A break the caller knows of (the source stopped, the reader primes again): the next
        point starts a new segment, and what the others measured stays. */
    void breakSegment();

    /** One read: engine frames asked for and source frames arrived, each counted from any origin
        that stays put until the next break, and the time of the read in seconds on a steady
        clock, when known. */
    void add (std::int64_t engineFrames, std::int64_t arrivedFrames, std::optional<double> readSeconds = {});

    /** The source clock's drift from its nominal rate (+1e-6: one ppm fast), as the reader
        should follow it. */
    [[nodiscard]] double drift() const noexcept { return estimate; }

    /** The measured drift before it is drawn toward none, and how uncertain it is. */
    [[nodiscard]] double measuredDrift() const noexcept { return measured; }
    [[nodiscard]] double uncertainty() const noexcept { return spread; }

    /** Whether the measurement stands on bins enough to take its scatter at its word. */
    [[nodiscard]] bool settled() const noexcept { return isSettled; }

    static constexpr double kBinSeconds = 0.5;
    static constexpr double kLowQuantile = 0.5; // a bin's value: the mean of its points between these
    static constexpr double kHighQuantile = 0.95;
    static constexpr double kOffBinSeconds = 0.01;  // a bin this far off the line is off it
    static constexpr double kWanderSeconds = 0.012; // a sound server's latency wanders this much
    static constexpr double kMaxSegmentSeconds = 120.0;
    static constexpr double kTypicalDrift = 100.0e-6; // clocks drift this much, give or take
    static constexpr double kStandsOut = 2.0;         // uncertainties a measurement must stand out by
    static constexpr double kFollowSeconds = 1.0;
    static constexpr double kLatenessCreep = 200.0e-6; // an engine's device clock runs this near the steady one
    static constexpr double kLostSeconds = 0.5;        // reads all this late, twice in a row alike: time lost
    static constexpr int kSegments = 8;
    static constexpr int kBinPoints = 512; // reads kept per bin; later ones are left out

private:
    struct Bin
    {
        double x = 0.0, y = 0.0;
    };

    /** Bins since a break or a shift, as running means and co-moments. */
    struct Segment
    {
        void clear();
        void add (Bin b);

        int bins = 0;
        double firstX = 0.0, lastX = 0.0;
        double meanX = 0.0, meanY = 0.0, sumXX = 0.0, sumXY = 0.0, sumYY = 0.0;
    };

    void closeBin();
    void place (Bin b);
    [[nodiscard]] double offLine (Bin b) const;
    void startSegment();
    void solve();
    [[nodiscard]] double slopeForChecks() const;
    [[nodiscard]] bool engineLostTime (double readSeconds);
    [[nodiscard]] double lateness (double x, double readSeconds);

    std::array<Segment, kSegments> segments;
    int current = 0, used = 0;
    bool pendingBreak = true;
    std::int64_t originX = 0, originY = 0;
    double ratio = 1.0, engineRate = 48000.0;

    std::array<double, kBinPoints> binValues {};
    int binCount = 0;
    double binSumX = 0.0, binStart = 0.0, lastX = 0.0;
    bool binOpen = false;

    Bin pending, provisional;
    bool hasPending = false, hasProvisional = false;

    // How far behind the steady clock the engine reads, in engine frames: the prompt reads' level
    // (lateRef), and the least of each kLostSeconds of reads beyond it.
    bool lateStarted = false;
    double lateRef = 0.0, lastReadSeconds = 0.0;
    double windowStart = 0.0, windowLeast = 0.0, previousWindowLeast = 0.0;

    double measured = 0.0, spread = 0.0, estimate = 0.0;
    bool hasMeasurement = false, isSettled = false;
};
