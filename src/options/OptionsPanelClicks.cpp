// Clicks on what the options pages paint: toggle-row texts, gradient tiles, accent and backdrop
// swatches, meter and note-name tiles, and the menus and picker they open.
#include "options/OptionsPanel.h"

#include "look/paint/GradientLibrary.h"

namespace
{
constexpr int kPickerWidth = 280, kPickerHeight = 300;

// Returns the position of the first cell holding the point, or -1 when none does. That position
// doubles as an index into the list the cells were laid out from, so cells have to be laid out in
// the same order as that list.
int hitIndex (const std::vector<juce::Rectangle<int>>& cells, juce::Point<int> p)
{
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].contains (p))
            return (int) i;
    return -1;
}
} // namespace

// Toggle rows are tried first whatever the page, then the tiles of the current page. The point is
// compared with rectangles the last layoutContent pass recorded, so it has to be in the same
// coordinates as laidOut and cellRects.
void OptionsPanel::onContentMouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    for (const auto& [area, toggle] : laidOut.toggleHits)
        if (toggle != nullptr && area.contains (p))
        {
            if (! toggle->isEnabled()) // a disabled switch ignores its row as it ignores the pointer
                return;
            // Flip first, then notify: onChange receives the new value.
            toggle->on = ! toggle->on;
            toggle->repaint();
            if (toggle->onChange)
                toggle->onChange (toggle->on);
            // Leaving at once matters as well as stopping at one hit: a handler that triggers a
            // layout pass replaces laidOut.toggleHits, the list this loop is walking.
            return;
        }

    if (currentPage == OptionsNav::interface)
    {
        clickInterfaceCells (e);
    }
    else if (currentPage == OptionsNav::meterGradient)
    {
        const int i = hitIndex (cellRects.meterMap, p);
        if (i < 0)
            return;
        // Kept before the overwrite because the reflow test needs both values: going from tile 0
        // to 2 reflows, going from 2 to 3 needs just the repaint.
        const int previous = state.meterMapIndex;
        state.meterMapIndex = i;
        if ((previous == 0) != (i == 0)) // the per-widget note comes or goes
            reflowKeepingScroll();
        repaint();
        if (onMeterColourMap)
            onMeterColourMap (i - 1);
    }
    else if (currentPage == OptionsNav::textAndNotes)
    {
        const int i = hitIndex (cellRects.noteName, p);
        if (i < 0)
            return;
        state.noteNamesIndex = i;
        repaint();
        if (onNoteNames)
            onNoteNames (i);
    }
}

// Tries the cell groups in turn and returns true as soon as one takes the click. A right click
// opens a menu on saved gradients and saved accents, does nothing on built-in gradients, and acts
// like a left click on the other cells.
bool OptionsPanel::clickInterfaceCells (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const bool popup = e.mods.isPopupMenu();

    if (const int i = hitIndex (cellRects.gradient, p); i >= 0)
    {
        const auto& builtIns = GradientLibrary::builtIns();
        // Gradient tiles run built-ins first, then the saved ones, then the tile that opens the
        // editor. With 6 built-ins and 2 saved, tiles 0 to 5 are built-in, 6 and 7 are saved, and
        // 8 opens the editor.
        const int listSize = (int) (builtIns.size() + state.savedGradients.size());
        if (i >= listSize)
        {
            // A null gradient opens the editor with nothing to edit, where the Edit menu item
            // passes the saved one. The open flag is set before the reflow so that the layout pass
            // runs with the new state.
            pageControls.gradientEditor.open (nullptr);
            state.gradientEditorOpen = true;
            reflowKeepingScroll();
        }
        else if (popup)
        {
            if (i >= (int) builtIns.size()) // the built-ins are not the user's to change
                showGradientMenu (i - (int) builtIns.size());
        }
        else
        {
            // Saved gradients have their own numbering from 0, so the count of built-ins comes
            // off: with 6 of them, tile 7 is saved gradient 1.
            gradientPicked (i < (int) builtIns.size() ? builtIns[(size_t) i] : state.savedGradients[(size_t) (i - (int) builtIns.size())]);
        }
        return true;
    }

    // An index past the palette is not taken as a hit, and the click goes on to the groups below.
    if (const int i = hitIndex (cellRects.accentSwatch, p); i >= 0 && i < (int) accentPalette().size())
    {
        pickAccent (accentPalette()[(size_t) i]);
        return true;
    }
    // layoutContent clears cellRects on each pass, so this rectangle is empty unless the current
    // layout placed the swatch.
    if (! cellRects.customSwatch.isEmpty() && cellRects.customSwatch.contains (p))
    {
        openAccentPicker();
        return true;
    }
    if (const int i = hitIndex (cellRects.savedSwatch, p); i >= 0 && i < (int) state.savedAccents.size())
    {
        if (popup)
            showSavedAccentMenu (i);
        else
            pickAccent (state.savedAccents[(size_t) i]);
        return true;
    }
    if (const int i = hitIndex (cellRects.backdropSwatch, p); i >= 0)
    {
        // The swatch index is also the backdropPalette index, so the two have to stay in the same
        // order. setCanvasColour finds the same index from a colour.
        state.backdropIndex = i;
        repaint();
        if (onCanvasBackgroundColour)
            onCanvasBackgroundColour (backdropPalette()[(size_t) i]);
        return true;
    }
    return false;
}

