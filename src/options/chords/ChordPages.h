#pragma once

#include "look/IconTextButton.h"
#include "look/LookContext.h"
#include "look/MiniKeyboard.h"
#include "options/chords/ChordDefListModel.h"
#include "options/chords/DefinitionStage.h"
#include "widgets/harmony/ZirovUzielEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The state and controls of the Chord definitions page: the stage of a definition in the
    making, the panel's copy of the user's definitions with their list, the capture card's
    buttons and the embedded label editor, and the handlers that drive them.

    It keeps no setting: every change to the definitions leaves whole through
    `Hooks::definitionsChanged`, the window's chord capture is armed and disarmed through
    `Hooks::captureActive`, and the window replaces the copy with `setDefinitions`. The panel
    lays the page out and paints the card from what this exposes. [[ message_thread ]]
*/
class ChordPages : private juce::Timer
{
public:
    /** What the page asks of the panel that owns it; each is called only when set. */
    struct Hooks
    {
        std::function<void()> relayout;    // lay the page out again, keeping the scroll position
        std::function<bool()> pageShowing; // the Chord definitions page is the one shown
        std::function<void()> repaintDots; // the listening dots' strip, on a steady pulse
        std::function<void (bool listening)> captureActive;
        std::function<void (const std::vector<ChordDefinition>&)> definitionsChanged;
    };

    /** captureKeyboard shows the caught voicing; it is the panel's and outlives this. */
    ChordPages (MiniKeyboard& captureKeyboard, Hooks hooks);
    ~ChordPages() override;

    /** Makes every control a hidden child of the page content. */
    void addTo (juce::Component& content);
    /** Re-applies the theme's colours and fonts to the label and the list. */
    void applyLook (const LookContext& look);

    // Pushed by the window; none calls back.
    void setDefinitions (std::vector<ChordDefinition> definitions);
    /** A chord from the window's capture: kept only while listening. */
    void setCapture (const std::vector<int>& notes);
    /** The naming style and key index the editor and the capture card spell with. */
    void setNaming (int style, int keyIndex);

    // The handlers the page's buttons, the editor and the list rows are wired to.
    void addDefinition();
    void cancelListening();
    void recapture();
    void addLabel();
    void cancelLabelling();
    void save();
    /** Opens the editor on a row of the list; a row not in the list does nothing. */
    void editRow (int row);

    const DefinitionStage& stage() const noexcept { return definitionStage; }
    const std::vector<ChordDefinition>& definitions() const noexcept { return chordDefinitions; }
    int nameStyle() const noexcept { return editorNameStyle; }
    int keyIndex() const noexcept { return editorKeyIndex; }

    /** Paints the capture card's middle for the current stage in the area the layout gave it. */
    void paintCard (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> captureArea) const;

    static const juce::String kEmptyText;

    IconTextButton addDefinitionButton { "Add definition" }, addLabelButton { "Add label" };
    IconTextButton cancelButton { "Cancel" }, recaptureButton { "Recapture" };
    ZirovUzielEditor definitionEditor;
    juce::Label definitionsEmptyLabel;
    juce::ListBox definitionsList;

private:
    void timerCallback() override;
    void call (const std::function<void()>& hook) const;

    MiniKeyboard& keyboard;
    Hooks hooks;
    DefinitionStage definitionStage;
    std::vector<ChordDefinition> chordDefinitions;
    ChordDefListModel listModel { chordDefinitions, definitionsList };
    int editorNameStyle = 0, editorKeyIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPages)
};
