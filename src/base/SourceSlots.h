#pragma once

#include <array>

/** The numbered slots of the source mixer, and the ones a session and a layout keep. The numbers
    are stored (as the order of the saved settings), so they never change. Defined here, below
    the engine, because the mixer, the settings table and the window's layout state all name
    them. [[ any_thread ]]
*/
namespace SourceSlots
{
constexpr int kApp = 0;     // the application's own sound
constexpr int kDesktop = 1; // desktop audio
constexpr int kInput = 2;   // the audio input
constexpr int kCount = 8;   // slots the mixer has; those past kInput are fed by nobody

/** Whether another thread feeds the slot through a ring of its own: only desktop audio and the
    input are; the application's sound is handed over in the audio callback itself. */
constexpr bool isPushed (int slot) noexcept
{
    return slot == kDesktop || slot == kInput;
}

/** A saved slot and the stems its stored names are built from ("srcAppGain" in a session,
    "appGain" in a layout's "Audio" child). */
struct Saved
{
    int slot;
    const char* sessionStem;
    const char* layoutStem;
};

/** The saved slots, in the order their settings are stored. */
constexpr std::array<Saved, 3> kSaved { {
    { kApp, "App", "app" },
    { kDesktop, "Desktop", "desktop" },
    { kInput, "Input", "input" },
} };
} // namespace SourceSlots
