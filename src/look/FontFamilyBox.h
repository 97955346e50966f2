#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A menu of the font families the user may choose (HarmoFonts::availableFamilies): the two
    embedded families first, then the installed ones once they are read. The installed fonts
    arrive after the first frame, so the menu reads the list again whenever the look changes (as
    it does for every window when they arrive), when it is given a family and when it opens; a
    family it was given, or that the user picked, stays shown across a new list.
    Item ids: the no-family item, when there is one, is 1 and the families follow it; without one
    the families start at 1. [[ message_thread ]]
*/
class FontFamilyBox : public juce::ComboBox,
                      private juce::ComboBox::Listener
{
public:
    /** With a first item that stands for no family (empty), or with the families alone. */
    explicit FontFamilyBox (const juce::String& noFamilyText = {});
    ~FontFamilyBox() override;

    /** Selects the family when it is listed, else the first item, without notifying. Until
        then only the no-family item is selected, or nothing without one. */
    void showFamily (const juce::String& family);

    /** The family the selected item names; empty for the no-family item or no selection. */
    juce::String selectedFamily() const;

    /** The families listed now, in item order after the no-family item. */
    const juce::StringArray& families() const noexcept { return listed; }

    /** Reads the families again; the items change only when the list did. */
    void refreshFamilies();

    void showPopup() override;
    void lookAndFeelChanged() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    int firstFamilyId() const noexcept { return noFamilyItem.isEmpty() ? 1 : 2; }
    void selectWanted();

    const juce::String noFamilyItem;
    juce::StringArray listed;
    juce::String wanted; // the family to show, whatever the list holds now
    bool given = false;  // a family was shown or picked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontFamilyBox)
};
