#pragma once

#include "engine/midi/MidiPorts.h"
#include "look/FontFamilyBox.h"
#include "look/IconTextButton.h"
#include "look/SegmentedControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class VizWidget;

namespace juce
{
class ColourSelector;
}

/** A combo box that rebuilds its list every time it opens. [[ message_thread ]] */
class RefreshingComboBox : public juce::ComboBox
{
public:
    std::function<void()> onBeforePopup;

    void showPopup() override;
};

/** The floating options panel for the selected canvas widget in edit mode: a header with the
    widget's title and a close cross, a scrolling body with the widget's own settings editor and
    the collapsible "INHERITED FROM OPTIONS" section, and a footer with save-as-default,
    "Duplicate" and "Remove".

    The inspector never changes a widget: each control calls a callback the owner assigns, and
    the owner applies the change. `show` reads the widget once; should the widget be deleted while
    it is shown, the panel and its settings editor stop sending anything for it.
    [[ message_thread ]]
*/
class WidgetInspector : public juce::Component, public juce::ChangeListener
{
public:
    /** MIDI inputs are listed from `ports` (the platform's devices unless a test gives others). */
    explicit WidgetInspector (MidiPorts& ports = MidiPorts::system());
    ~WidgetInspector() override;

    std::function<void (const juce::String&)> onFontChanged;              // family; empty for the widget font
    std::function<void (int, float)> onGlowChanged;                       // mode -1 auto, 0 off, 1 on; amount
    std::function<void (juce::String, juce::String)> onMidiDeviceChanged; // id and name; empty for all devices
    std::function<void (int)> onNoteNamesChanged;                         // -1 app setting, else a NoteNames style
    std::function<void (juce::String)> onAccentChanged;                   // AccentPaint text; empty for the app accent
    std::function<void()> onClose;
    std::function<void()> onDuplicate;
    std::function<void()> onRemove;
    std::function<void()> onSaveAsDefault;
    std::function<void()> onPreferredHeightChanged;

    /** Fills the panel for one widget (null: font and glow rows only) and shows it; calls no
        callback. Takes the widget's settings editor. */
    void show (const juce::String& title, const juce::String& fontFamily, std::unique_ptr<juce::Component> editor, VizWidget* widget);

    /** Destroys the settings editor and hides the panel. */
    void clear();

    /** The height the owner gives the panel. */
    int preferredHeight() const;

    void refreshInheritSummary();
    /** Lists "All devices", the note streams and the connected inputs, selecting the shown
        widget's source (or its stored name marked " (disconnected)"). */
    void rebuildDeviceCombo();

    /** Turns off wheel control of every slider below `root`, so the wheel scrolls the panel. */
    static void disableSliderWheel (juce::Component& root);

    void mouseUp (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // the captions take the colours and fonts of their new surroundings
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Read by tests and the gallery.
    juce::Component* getSettingsEditor() const { return settingsEditor.get(); }
    juce::ColourSelector* getOpenColourPicker() const;
    const juce::String& getInheritSummary() const { return inheritSummary; }
    int getInheritRows() const { return inheritRows; }
    int getOverriddenCount() const { return overriddenCount; }
    bool isInheritExpanded() const { return inheritExpanded; }
    juce::Rectangle<int> getInheritHeaderArea() const { return inheritHeaderArea; }
    juce::Rectangle<int> getCloseArea() const { return closeArea; }
    juce::Component& getBody() { return body; }
    juce::Viewport& getViewport() { return viewport; }

    juce::Label titleLabel;
    FontFamilyBox fontBox { "Default (widget font)" };
    SegmentedControl glowModeControl;
    juce::Slider glowAmountSlider;
    RefreshingComboBox midiBox;
    juce::ComboBox namesBox;
    juce::ComboBox accentBox;
    IconTextButton saveButton, duplicateButton, removeButton;

private:
    void applyLook(); // colours and fonts of the look it stands in

    class Body : public juce::Component
    {
    public:
        explicit Body (WidgetInspector& owner)
            : inspector (owner)
        {
        }

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        WidgetInspector& inspector;
    };

    /** True when a widget was shown and has been deleted since: nothing is sent for it. */
    bool widgetGone() const { return hadWidget && shownWidget == nullptr; }
    void glowSegmentClicked (int index);
    void setGlowAmountShown (bool shown);
    void midiChosen();
    void accentChosen();
    void openColourPicker();
    void rebuildAccentList (const juce::String& accentText);
    void layoutBody (int bodyWidth);
    int bodyContentHeight() const;
    /** Refreshes the summary, repaints, then runs `send` unless the widget is gone. */
    void report (const std::function<void()>& send);

    MidiPorts& ports;

    Body body { *this };
    juce::Viewport viewport;

    juce::Label fontLabel, glowLabel, amountLabel, midiLabel, namesLabel, accentLabel;
    juce::StringArray deviceIds, deviceNames;
    std::vector<juce::String> accentTexts;

    bool showAccent = false, showMidi = false, showNoteNames = false;
    juce::uint32 customColour = 0xFFFF5B5B;
    bool showGlow = true;
    bool showGlowAmount = false;
    float glowAmountValue = 1.0f; // sent on a segment click: the stored amount until the slider moves
    juce::String shownDeviceId, shownDeviceName;

    juce::Component::SafePointer<VizWidget> shownWidget;
    bool hadWidget = false;
    std::unique_ptr<juce::Component> settingsEditor;
    juce::Component::SafePointer<juce::ColourSelector> colourPicker;

    juce::Rectangle<int> closeArea;
    int editorHeight = 0;
    bool inheritExpanded = false;
    juce::Rectangle<int> inheritHeaderArea;
    juce::String inheritSummary;
    int inheritRows = 0;
    int overriddenCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetInspector)
};
