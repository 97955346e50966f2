/*
 * Decides whether the canvas still matches its layout by comparing the XML it would write now with
 * the text kept from the last open, save or new layout. Menu choices that change the layout load,
 * save or clear the canvas first, then call setActive, then takeAsSaved. That order is needed:
 * setActive empties the kept text, and takeAsSaved fills it from the canvas as it then stands and
 * clears the changed mark. Both name prompts lead to saveAs, so a rename and a save under a new
 * name share one path.
 */
#include "window/layout/LayoutController.h"

#include "canvas/LayoutFile.h"
#include "canvas/WidgetCanvas.h"
#include "online/TonariumAnalytics.h"
#include "window/prompts/PromptsController.h"

LayoutController::LayoutController (WidgetCanvas& layoutCanvas, PromptsController& namePrompts, const juce::String& activeName, bool changed, Hooks layoutHooks)
    : canvas (layoutCanvas)
    , prompts (namePrompts)
    , hooks (std::move (layoutHooks))
    , active (activeName)
    , dirty (changed)
{
    // A layout that starts out changed has no known saved form. The text stays empty, and
    // layoutMayHaveChanged keeps the mark until the next save or load.
    if (! dirty)
        saved = savedForm();
}

void LayoutController::setDirty (bool changed)
{
    // The marker and the hooks are touched only when the mark flips, so this can be called after
    // each small edit.
    if (dirty == changed)
        return;

    dirty = changed;
    WidgetCanvas::setActivePresetDirty (changed);
    if (hooks.showActive != nullptr)
        hooks.showActive();
    if (hooks.repaint != nullptr)
        hooks.repaint();
}

void LayoutController::layoutMayHaveChanged()
{
    setDirty (saved.isEmpty() || savedForm() != saved);
}

juce::String LayoutController::savedForm() const
{
    // Built with the same flag each time, so two texts can be compared directly; a difference
    // anywhere in the XML counts as a change.
    return canvas.buildLayoutXml (true)->toString();
}

void LayoutController::takeAsSaved()
{
    saved = savedForm();
    setDirty (false);
}

void LayoutController::setActive (const juce::String& name)
{
    active = name;
    // The old text describes another layout. Without a takeAsSaved afterwards, the next
    // layoutMayHaveChanged would mark this one changed.
    saved = {};
    WidgetCanvas::setActivePreset (name);
    if (hooks.showActive != nullptr)
        hooks.showActive();
}

LayoutMenu::State LayoutController::menuState() const
{
    return { LayoutMenu::namesIn (WidgetCanvas::presetsDir()), WidgetCanvas::getDefaultPreset(), active, dirty, ! canvas.popOuts.isEmpty() };
}

void LayoutController::menuChosen (int result, const juce::StringArray& names)
{
    if (result >= LayoutMenu::firstLayout)
    {
        // Results from firstLayout upwards are positions in names, so firstLayout + 2 opens
        // names[2]; lower results are the fixed commands handled below.
        const int index = result - LayoutMenu::firstLayout;
        if (index >= names.size())
            return;

        // A layout whose file went since the menu was built is not on screen: nothing changes.
        const auto& name = names[index];
        if (! WidgetCanvas::presetExists (name))
            return;

        canvas.loadPreset (name);
        setActive (name);
        // The form is taken from the loaded canvas and not from the file's text, so a file written
        // in another form does not show as changed straight after opening.
        takeAsSaved();
        return;
    }

    const bool named = active.isNotEmpty();

    switch (result)
    {
        case LayoutMenu::saveChanges:
            if (named)
                saveActive();
            break;
        case LayoutMenu::saveAsNew:
            askToSaveAs ({});
            break;
        case LayoutMenu::rename:
            askToRename();
            break;
        case LayoutMenu::duplicate:
            if (named)
                askToSaveAs (active + " copy");
            break;
        case LayoutMenu::toggleDefault:
            if (named)
            {
                // Works as a switch: choosing it on the present default clears the default with an
                // empty name, otherwise the active layout becomes the default.
                WidgetCanvas::setDefaultPreset (active == WidgetCanvas::getDefaultPreset() ? juce::String() : active);
                if (hooks.showActive != nullptr)
                    hooks.showActive();
            }
            break;
        case LayoutMenu::deleteLayout:
            if (named)
            {
                // The active name is still needed for the deletion, so it is cleared only after
                // the canvas has fallen back to the default layout and been saved.
                WidgetCanvas::deletePreset (active);
                canvas.loadDefaultLayout();
                canvas.saveToFile();
                setActive ({});
                takeAsSaved();
            }
            break;
        case LayoutMenu::newLayout:
            newLayout();
            break;
        case LayoutMenu::bringAllBack:
            canvas.bringAllBack();
            break;
        default:
            break;
    }
}

