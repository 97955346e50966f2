#pragma once

#include "window/layout/LayoutMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PromptsController;
class WidgetCanvas;

/** The named layouts of the main window: which one is active, whether the canvas changed since
    it was saved, and the layout menu's choices (open, save, save as, rename, duplicate, make
    default, delete, a new empty layout, bring floating widgets back). Names are asked for through
    the prompt card. [[ message_thread ]]
*/
class LayoutController
{
public:
    /** What the controller needs of the window. Empty hooks are skipped. */
    struct Hooks
    {
        /** The active name, its changed mark or the default layout changed: the top bar shows
            them again. */
        std::function<void()> showActive;
        /** The changed mark flipped: the window repaints. */
        std::function<void()> repaint;
    };

    /** canvas and prompts outlive the controller. activeName and dirty are the start-up
        layout's. */
    LayoutController (WidgetCanvas& canvas, PromptsController& prompts, const juce::String& activeName, bool dirty, Hooks hooks);

    /** The active named layout; empty when the canvas holds none. */
    const juce::String& activeName() const { return active; }
    /** Whether the canvas changed since the active layout was saved. */
    bool isDirty() const { return dirty; }

    /** Marks the active named layout changed (or not), on screen and in its marker file. */
    void setDirty (bool changed);
    /** Something that a layout holds may have been set: marks the layout changed exactly while
        what saving it would write differs from what it was opened, made or last saved as, so a
        change undone (full screen and back, a size dragged back) leaves no mark. */
    void layoutMayHaveChanged();
    /** Makes a name the active layout without loading it. */
    void setActive (const juce::String& name);

    /** What the layout menu offers now. */
    LayoutMenu::State menuState() const;
    /** Carries out a menu choice; names is the list the menu was built from. */
    void menuChosen (int result, const juce::StringArray& names);
    /** Saves the canvas under the active name; without one, asks for a name. */
    void saveActive();
    /** An empty canvas with the default layout's look; source, instrument and ratio stay. */
    void newLayout();

private:
    void askToSaveAs (const juce::String& suggested);
    void askToRename();
    /** The canvas saved under a name the user typed, which becomes the active layout. */
    void saveAs (const juce::String& name);
    /** What saving the canvas would write now. */
    juce::String savedForm() const;
    /** Takes the canvas as it is now as the active layout's saved form, unchanged. */
    void takeAsSaved();

    WidgetCanvas& canvas;
    PromptsController& prompts;
    Hooks hooks;
    juce::String active;
    bool dirty = false;
    juce::String saved; // the layout as opened or saved; empty while not known (a mark an earlier run left)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutController)
};
