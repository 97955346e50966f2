#pragma once

#include "music/ChordDictionary.h"
#include "music/MusicState.h"
#include "music/NoteNames.h"
#include "support/FakeMidiPorts.h"
#include "support/TestMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Widgets in these tests never open a device. */
inline MidiPorts& noMidiPorts()
{
    static FakeMidiPorts ports;
    return ports;
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods, juce::Point<float> downPosition)
{
    return mouseEventOn (component, position, mods, downPosition);
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return mouseAt (component, position, mods, position);
}

/** Paints a component into an image of its size, as the screen would. */
inline juce::Image paintedImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** Puts the application's naming style back after a test that sets it. */
struct RestoreAppFormat
{
    int saved = NoteNames::appFormat();
    ~RestoreAppFormat() { NoteNames::setAppFormat (saved); }
};

/** Installs a user definition list for one test and puts the previous one back. */
struct ScopedDefinitions
{
    explicit ScopedDefinitions (std::vector<ChordDefinition> list)
        : saved (ChordDictionary::definitions())
    {
        ChordDictionary::setDefinitions (std::move (list));
    }
    ~ScopedDefinitions() { ChordDictionary::setDefinitions (saved); }

    std::vector<ChordDefinition> saved;
};

/** Runs the message loop for a while: posted calls, call-out box dismissals, repaints. */
inline void pumpMessages (int milliseconds = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