// Makes a solid colour current and reports it. It does not add the colour to the saved ones; that
// is left to commitSavedAccent.
void OptionsPanel::pickAccent (juce::uint32 argb)
{
    state.accentColour = argb;
    repaint();
    if (onAccentColour)
        onAccentColour (argb);
}

void OptionsPanel::gradientPicked (const SavedGradient& gradient)
{
    // The inner temporary paint exists to work out one solid colour that stands for the stops.
    // That colour is stored beside the stops, and accentColour takes it too, so code that needs a
    // single colour has one while a gradient is active.
    state.accentPaint = { AccentPaint { AccentPaint::kDefaultColour, gradient.stops }.representative(), gradient.stops };
    state.accentColour = state.accentPaint.colour;
    // Index 1 is the gradient style and 0 the solid one, as in setAccent. The control is set
    // directly, so its own handler does not run.
    pageControls.accentStyle.selectedIndex = 1;
    pageControls.accentStyle.repaint();
    if (onAccentPaint)
        onAccentPaint (state.accentPaint, true);
    repaint();
}

// Joins the built-in and saved lists in the order the tiles are laid out, so the result is a tile
// index. The first match wins when several gradients match the current paint, and -1 means that
// none does.
int OptionsPanel::selectedGradientTile() const
{
    auto list = GradientLibrary::builtIns();
    list.insert (list.end(), state.savedGradients.begin(), state.savedGradients.end());
    for (size_t i = 0; i < list.size(); ++i)
        if (isSelectedGradient (state.accentPaint, list[i]))
            return (int) i;
    return -1;
}

//==============================================================================
void OptionsPanel::showGradientMenu (int userIndex)
{
    if (userIndex < 0 || userIndex >= (int) state.savedGradients.size())
        return;
    juce::PopupMenu menu;
    menu.addItem (1, "Edit");
    menu.addItem (2, "Duplicate");
    menu.addSeparator();
    menu.addItem (3, "Delete");
    // The menu returns at once and the choice arrives later, when the panel may be gone. The safe
    // pointer turns null in that case and the choice is dropped.
    juce::Component::SafePointer<OptionsPanel> safe (this);
    menu.showMenuAsync ({}, [safe, userIndex] (int choice)
                        {
                            if (safe != nullptr)
                                safe->applyGradientMenuChoice (userIndex, choice); });
}

