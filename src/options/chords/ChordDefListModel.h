#pragma once

#include "music/ChordDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The model of the chord definitions list. Rows are components (ChordDefRowComponent); a row's
    switch, scope pill and "Delete" change the list it is given in place, refresh the list box and
    report through `onChanged`; "Edit" asks `onEdit` to open the row. Switching a definition on
    switches off every other one with the same shape, so one label at most is in force per shape.
    The list and list box are the owner's and outlive the model. [[ message_thread ]]
*/
class ChordDefListModel : public juce::ListBoxModel
{
public:
    ChordDefListModel (std::vector<ChordDefinition>& definitionsToShow, juce::ListBox& box)
        : definitions (definitionsToShow)
        , listBox (box)
    {
    }

    std::function<void()> onChanged;      // the list was edited in place
    std::function<void (int row)> onEdit; // "Edit" on a row still in the list

    /** The row actions, as the row's clicks call them; a row no longer in the list does nothing. */
    void toggle (int row);
    void toggleScope (int row);
    void remove (int row);
    void edit (int row);

    int getNumRows() override { return (int) definitions.size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

private:
    bool holds (int row) const noexcept { return row >= 0 && row < (int) definitions.size(); }
    void changed();

    std::vector<ChordDefinition>& definitions;
    juce::ListBox& listBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDefListModel)
};
