/*
 * Turns environment text into switch values and supplies the pure calculations for stress bursts,
 * the demo cycle and free space above a frame. Apart from read, which calls the lookup it is
 * given, each function depends on its arguments alone. For the demo, demoNotes picks the notes for
 * a time and demoState turns such notes into a MusicState.
 */
#include "canvas/FxDeveloperSwitches.h"

#include <algorithm>
#include <cmath>

FxDeveloperSwitches FxDeveloperSwitches::read (const std::function<juce::String (const char*)>& environment)
{
    FxDeveloperSwitches s;
    if (environment == nullptr)
        return s;

    s.stress = environment ("TONARIUM_FX_STRESS").trim().getIntValue();
    if (s.stress > 0)
        s.bottom = environment ("TONARIUM_FX_STRESS_AREA") == "bottom";

    s.demo = environment ("TONARIUM_FX_DEMO") == "1";
    if (s.demo)
    {
        const auto style = environment ("TONARIUM_FX_STYLE");
        // Unset means "force nothing"; text that is not a number reads as 0.
        s.forced = style.isEmpty() ? -1 : style.trim().getIntValue();
    }
    return s;
}

int FxDeveloperSwitches::stressRequest (int stress, int particleCount)
{
    if (stress <= 0 || particleCount >= stress)
        return 0;
    // A target of 1000 asks for 50 a frame, and a target of 100 for 20 instead of 5. The last
    // burst may overshoot: 95 of 100 still asks for 20.
    return std::max (20, stress / 20);
}

juce::Rectangle<int> FxDeveloperSwitches::stressArea (juce::Rectangle<int> layerBounds, bool bottomThird)
{
    if (! bottomThird)
        return layerBounds;
    return layerBounds.withTop (layerBounds.getBottom() - layerBounds.getHeight() / 3);
}

std::vector<int> FxDeveloperSwitches::demoNotes (double seconds)
{
    static constexpr int chords[4][4] = { { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 57, 60, 65 }, { 43, 59, 62, 67 } };
    static constexpr int run[8] = { 60, 64, 67, 72, 76, 79, 84, 79 };

    // fmod keeps the sign of its first argument, so a negative time is shifted into the loop: -1
    // becomes 8.6.
    auto t = std::fmod (seconds, 9.6);
    if (t < 0.0)
        t += 9.6;

    // Four chords of 1.6 s, each silent for its last 0.4 s: t = 3.5 is 0.3 s into the third chord.
    if (t < 6.4)
    {
        const auto phase = std::fmod (t, 1.6);
        if (phase >= 1.2)
            return {};
        const auto& chord = chords[std::clamp ((int) (t / 1.6), 0, 3)];
        return { chord[0], chord[1], chord[2], chord[3] };
    }
    if (t < 8.0)
    {
        // Eight single notes, one every 0.2 s, each sounding for the first three quarters of its
        // step.
        const auto x = (t - 6.4) / 0.2;
        if (x - std::floor (x) >= 0.75)
            return {};
        return { run[(int) std::floor (x) % 8] };
    }
    return { 36, 72 };
}

MusicState FxDeveloperSwitches::demoState (const std::vector<int>& notes)
{
    MusicState state;
    state.notes = notes;
    std::sort (state.notes.begin(), state.notes.end());
    state.held = state.notes;
    // Pitch classes keep the order of their first note from below: 45, 57, 60, 64 gives 9, 0, 4.
    for (auto n : state.notes)
        if (std::find (state.pitchClasses.begin(), state.pitchClasses.end(), n % 12) == state.pitchClasses.end())
            state.pitchClasses.push_back (n % 12);
    state.rootPc = state.notes.empty() ? -1 : state.notes.front() % 12;
    return state;
}

float FxDeveloperSwitches::headroom (juce::Rectangle<int> r, const std::vector<juce::Rectangle<int>>& others)
{
    auto room = r.getY();
    for (const auto& o : others)
    {
        if (o.getY() >= r.getY())
            continue;
        // Frames side by side give a negative overlap. Multiplying by 5 avoids a rounded division:
        // a width of 100 needs 20 shared pixels.
        const auto overlap = std::min (r.getRight(), o.getRight()) - std::max (r.getX(), o.getX());
        if (5 * overlap >= r.getWidth())
            room = std::min (room, std::max (0, r.getY() - o.getBottom()));
    }
    return (float) room;
}
