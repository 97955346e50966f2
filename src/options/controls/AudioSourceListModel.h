#pragma once

#include "options/controls/AudioSourceDesc.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The audio sources list: one `SourceRowComponent` per description the main window pushed.
    A row's edit changes the model's copy first, so it shows at once, then leaves through the
    callbacks with the source's kind; the window's next push confirms or overrides it.
    [[ message_thread ]]
*/
class AudioSourceListModel : public juce::ListBoxModel
{
public:
    std::vector<AudioSourceDesc> sources;
    std::function<void (int kind, bool enabled)> onSourceEnabled;
    std::function<void (int kind, float gain)> onSourceGain;
    std::function<void (int kind, juce::uint32 trackMask)> onSourceTracks;
    std::function<void (int kind, bool mono)> onSourceMono;
    juce::ListBox* listBox = nullptr; // the list that shows this model; outlives nothing here

    int getNumRows() override { return (int) sources.size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {} // rows paint themselves
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

private:
    /** The row's copy, or null when the list no longer has the row. */
    AudioSourceDesc* rowAt (int row);
    void updateList();
};
