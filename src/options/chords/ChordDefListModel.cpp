/*
 * Turns clicks on a row into edits of the shared definitions vector. refreshComponentForRow ties
 * each row component to its current index, the row's callbacks come back through the action
 * methods, and changed() then refreshes the list box before telling the owner. Each action checks
 * its index first, since a callback can outlive the row it was made for.
 */
#include "options/chords/ChordDefListModel.h"

#include "options/chords/ChordDefRowComponent.h"

juce::Component* ChordDefListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! holds (row))
    {
        delete existing; // the list box hands ownership of a row it no longer needs to us
        return nullptr;
    }
    auto* rowComponent = dynamic_cast<ChordDefRowComponent*> (existing);
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new ChordDefRowComponent();
    }
    // A reused row may now show another definition: rewire it for this index.
    rowComponent->onSwitchToggled = [this, row]
    { toggle (row); };
    rowComponent->onScopeToggled = [this, row]
    { toggleScope (row); };
    rowComponent->onEditClicked = [this, row]
    { edit (row); };
    rowComponent->onDeleteClicked = [this, row]
    { remove (row); };
    // Comes last so that the row shows the definition its new callbacks act on.
    rowComponent->show (definitions[(size_t) row]);
    return rowComponent;
}

void ChordDefListModel::changed()
{
    // The list box is refreshed before onChanged runs, so the owner's handler finds the rows
    // already matching the vector.
    listBox.updateContent();
    listBox.repaint();
    if (onChanged)
        onChanged();
}

void ChordDefListModel::toggle (int row)
{
    if (! holds (row))
        return;
    auto& d = definitions[(size_t) row];
    d.on = ! d.on;
    // Runs only when switching on; switching off leaves the others alone. Comparing addresses
    // keeps d itself on, even among entries with equal masks.
    if (d.on)
        for (auto& other : definitions)
            if (&other != &d && other.mask == d.mask)
                other.on = false;
    changed();
}

void ChordDefListModel::toggleScope (int row)
{
    if (! holds (row))
        return;
    auto& d = definitions[(size_t) row];
    d.session = ! d.session;
    changed();
}

void ChordDefListModel::remove (int row)
{
    if (! holds (row))
        return;
    // Later rows move up one index: after removing row 1 of three, the old row 2 is row 1. The
    // callbacks hold plain indexes, so changed() must follow to have the rows wired again.
    definitions.erase (definitions.begin() + row);
    changed();
}

void ChordDefListModel::edit (int row)
{
    if (holds (row) && onEdit)
        onEdit (row);
}
