#pragma once

#include "base/SourceSlots.h"
#include "engine/settings/Settings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** The saved values the engine objects hold themselves (the synth, the source mixer, the
    recorder, the metronome and the MIDI file player). The processor copies them out of its
    objects for the session writer and applies what the reader returns. */
struct EngineSettings
{
    static constexpr double kMinBpm = 20.0; // the metronome's tempo range
    static constexpr double kMaxBpm = 400.0;

    static constexpr float kDefaultSynthVolume = 0.7f; // the synth's own default
    float synthVolume = kDefaultSynthVolume;

    /** The saved source slots, in SourceSlots::kSaved's order. */
    struct Source
    {
        float gain = 1.0f;
        int trackMask = 1; // bit k: feeds record track T(k+1)
    };
    std::array<Source, SourceSlots::kSaved.size()> sources;

    double recClipSeconds = 15.0;
    int recBitDepth = 32;
    juce::File recSaveDir;

    double metroBpm = 120.0;
    int metroNum = 4;
    int metroDen = 4;
    int metroSubdiv = 1;
    float metroVolume = 0.7f;
    int metroSound = 0;
    bool metroAccent = true;
    bool metroAudible = true;
    bool metroInCapture = false;
    bool metroHostSync = true;

    juce::String playerFile; // the loaded MIDI file; the processor loads it after the rest
    double playerTempoScale = 1.0;
    bool playerLoop = false;
    std::uint32_t playerTrackMute = 0;
    std::uint32_t playerTrackSolo = 0;
    bool playerMuteCh10 = true;
    bool playerProgramChanges = false;
};

/** Everything the session block holds, as values. */
struct SessionSettings
{
    Settings settings;
    EngineSettings engine;
};