void LayoutController::saveActive()
{
    if (active.isEmpty())
    {
        askToSaveAs ({});
        return;
    }

    canvas.saveAsPreset (active);
    takeAsSaved();
}

void LayoutController::askToSaveAs (const juce::String& suggested)
{
    // The typed name is trimmed and saveAs ignores an empty one, so confirming a blank field saves
    // nothing.
    prompts.askForName ("Save Layout As", "Name this layout", suggested.isNotEmpty() ? suggested : juce::String ("My Layout"), "Save", [this] (const juce::String& typed)
                        { saveAs (typed.trim()); });
}

// Renaming saves the canvas as it is now under the new name, so unsaved changes go into the new
// file while the old one keeps its last saved state.
void LayoutController::askToRename()
{
    if (active.isEmpty())
        return;

    // The old file stays: a rename keeps what was saved under the old name.
    prompts.askForName ("Rename Layout", "New name for this layout", active, "Rename", [this, oldName = active] (const juce::String& typed)
                        {
                            // The old name was captured by value, so the comparison holds even if
                            // the active layout changes while the prompt is open. An unchanged
                            // name saves nothing.
                            if (const auto name = typed.trim(); name != oldName)
                                saveAs (name); });
}

void LayoutController::saveAs (const juce::String& name)
{
    if (name.isEmpty())
        return;
    canvas.saveAsPreset (name);
    setActive (name);
    takeAsSaved();
}

void LayoutController::newLayout()
{
    // Undo steps and the remembered XML belong to the layout being left; keeping them would let an
    // undo bring its widgets back into the new one.
    canvas.undoStack.clear();
    canvas.redoStack.clear();
    canvas.lastSavedXml = {};

    canvas.bringAllBack();
    // The selection is emptied while the frames still exist, so it cannot refer to removed ones.
    canvas.selection.clear();
    canvas.refreshSelectionState();
    // Removing from the end keeps the remaining indexes valid.
    for (int i = canvas.frames.size(); --i >= 0;)
        canvas.frames.remove (i);

    // The default layout's look carries over; source, instrument, ratio and sources stay.
    if (const auto name = WidgetCanvas::getDefaultPreset(); name.isNotEmpty() && canvas.readLayoutExtras)
    {
        if (const auto styled = LayoutFile::read (WidgetCanvas::presetsDir().getChildFile (LayoutFile::presetStem (name) + ".xml")))
        {
            // Starts from the full present state because LayoutLevelState::read resets some values
            // when their attribute is missing, such as the aspect ratio. Only the listed look
            // attributes are then replaced, and one the default layout lacks keeps its present
            // value.
            auto current = canvas.buildLayoutXml (false);
            for (const auto* attribute : { "themeMode", "accentColour", "accentPaint", "canvasBgColour", "canvasTransparent", "canvasBgImage", "canvasBgFit", "canvasBgDim", "noteFont", "uiSize", "canvasGutter", "vizColorMap" })
                if (styled->hasAttribute (attribute))
                    current->setAttribute (attribute, styled->getStringAttribute (attribute));
            // Without this child the read leaves the source switches alone and restores no
            // plug-in.
            current->deleteAllChildElementsWithTagName ("Audio");
            canvas.readLayoutExtras (*current);
        }
    }

    canvas.repaint();
    canvas.saveToFile();

    setActive ({});
    // The empty canvas becomes the form to compare with, so the first widget added marks the
    // layout changed.
    takeAsSaved();
    TonariumAnalytics::track ("layout_created");
}
