#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Where and how the standalone application keeps its own state: one properties file,
    $XDG_CONFIG_HOME/Tonarium.settings, whose keys and formats earlier releases wrote, so a
    settings file saved by any of them loads unchanged. [[ message_thread ]]
*/
namespace ShellState
{
/** The settings file's keys, as the file has always stored them. */
namespace Keys
{
    constexpr auto processorState = "filterState"; // the processor's state, base-64
    constexpr auto deviceSetup = "audioSetup";     // the device manager's state XML
    constexpr auto muteInput = "shouldMuteInput";  // kept for older releases, which read it
    constexpr auto windowX = "windowX";            // the window's last top-left corner
    constexpr auto windowY = "windowY";
} // namespace Keys

/** The settings file (see ShellSettings). */
juce::File settingsFile();

/** Stores the processor's state under Keys::processorState. */
void saveProcessor (juce::PropertySet& settings, juce::AudioProcessor& processor);

/** The processor state stored under Keys::processorState, decoded; nothing when it is absent,
    empty or undecodable, or declares more bytes than its text holds. */
std::optional<juce::MemoryBlock> savedProcessorState (juce::PropertySet& settings);

/** Gives the processor the state savedProcessorState finds; returns whether there was one
    (without one the processor is left as it is). */
bool restoreProcessor (juce::PropertySet& settings, juce::AudioProcessor& processor);

/** Stores the device manager's state, and carries the input-mute flag through unchanged. */
void saveDevices (juce::PropertySet& settings, juce::AudioDeviceManager& devices);

/** The stored device setup, or null when there is none or the guarded reader refuses it. */
std::unique_ptr<juce::XmlElement> savedDevices (juce::PropertySet& settings);

/** The stored window corner, when both coordinates were saved. */
std::optional<juce::Point<int>> savedWindowPosition (juce::PropertySet& settings);

void saveWindowPosition (juce::PropertySet& settings, juce::Point<int> topLeft);

/** Stores the corner where the window stands now. That is the X server's: JUCE moves the
    component only when it reads the move, and a quit can be taken before it has. Without an X
    window, the component's corner. */
void saveWindowPosition (juce::PropertySet& settings, juce::Component& window);

/** Where a window of the given size goes: its saved corner moved just far enough to lie on the
    user area of the display holding it, or centred on the main display's user area without one. */
juce::Rectangle<int> windowPlacement (juce::Point<int> size, std::optional<juce::Point<int>> savedCorner, juce::Rectangle<int> displayHoldingCorner, juce::Rectangle<int> mainDisplay);
} // namespace ShellState
