#pragma once

#include <juce_core/juce_core.h>

/** One audio source as the main window describes it to the options panel's sources list: the
    application's own instrument, desktop audio or the audio input. A plain copy; the window
    pushes a fresh set every frame. */
struct AudioSourceDesc
{
    juce::String label;
    int kind = 0; // a SourceSlots number: 0 own instrument, 1 desktop audio, 2 audio input
    bool enabled = false;
    bool available = true;      // false: the platform cannot capture it (shown, inert)
    float gain = 1.0f;          // linear, 0 .. 1.5
    juce::uint32 trackMask = 1; // bit 0 = T1 .. bit 3 = T4
    bool recording = false;     // a take runs: its tracks may not change
    bool isInput = false;       // only the audio input can be folded to mono
    bool mono = false;
};