void OptionsPanel::applyGradientMenuChoice (int userIndex, int choice)
{
    auto& saved = state.savedGradients;
    // A menu closed without a choice reports 0. The index is checked again because the list may
    // have changed while the menu was open.
    if (choice <= 0 || userIndex < 0 || userIndex >= (int) saved.size())
        return;
    if (choice == 3)
    {
        saved.erase (saved.begin() + userIndex);
        if (onSavedGradientsChanged)
            onSavedGradientsChanged (saved);
    }
    else if (choice == 2)
    {
        // A separate copy is made before push_back, which may move the vector's elements. It gets
        // its own id so the two entries can be told apart, and it goes to the end so the existing
        // tiles keep their indices.
        auto copy = saved[(size_t) userIndex];
        copy.id = GradientLibrary::newId();
        copy.name += " copy";
        saved.push_back (std::move (copy));
        if (onSavedGradientsChanged)
            onSavedGradientsChanged (saved);
    }
    else if (choice == 1)
    {
        // Opening the editor leaves the saved list as it is, so this branch sends no change
        // callback.
        pageControls.gradientEditor.open (&saved[(size_t) userIndex]);
        state.gradientEditorOpen = true;
    }
    // Runs after each of the three choices, since a tile was added, a tile was removed or the
    // editor opened.
    reflowKeepingScroll();
}

void OptionsPanel::showSavedAccentMenu (int index)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Remove from saved");
    juce::Component::SafePointer<OptionsPanel> safe (this);
    menu.showMenuAsync ({}, [safe, index] (int choice)
                        {
                            if (safe != nullptr)
                                safe->applySavedAccentMenuChoice (index, choice); });
}

// Runs when the menu closes, so it checks the index against the list as it is now. Closing the
// menu without choosing gives 0 and changes nothing.
void OptionsPanel::applySavedAccentMenuChoice (int index, int choice)
{
    auto& saved = state.savedAccents;
    if (choice != 1 || index < 0 || index >= (int) saved.size())
        return;
    saved.erase (saved.begin() + index);
    if (onSavedAccentsChanged)
        onSavedAccentsChanged (saved);
    resized();
    repaint();
}

void OptionsPanel::openAccentPicker()
{
    const auto& theme = LookContext::of (*this).theme();
    auto picker = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourspace | juce::ColourSelector::showSliders, 4, 7);
    // The starting colour is set silently and before the listener is added, so opening the picker
    // does not count as picking a colour.
    picker->setCurrentColour (juce::Colour (state.accentColour), juce::dontSendNotification);
    picker->setSize (kPickerWidth, kPickerHeight);
    picker->setColour (juce::ColourSelector::backgroundColourId, juce::Colour (theme.panelFloat));
    picker->setColour (juce::ColourSelector::labelTextColourId, juce::Colour (theme.textPrimary));

    // A picker opened earlier may still be on screen. Detaching from it first keeps its late
    // changes and its closing from being taken for those of the new one.
    if (auto* previous = accentPicker.getComponent())
    {
        previous->removeChangeListener (this);
        previous->removeComponentListener (this);
    }
    picker->addChangeListener (this);
    picker->addComponentListener (this);
    // Taken before the move below, which hands ownership to the call-out box and leaves the local
    // pointer empty.
    accentPicker = picker.get();

    // With no parent component given, the call-out box expects its target in screen coordinates,
    // while the swatch rectangle is relative to content.
    const auto target = content.localAreaToGlobal (cellRects.customSwatch);
    juce::CallOutBox::launchAsynchronously (std::move (picker), target, nullptr);
}

// Saves the current accent colour and refreshes the panel if the saved list really changed.
void OptionsPanel::commitSavedAccent()
{
    if (! saveCustomAccent (state.accentColour))
        return;
    resized();
    repaint();
}

// Puts a new colour at the front, so the list runs from newest to oldest, and reports the change
// itself. It returns false and does nothing when the palette or the saved list already holds the
// colour; on true the caller has to refresh the layout.
bool OptionsPanel::saveCustomAccent (juce::uint32 argb)
{
    auto& saved = state.savedAccents;
    const auto& palette = accentPalette();
    if (std::find (palette.begin(), palette.end(), argb) != palette.end() || std::find (saved.begin(), saved.end(), argb) != saved.end())
        return false;
    saved.insert (saved.begin(), argb);
    // Cuts from the end, so a full list loses its oldest colour.
    if ((int) saved.size() > kMaxSavedAccents)
        saved.resize ((size_t) kMaxSavedAccents);
    if (onSavedAccentsChanged)
        onSavedAccentsChanged (saved);
    return true;
}
