/*
 * Gives canvas tests a widget, an owner and input helpers whose state can be inspected. TestWidget
 * turns the canvas's hook calls into counters and plain fields, testFactory makes one labelled
 * with the requested type, and testWidget gets it back out of a frame. FakeOwner fills in the
 * canvas's callbacks and stores what arrives, so a test acts on the canvas first and then reads
 * the owner's fields. Its layout-extras callbacks form a pair: the reader looks for the same theme
 * attribute and Audio child that the writer adds.
 */
#pragma once

#include "canvas/WidgetCanvas.h"
#include "support/NoMidiHub.h"
#include "support/TestMouse.h"

#include <gtest/gtest.h>

/** A simple widget for canvas tests: it keeps one setting of its own and counts the hooks the
    canvas calls. */
class TestWidget final : public VizWidget
{
public:
    TestWidget()
        : VizWidget (noMidiHub())
    {
    }

    void writeSettings (juce::XmlElement& element) const override { element.setAttribute ("label", label); }
    /* A missing attribute leaves the label as it is, because the current value is passed as the
       default. */
    void readSettings (const juce::XmlElement& element) override { label = element.getStringAttribute ("label", label); }
    void refreshNoteNames() override { ++noteNameRefreshes; }
    void fontFamilyChanged() override { ++fontChanges; }
    void setColorTheme (int index) override { colorTheme = index; }
    juce::String followsWidthOf() const override { return follows; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (fill));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (15.0f);
        g.drawText (label, getLocalBounds(), juce::Justification::centred);
    }

    juce::String label = "plain";
    juce::String follows;
    juce::uint32 fill = 0xFF202024;
    int noteNameRefreshes = 0;
    int fontChanges = 0;
    /* Stays -1 until a theme is set, so a test can tell index 0 from no call at all. */
    int colorTheme = -1;
};

/** What a main window would do with the canvas's callbacks, recorded. */
struct FakeOwner
{
    /* The callbacks capture this object's address, so it must stay alive and in place for as long
       as the canvas may call them. */
    explicit FakeOwner (WidgetCanvas& c)
        : canvas (c)
    {
        canvas.onEditModeChanged = [this] (bool on)
        { editModes.push_back (on); };
        canvas.onLayoutChanged = [this]
        { ++layoutChanges; };
        canvas.onWidgetSelected = [this] (VizWidget* w, const juce::String& type, const juce::String&)
        {
            selectedWidget = w;
            selectedType = type;
            ++selections;
        };
        canvas.onSelectionCleared = [this]
        {
            /* Only the pointer is reset; selectedType still names the type selected last. */
            selectedWidget = nullptr;
            ++clears;
        };
        canvas.onGearClicked = [this] (VizWidget* w, const juce::String&, const juce::String&)
        { gearWidget = w; };
        canvas.writeLayoutExtras = [this] (juce::XmlElement& layout, bool)
        {
            layout.setAttribute ("theme", theme);
            layout.createNewChildElement ("Audio")->setAttribute ("source", theme + "-audio");
        };
        canvas.readLayoutExtras = [this] (const juce::XmlElement& layout)
        {
            readTheme = layout.getStringAttribute ("theme");
            /* Without an Audio child readAudio keeps its earlier value, while readTheme becomes
               empty when its attribute is missing. */
            if (const auto* audio = layout.getChildByName ("Audio"))
                readAudio = audio->getStringAttribute ("source");
        };
        canvas.onGlobalKeyChanged = [this] (int index)
        { globalKeys.push_back (index); };
        canvas.onSaveTypeDefaults = [this] (const juce::String& type, const juce::XmlElement& element)
        {
            defaultsType = type;
            /* The element arrives by reference, so a deep copy is kept for checks made after the
               callback returns. */
            defaults = std::make_unique<juce::XmlElement> (element);
        };
    }

    WidgetCanvas& canvas;
    std::vector<bool> editModes;
    int layoutChanges = 0, selections = 0, clears = 0;
    VizWidget* selectedWidget = nullptr;
    VizWidget* gearWidget = nullptr;
    juce::String selectedType;
    juce::String theme = "dark", readTheme, readAudio;
    std::vector<int> globalKeys;
    juce::String defaultsType;
    std::unique_ptr<juce::XmlElement> defaults;
};

/** Makes TestWidgets for every type but "nope". */
inline WidgetCanvas::WidgetFactory testFactory()
{
    return [] (const juce::String& type) -> std::unique_ptr<VizWidget>
    {
        if (type == "nope")
            return nullptr;

        auto widget = std::make_unique<TestWidget>();
        /* The label carries the type, so a test can tell which request made a widget. */
        widget->label = type;
        return widget;
    };
}

/** Two types with the sizes of the application's keyboard and chord name, for tests of titles
    and minimum sizes; every other type is unknown to it. */
const WidgetTypeRegistry& testTypes();

/** A mouse event on a component, as JUCE would deliver it. Needs the virtual display. */
inline juce::MouseEvent mouseEvent (juce::Component& component,
                                    juce::Point<float> position,
                                    juce::ModifierKeys mods,
                                    juce::Point<float> downPosition,
                                    int clicks = 1,
                                    bool dragged = false)
{
    return mouseEventOn (component, position, mods, downPosition, clicks, dragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

inline TestWidget& testWidget (WidgetFrame* frame)
{
    /* The frame must hold a TestWidget, since the cast gives null for another class. */
    return *dynamic_cast<TestWidget*> (frame->widget.get());
}
