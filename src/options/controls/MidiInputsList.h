#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The MIDI inputs list of the Devices page: a check box, the input's name and a speaker mark
    per row. It draws the rows it was last given and says where a click landed; the panel
    decides what the click does. [[ message_thread ]]
*/
class MidiInputsList : public juce::ListBoxModel
{
public:
    enum class Hit
    {
        row,    // the check box, the name or a gap: switches the input on or off
        speaker // the speaker mark: silences or unsilences an enabled input
    };

    static constexpr int kRowHeight = 26;

    /** One input as the list shows it. */
    struct Row
    {
        juce::MidiDeviceInfo device;
        bool enabled = false; // feeds the instrument and the widgets
        bool silent = false;  // drives the widgets only
    };

    std::vector<Row> rows;
    std::function<void (const Row& row, Hit hit)> onClick;
    juce::ListBox* listBox = nullptr; // the list that shows this model

    /** Where a click in a row of this size lands. */
    static Hit hitAt (juce::Point<int> p, int width, int height);

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
};
