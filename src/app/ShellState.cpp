/*
 * Moves the standalone application's state between live objects and a property set: processor
 * state as base-64 text, device setup as XML, the window's corner as two integers. The save
 * functions only set values, so writing them to disk is left to the caller. Stored processor state
 * is checked before it is decoded, and comes back as nothing when it fails. The placement
 * arithmetic works on plain rectangles and reads neither settings nor screen.
 */
#include "app/ShellState.h"

#include "base/SafeXml.h"
#include "base/SettingText.h"
#include "platform/X11WindowPlace.h"

juce::File ShellState::settingsFile()
{
    return juce::File ("~/.config").getChildFile ("Tonarium.settings");
}

void ShellState::saveProcessor (juce::PropertySet& settings, juce::AudioProcessor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    settings.setValue (Keys::processorState, data.toBase64Encoding());
}

std::optional<juce::MemoryBlock> ShellState::savedProcessorState (juce::PropertySet& settings)
{
    // JUCE's form: the byte count, a dot, then six bits a character. Its decoder allocates the
    // count it reads before looking at the text, so a count the text cannot hold is refused first.
    const auto text = settings.getValue (Keys::processorState);
    const auto count = text.upToFirstOccurrenceOf (".", false, false);
    const auto characters = (juce::int64) (text.length() - count.length() - 1);

    // Without a dot, count is the whole text and characters is -1, so the text is refused. Ten
    // digits at most keep the multiplication by 8 well inside 64 bits. "3.abcd" declares 24 bits
    // and holds 24, so it passes; "4.abcd" declares 32 and is refused.
    if (count.isEmpty() || count.length() > 10 || ! count.containsOnly ("0123456789") || characters < 0
        || count.getLargeIntValue() * 8 > characters * 6)
        return std::nullopt;

    juce::MemoryBlock data;

    if (! data.fromBase64Encoding (text) || data.isEmpty())
        return std::nullopt;

    return data;
}

bool ShellState::restoreProcessor (juce::PropertySet& settings, juce::AudioProcessor& processor)
{
    const auto data = savedProcessorState (settings);

    if (! data.has_value())
        return false;

    processor.setStateInformation (data->getData(), (int) data->getSize());
    return true;
}

void ShellState::saveDevices (juce::PropertySet& settings, juce::AudioDeviceManager& devices)
{
    auto xml = devices.createStateXml();
    settings.setValue (Keys::deviceSetup, xml.get());
    // A flag not stored yet is written as true.
    settings.setValue (Keys::muteInput, settings.getBoolValue (Keys::muteInput, true));
}

std::unique_ptr<juce::XmlElement> ShellState::savedDevices (juce::PropertySet& settings)
{
    return SafeXml::parse (settings.getValue (Keys::deviceSetup));
}

std::optional<juce::Point<int>> ShellState::savedWindowPosition (juce::PropertySet& settings)
{
    // One coordinate alone counts as no saved position.
    if (! settings.containsKey (Keys::windowX) || ! settings.containsKey (Keys::windowY))
        return std::nullopt;

    // The settings file is outside text: numbers go through the guarded reader.
    const auto coordinate = [&settings] (juce::StringRef key)
    { return SettingText::readInt (settings.getValue (key)); };

    return juce::Point<int> { coordinate (Keys::windowX), coordinate (Keys::windowY) };
}

void ShellState::saveWindowPosition (juce::PropertySet& settings, juce::Point<int> topLeft)
{
    settings.setValue (Keys::windowX, topLeft.x);
    settings.setValue (Keys::windowY, topLeft.y);
}

void ShellState::saveWindowPosition (juce::PropertySet& settings, juce::Component& window)
{
    saveWindowPosition (settings, X11WindowPlace::topLeft (window).value_or (window.getPosition()));
}

juce::Rectangle<int> ShellState::windowPlacement (juce::Point<int> size, std::optional<juce::Point<int>> savedCorner, juce::Rectangle<int> displayHoldingCorner, juce::Rectangle<int> mainDisplay)
{
    if (! savedCorner.has_value())
        return { mainDisplay.getCentreX() - size.x / 2, mainDisplay.getCentreY() - size.y / 2, size.x, size.y };

    // A window larger than the display keeps its left or top edge on it.
    const auto& area = displayHoldingCorner;
    // On a display from 0 to 1920, a window 800 wide may start between 0 and 1120, so a saved 1500
    // becomes 1120. At 2000 wide the upper limit would be -80; jmax raises it to 0, because jlimit
    // needs its limits in order.
    const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.x), savedCorner->x);
    const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.y), savedCorner->y);
    return { x, y, size.x, size.y };
}
