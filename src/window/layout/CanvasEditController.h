#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditBar;
class IconTextButton;
class PrefsService;
class VizWidget;
class WidgetCanvas;
class WidgetInspector;
class WidgetPalette;
class WidgetTypeRegistry;

/** Editing the canvas: the edit bar (snap, grid, arrangement, aspect ratio and typed size), the
    widget palette, the inspector's edits of the one selected widget, duplicates, and the stored
    defaults of each widget type. The window owns the components and lays them out; this wires
    them to the canvas and keeps the palette's state. [[ message_thread ]]
*/
class CanvasEditController
{
public:
    /** What the controller needs of the window. Empty hooks are skipped. */
    struct Hooks
    {
        /** A panel opened, closed or changed height, or edit mode flipped: the window lays out. */
        std::function<void()> relayout;
        /** The canvas changed: the active named layout is marked changed. */
        std::function<void()> layoutChanged;
        /** A short message over the canvas. */
        std::function<void (const juce::String& text)> showToast;
        /** Whether the window hides its chrome (focus mode): the edit bar stays hidden then. */
        std::function<bool()> chromeHidden;
        /** The edit bar chose an aspect ratio (0 = free): the window locks to it and resizes. */
        std::function<void (double ratio)> aspectRatioChosen;
        /** The window's bounds on the screen, to find its display. */
        std::function<juce::Rectangle<int>()> windowScreenBounds;
        /** Gives the window's content a size, without keeping its centre. */
        std::function<void (int width, int height)> applyContentSize;
    };

    /** Every reference outlives the controller. Shows the stored snap and grid on the canvas and
        the edit bar and installs the canvas's, edit bar's, palette's and inspector's callbacks;
        the window adds the components. */
    CanvasEditController (PrefsService& prefs, WidgetCanvas& canvas, const WidgetTypeRegistry& types, EditBar& editBar, IconTextButton& editButton, WidgetPalette& palette, WidgetInspector& inspector, Hooks hooks);
    ~CanvasEditController();

    /** Edit mode flipped: the edit button's text and look, the edit bar, and the palette closed
        when leaving it. */
    void editModeChanged (bool editing);

    /** The children it drives; the window owns and lays them out. */
    EditBar& editBar() { return bar; }
    WidgetPalette& palette() { return paletteView; }
    WidgetInspector& inspector() { return inspectorView; }

    /** Whether the palette is open (only ever in edit mode). */
    bool paletteOpen() const { return open; }
    /** Opens the palette in edit mode; otherwise, or when asked to, closes it. */
    void setPaletteOpen (bool shouldOpen);
    /** Hides the palette and gives the edit bar's palette button its plain look. */
    void closePalette();

    /** The palette's path: a widget of the type at its catalogue size, centred, with the type's
        stored defaults, selected and saved at once; the layout is marked changed either way. */
    void addWidgetFromPalette (const juce::String& type);

    /** Stores a widget type's defaults with the preferences and says so. */
    void storeTypeDefaults (const juce::String& type, const juce::XmlElement& settings);
    /** The stored defaults of a type (any case), or null. */
    const juce::XmlElement* storedTypeDefaults (const juce::String& type) const;

    /** The edit bar's size fields: the size clamped to 460 x 300 and the display's caps. */
    void applyTypedContentSize (int width, int height);

private:
    void wireCanvas();
    void configureEditBar();
    void wireInspector();
    void showInspectorFor (VizWidget* widget, const juce::String& type, const juce::String& font);
    void closeInspector();
    VizWidget* singleSelectedWidget() const;
    /** One inspector edit of the single selected widget: a settings undo step, the edit, a save
        and a layout change; nothing without exactly one selected widget. */
    void editSelectedWidget (const std::function<void (VizWidget&)>& edit);
    void saveSelectedAsDefaults();
    /** Copies of the selected widgets one cell down and right, kept inside the grid. */
    void duplicateSelected();
    void relayout();
    void layoutChanged();

    PrefsService& prefs;
    WidgetCanvas& canvas;
    const WidgetTypeRegistry& types;
    EditBar& bar;
    IconTextButton& editButton;
    WidgetPalette& paletteView;
    WidgetInspector& inspectorView;
    Hooks hooks;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasEditController)
};
