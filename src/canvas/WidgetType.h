#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

class AudioTap;
class CameraDevices;
class Metronome;
class MidiFileTransport;
class WidgetMidiHub;
class VizWidget;

/** What a widget type's factory may take from the engine, filled once by the main window. Plain
    references and callables to objects that outlive every widget, so the window can point them
    at whichever engine interface serves them. [[ message_thread ]]
*/
struct WidgetContext
{
    juce::MidiKeyboardState& keyboardState;      // the keys every keyboard shares with the engine
    std::function<bool()> sustain;               // the sustain switch
    std::function<void (bool)> setSustain;       // flips it for every keyboard at once
    std::function<int (int note)> padLevel;      // a held note's velocity, 0 when up, 100 outside 0..127
    WidgetMidiHub& midiHub;                      // serves a widget's own input device
    const AudioTap& audioTap;                    // the output the analysers read
    const MidiFileTransport* midiFile = nullptr; // the MIDI file player's transport; null: no file
    Metronome* metronome = nullptr;              // the one metronome; null: no engine (never runs)
    CameraDevices* cameras = nullptr;            // where camera widgets open cameras; null: the system's
};

/** The palette section a type's tile stands in; sections are listed in this order. */
enum class WidgetCategory
{
    notesAndTheory,
    rhythmAndTiming,
    audioAndMetering
};

/** One widget type as the canvas, the catalogue and the palette know it. Each widget describes
    its own next to its files; the id is what layouts store, so it never changes once shipped. */
struct WidgetType
{
    using Factory = std::function<std::unique_ptr<VizWidget> (const WidgetContext&)>;

    juce::String id;
    juce::String title;   // shown on the frame and in the inspector
    juce::String caption; // the palette tile's, which may be shorter than the title
    WidgetCategory category = WidgetCategory::notesAndTheory;
    int paletteOrder = 0;           // place among its section's tiles, ascending
    int defaultW = 1, defaultH = 1; // cells, when added from the palette
    int minW = 1, minH = 1;         // cells
    Factory make;
};
