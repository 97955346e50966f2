/*
 * Keeps a combo box in step with a font list that may change while the box lives. The wanted
 * family is stored by name, apart from the items, so refreshFamilies() can empty and refill the
 * menu and selectWanted() can find the choice again.
 */
#include "look/FontFamilyBox.h"

#include "look/HarmoFonts.h"

FontFamilyBox::FontFamilyBox (const juce::String& noFamilyText)
    : noFamilyItem (noFamilyText)
{
    addListener (this);
    refreshFamilies();
}

FontFamilyBox::~FontFamilyBox()
{
    removeListener (this);
}

void FontFamilyBox::showFamily (const juce::String& family)
{
    wanted = family;
    given = true;
    refreshFamilies();
    selectWanted();
}

juce::String FontFamilyBox::selectedFamily() const
{
    // With a no-family item the families start at id 2, so id 3 is listed[1]; id 1 gives -1 and no
    // selection gives -2, and both return empty.
    const int index = getSelectedId() - firstFamilyId();
    return juce::isPositiveAndBelow (index, listed.size()) ? listed[index] : juce::String();
}

void FontFamilyBox::refreshFamilies()
{
    auto families = HarmoFonts::availableFamilies();
    families.removeEmptyStrings();
    // The item count matters on the first call, when an empty family list equals the empty listed
    // but the no-family item must still be added.
    if (families == listed && getNumItems() > 0)
        return;

    listed = std::move (families);
    clear (juce::dontSendNotification);
    if (noFamilyItem.isNotEmpty())
        addItem (noFamilyItem, 1);
    for (int i = 0; i < listed.size(); ++i)
        addItem (listed[i], firstFamilyId() + i);
    selectWanted();
}

void FontFamilyBox::selectWanted()
{
    if (! given)
    {
        setSelectedId (noFamilyItem.isEmpty() ? 0 : 1, juce::dontSendNotification);
        return;
    }
    const int index = wanted.isEmpty() ? -1 : listed.indexOf (wanted);
    setSelectedId (index >= 0 ? firstFamilyId() + index : 1, juce::dontSendNotification);
}

void FontFamilyBox::showPopup()
{
    refreshFamilies();
    juce::ComboBox::showPopup();
}

void FontFamilyBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    refreshFamilies();
}

void FontFamilyBox::comboBoxChanged (juce::ComboBox*)
{
    // Only a choice that notifies comes here (the user's): the list's own changes send nothing.
    wanted = selectedFamily();
    given = true;
}
