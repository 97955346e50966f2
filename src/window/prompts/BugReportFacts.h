#pragma once

#include "online/CrashReports.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The facts every bug report carries about the application, the machine, the audio and MIDI
    set-up and recent crashes, as one JSON object whose keys keep a fixed order. The main window
    gathers the values; toObject lays them out. */
namespace BugReportFacts
{
constexpr int kSummaryChars = 3000;

struct MidiInput
{
    juce::String name;
    bool listening = false;
};

struct Facts
{
    juce::String appVersion, os, device, cpu;
    int cpuCores = 0;
    int ramMB = 0;
    juce::String language, wrapper;
    std::optional<juce::String> host; // only outside the standalone application
    double sampleRate = 0.0;
    int blockSize = 0;
    juce::String layout;
    int editorWidth = 0, editorHeight = 0;
    int sourceMode = 0;
    std::optional<juce::String> hostedPlugin;    // only while a plug-in is loaded
    std::optional<juce::String> audioDeviceType; // only with a device open
    std::optional<juce::String> audioDevice;     // only where the device manager is reachable
    std::vector<MidiInput> midiInputs;
    juce::Array<TonariumCrashReports::Crash> crashes;
};

/** The machine's part: version, system, device, processor, memory and language. */
Facts machineFacts();

/** The object, keys in their fixed order; optional keys only when set, "recentCrashes" only when
    there are crashes. */
juce::DynamicObject::Ptr toObject (const Facts& facts);
} // namespace BugReportFacts
