#pragma once

#include "look/IconTextButton.h"
#include "look/paint/SavedGradient.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

/** The panel in which the user builds or changes one of their own gradients: a preview strip
    with a draggable handle under each stop, a name field, and Save, Cancel and "Remove stop".

    The host opens it, gives it bounds, previews every `onChange` as the accent, stores the
    gradient on `onSave` and hides it on `onCancel`; the editor never hides itself. Stops stay
    sorted by position after every edit. A click on the strip adds a stop (at most 12), a drag
    moves the selected one, a double-click recolours it, Delete or Backspace removes it (never
    below two). [[ message_thread ]]
*/
class GradientEditor : public juce::Component, public juce::ChangeListener
{
public:
    GradientEditor();
    ~GradientEditor() override;

    std::function<void (const SavedGradient&)> onChange; // after every change of the stops
    std::function<void (const SavedGradient&)> onSave;   // by the Save button
    std::function<void()> onCancel;                      // by the Cancel button

    /** Shows the colour box of a double-clicked stop beside the stop's area on the screen, and
        takes ownership of it. By default a call-out box on the desktop, which closes itself as
        soon as another window takes the focus; a test keeps the box instead. */
    std::function<void (std::unique_ptr<juce::ColourSelector>, juce::Rectangle<int> screenArea)> showColourBox;

    /** Loads a gradient for editing, or with null starts a new one from the application's
        accent. The previous content is replaced. */
    void open (const SavedGradient* g);

    /** Lays the editor out for a width (never narrower than 104) when apply is true. */
    void layoutInto (int width, bool apply);

    void applyLook(); // colours and fonts of the look it stands in

    /** Sorts the stops by position and keeps the same stop selected. */
    void sortKeepingSelection();

    /** Runs the Save action: trims the name (blank becomes "Gradient") and calls `onSave`. */
    void save();

    /** Removes the selected stop unless only two are left. */
    void removeSelected();

    const SavedGradient& current() const { return gradient; }
    int selectedStop() const { return selected; }
    bool isDragging() const { return dragging; }
    juce::Rectangle<int> stripBounds() const { return strip; }
    const std::vector<juce::Rectangle<int>>& handleBounds() const { return handles; }
    juce::TextEditor& nameEditor() { return nameField; }
    IconTextButton& saveControl() { return saveButton; }
    IconTextButton& cancelControl() { return cancelButton; }
    IconTextButton& removeControl() { return removeButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // the field takes the colours and fonts of its new surroundings
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static constexpr int kMaxStops = 12;
    static constexpr int kMinWidth = 104;

private:
    int handleAt (juce::Point<int> p) const;
    void changed();

    std::vector<juce::Rectangle<int>> handles;
    juce::Rectangle<int> strip, handleRow;
    SavedGradient gradient;
    int selected = 0;
    bool dragging = false;
    GradientStop recolourTarget { 0.0f, 0xFFFF5B5B };
    bool recolourPending = false;
    juce::Component::SafePointer<juce::ColourSelector> selector; // owned by whoever shows it

    juce::TextEditor nameField;
    IconTextButton saveButton { "Save" };
    IconTextButton cancelButton { "Cancel" };
    IconTextButton removeButton { "Remove stop" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GradientEditor)
};
