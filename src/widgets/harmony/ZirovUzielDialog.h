#pragma once

#include "widgets/harmony/ZirovUzielEditor.h"

/** The in-window modal card in which the user names a chord.

    Laid over the whole main window, it dims everything behind it and shows a centred card with a
    header line ("NEW LABEL" or "EDITING YOURS") over one embedded ZirovUzielEditor. It turns the
    editor's Save, Cancel and recapture actions, Return, Escape and clicks outside the card into
    the owner's callbacks. Every dismissal hides the dialog before it calls the owner, so a
    callback may show it again. Created hidden; lives as long as its owner. [[ message_thread ]]
*/
class ZirovUzielDialog : public juce::Component
{
public:
    ZirovUzielDialog();
    ~ZirovUzielDialog() override;

    std::function<void (const ChordDefinition&, bool sessionOnly)> onSave; // as edited, and the scope
    std::function<void()> onCancel;                                        // Cancel, Escape or a click outside the card
    std::function<void()> onRecapture;                                     // the user asked to play the chord again; the owner hides

    ZirovUzielEditor editor;
    bool editingExisting = false;
    int cardHeight = 420; // the editor's height for the card's width, plus the header band

    /** Opens the dialog on captured notes and, when editing, the stored definition; the naming
        style and key carry over to the editor. Takes the keyboard focus now and once more after
        the opening event, should the rest of that event move it. */
    void show (const std::vector<int>& capturedNotes, const std::optional<ChordDefinition>& stored, int nameStyle, int keyIndex);

    /** Hides, then passes the edited definition and the scope switch to onSave. */
    void save();
    /** Hides, then calls onCancel. */
    void cancel();

    /** The card in the dialog's coordinates for its current size. */
    juce::Rectangle<int> cardBounds() const;
    /** The header band at the card's top. */
    juce::Rectangle<int> headerBand() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZirovUzielDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZirovUzielDialog)
};
