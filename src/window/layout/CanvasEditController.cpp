/*
 * Connects the canvas, edit bar, palette and inspector through callbacks: a user's action arrives
 * in a lambda, changes the canvas or a widget, and is reported to the window through the hooks.
 * Widget edits share an order: an undo step, the change, a save, then the report that the layout
 * changed. Snap, grid pitch and type defaults go to the preferences instead, through prefs.edit()
 * and then prefs.save(). Panels are only shown or hidden here; their places come from the window's
 * layout pass, requested with relayout.
 */
#include "window/layout/CanvasEditController.h"

#include "canvas/EditBar.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "canvas/WidgetInspector.h"
#include "canvas/WidgetPalette.h"
#include "canvas/WidgetTypeRegistry.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/IconTextButton.h"
#include "online/TonariumAnalytics.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/WidgetStyle.h"
#include "window/frame/WindowGeometry.h"

namespace
{
// The grid pitches the canvas draws; the stored choice may lie outside them.
constexpr int kMinGridPx = 8;
constexpr int kMaxGridPx = 48;
} // namespace

CanvasEditController::CanvasEditController (PrefsService& prefsService, WidgetCanvas& widgetCanvas, const WidgetTypeRegistry& widgetTypes, EditBar& canvasEditBar, IconTextButton& editModeButton, WidgetPalette& widgetPalette, WidgetInspector& widgetInspector, Hooks controllerHooks)
    : prefs (prefsService)
    , canvas (widgetCanvas)
    , types (widgetTypes)
    , bar (canvasEditBar)
    , editButton (editModeButton)
    , paletteView (widgetPalette)
    , inspectorView (widgetInspector)
    , hooks (std::move (controllerHooks))
{
    wireCanvas();
    wireInspector();
    configureEditBar();

    paletteView.onPick = [this] (const juce::String& type)
    { addWidgetFromPalette (type); };
    paletteView.onClose = [this]
    { setPaletteOpen (false); };
}

CanvasEditController::~CanvasEditController()
{
    // The components outlive this; the typed size in particular arrives when the size field
    // loses focus, which the window's teardown may cause.
    bar.onResolutionCommitted = nullptr;
    bar.onRatioChanged = nullptr;
    inspectorView.onPreferredHeightChanged = nullptr;
    inspectorView.onClose = nullptr;
    canvas.onEditModeChanged = nullptr;
    canvas.onLayoutChanged = nullptr;
    canvas.onWidgetSelected = nullptr;
    canvas.onGearClicked = nullptr;
    canvas.onSelectionCleared = nullptr;
    canvas.onSaveTypeDefaults = nullptr;
    canvas.typeDefaults = nullptr;
}

void CanvasEditController::wireCanvas()
{
    canvas.onSaveTypeDefaults = [this] (const juce::String& type, const juce::XmlElement& settings)
    { storeTypeDefaults (type, settings); };
    canvas.typeDefaults = [this] (const juce::String& type)
    { return storedTypeDefaults (type); };
    canvas.onEditModeChanged = [this] (bool editing)
    { editModeChanged (editing); };
    canvas.onLayoutChanged = [this]
    { layoutChanged(); };
    // Selecting a widget refreshes an inspector that is already visible but does not open one. The
    // gear below opens it, and closes it when it is visible, whichever widget's gear was clicked.
    canvas.onWidgetSelected = [this] (VizWidget* widget, const juce::String& type, const juce::String& font)
    {
        if (inspectorView.isVisible())
            showInspectorFor (widget, type, font);
    };
    canvas.onGearClicked = [this] (VizWidget* widget, const juce::String& type, const juce::String& font)
    {
        if (inspectorView.isVisible())
            closeInspector();
        else
            showInspectorFor (widget, type, font);
    };
    canvas.onSelectionCleared = [this]
    { closeInspector(); };
}

void CanvasEditController::configureEditBar()
{
    const auto& grid = UiSettings::of (prefs.values()).canvas;
    canvas.snapEnabled = grid.editSnap;
    // The limit applies to the canvas only: a stored pitch of 60 is drawn at 48, while the
    // preference stays 60 and the label reads 60px.
    canvas.gridPx = juce::jlimit (kMinGridPx, kMaxGridPx, grid.editGridPx);
    canvas.repaint();

    bar.snapOn = grid.editSnap;
    bar.snapButton.style = grid.editSnap ? IconTextButton::accentOutline : IconTextButton::faceplate;
    // Set without notification, so that showing the stored value does not reach the slider's
    // listeners as if the user had moved it.
    bar.gridSlider.setValue (grid.editGridPx, juce::dontSendNotification);
    bar.gridValueLabel.setText (juce::String (grid.editGridPx) + "px", juce::dontSendNotification);

    bar.onAlign = [this] (int mode)
    { canvas.alignSelected (mode); };
    bar.onDistribute = [this] (int axis)
    { canvas.distributeAll (axis); };
    bar.onTidyUp = [this]
    { canvas.tidyUp(); };
    bar.onSnapChanged = [this] (bool on)
    {
        UiSettings::of (prefs.edit()).canvas.editSnap = on;
        prefs.save();
        canvas.snapEnabled = on;
    };
    bar.onGridChanged = [this] (int px)
    {
        // Stored as chosen; the canvas draws within the pitches it supports.
        UiSettings::of (prefs.edit()).canvas.editGridPx = px;
        prefs.save();
        canvas.gridPx = juce::jlimit (kMinGridPx, kMaxGridPx, px);
        canvas.repaint();
    };
    bar.onAddWidget = [this]
    { setPaletteOpen (! open); };
    bar.onRatioChanged = [this] (double ratio)
    {
        if (hooks.aspectRatioChosen != nullptr)
            hooks.aspectRatioChosen (ratio);
        layoutChanged();
        canvas.saveToFile();
    };
    bar.onResolutionCommitted = [this] (int width, int height)
    { applyTypedContentSize (width, height); };
}

void CanvasEditController::wireInspector()
{
    inspectorView.onClose = [this]
    { closeInspector(); };
    inspectorView.onRemove = [this]
    { canvas.removeSelected(); };
    // The inner lambda captures the arguments by reference, which holds because editSelectedWidget
    // runs the edit before it returns. Storing or deferring the edit would leave those references
    // dangling. The same goes for the other inspector edits below.
    inspectorView.onFontChanged = [this] (const juce::String& family)
    { editSelectedWidget ([&] (VizWidget& w)
                          { WidgetStyle::setFont (w, family); }); };
    inspectorView.onGlowChanged = [this] (int mode, float amount)
    { editSelectedWidget ([&] (VizWidget& w)
                          { WidgetStyle::setGlow (w, mode, amount); }); };
    inspectorView.onMidiDeviceChanged = [this] (juce::String id, juce::String name)
    { editSelectedWidget ([&] (VizWidget& w)
                          { w.setDevice (id, name); }); };
    inspectorView.onNoteNamesChanged = [this] (int style)
    { editSelectedWidget ([&] (VizWidget& w)
                          { WidgetStyle::setNoteNames (w, style); }); };
    inspectorView.onAccentChanged = [this] (juce::String paint)
    { editSelectedWidget ([&] (VizWidget& w)
                          { w.setAccentOverride (paint); }); };
    inspectorView.onDuplicate = [this]
    { duplicateSelected(); };
    inspectorView.onSaveAsDefault = [this]
    { saveSelectedAsDefaults(); };
    inspectorView.onPreferredHeightChanged = [this]
    { relayout(); };
}

//==============================================================================
void CanvasEditController::editModeChanged (bool editing)
{
    // Text and style are compared first, so a repeated call with the same mode does not touch the
    // button.
    if (const juce::String text = editing ? "DONE" : "EDIT"; editButton.getButtonText() != text)
        editButton.setButtonText (text);

    if (const int style = editing ? IconTextButton::filled : IconTextButton::faceplate; editButton.style != style)
    {
        editButton.style = style;
        editButton.repaint();
    }

    if (editing)
    {
        // Without a chromeHidden hook the chrome counts as shown, and the bar appears.
        bar.setVisible (! (hooks.chromeHidden != nullptr && hooks.chromeHidden()));
        relayout();
        return;
    }

    bar.setVisible (false);
    closePalette();
    relayout();
    relayout();
}

void CanvasEditController::setPaletteOpen (bool shouldOpen)
{
    // A request to open outside edit mode ends here too and is treated as a request to close,
    // which keeps the palette tied to edit mode.
    if (! shouldOpen || ! canvas.editMode)
    {
        closePalette();
        relayout();
        return;
    }

    open = true;
    paletteView.setVisible (true);
    bar.addButton.style = IconTextButton::filled;
    bar.addButton.repaint();
    // Raised above its siblings without taking the keyboard focus.
    paletteView.toFront (false);
    relayout();
}

// Does no layout pass itself: setPaletteOpen and editModeChanged call relayout after it. Calling
// it with the palette already closed is harmless, since the button is repainted only when its look
// changes.
void CanvasEditController::closePalette()
{
    open = false;
    paletteView.setVisible (false);
    if (bar.addButton.style != IconTextButton::faceplate)
    {
        bar.addButton.style = IconTextButton::faceplate;
        bar.addButton.repaint();
    }
}

void CanvasEditController::addWidgetFromPalette (const juce::String& type)
{
    if (const auto* info = types.find (type))
    {
        // Taken before the widget is added, so the step is recorded from a canvas without it.
        canvas.pushUndo();
        const auto gw = (float) info->defaultW, gh = (float) info->defaultH;
        // Centres the widget in grid cells: 10 wide on 24 columns starts at 7. A widget wider than
        // the grid, say 30 on 24, would start at -3 and is put at 0 instead.
        const auto gx = juce::jmax (0.0f, ((float) canvas.cols - gw) / 2.0f);
        const auto gy = juce::jmax (0.0f, ((float) canvas.rows - gh) / 2.0f);

        if (auto* widget = canvas.addWidget (type, gx, gy, gw, gh, {}))
        {
            // One stored element feeds both calls: the widget reads its own settings from it, and
            // WidgetStyle takes the look. saveSelectedAsDefaults writes those two parts in the
            // same order.
            if (const auto* defaults = storedTypeDefaults (type))
            {
                widget->readSettings (*defaults);
                WidgetStyle::apply (*widget, *defaults);
            }

            canvas.relayout();
            canvas.saveToFile();
            canvas.selection.clearQuick();
            // Relies on the frame just added being the last one in the canvas's list. Nothing that
            // adds or reorders frames may come between addWidget and this line.
            canvas.selection.add (canvas.frames.getLast());
            canvas.refreshSelectionState();
        }
    }

    layoutChanged();
    TonariumAnalytics::track ("widget_added", "widget", type);
}

//==============================================================================
void CanvasEditController::showInspectorFor (VizWidget* widget, const juce::String& type, const juce::String& font)
{
    std::unique_ptr<juce::Component> settings;
    // Without a widget the editor stays null and is handed to the inspector as null. With one, the
    // callback given to the editor is meant to run after an edit has been made.
    if (widget != nullptr)
        settings = widget->createSettingsEditor ([this]
                                                 {
                                                     // The edit is made: the snapshot is the layout as last saved.
                                                     canvas.pushSettingsUndo();
                                                     canvas.saveToFile();
                                                     layoutChanged(); });

    // A type the registry does not know is titled with its raw name. Ownership of the settings
    // editor moves to the inspector here.
    inspectorView.show (types.find (type) != nullptr ? types.titleOf (type) : type, font, std::move (settings), widget);
    inspectorView.setVisible (true);
    inspectorView.toFront (false);
    relayout();
}

void CanvasEditController::closeInspector()
{
    inspectorView.clear();
    relayout();
}

// Null has two causes: the selection does not hold exactly one frame, or its frame holds no
// widget. Callers must test the result before using it.
VizWidget* CanvasEditController::singleSelectedWidget() const
{
    if (canvas.selection.size() != 1)
        return nullptr;
    return canvas.selection.getFirst()->widget.get();
}

void CanvasEditController::editSelectedWidget (const std::function<void (VizWidget&)>& edit)
{
    auto* widget = singleSelectedWidget();
    if (widget == nullptr)
        return;

    // Has to come before saveToFile, because this kind of step takes the layout as last saved and
    // saving would already include the edit.
    canvas.pushSettingsUndo();
    edit (*widget);
    canvas.saveToFile();
    // This is the callback wireCanvas installed, so it ends in the layoutChanged hook. Calling
    // layoutChanged here as well would report the edit twice.
    if (canvas.onLayoutChanged)
        canvas.onLayoutChanged();
}

void CanvasEditController::saveSelectedAsDefaults()
{
    auto* widget = singleSelectedWidget();
    if (widget == nullptr)
        return;
    const auto& type = canvas.selection.getFirst()->type;
    // The type serves as the element's tag only when XML allows it: a name with a space, such as
    // "My Meter", falls back to "Widget". The real type still travels beside the element in the
    // call below.
    juce::XmlElement settings (juce::XmlElement::isValidXmlName (type) ? type : juce::String ("Widget"));
    widget->writeSettings (settings);
    // Runs before the style is written, so it sees only what the widget wrote itself and cannot
    // remove the style from the defaults.
    widget->stripFromDefaults (settings);
    writeStyleForDefaults (*widget, settings);
    if (canvas.onSaveTypeDefaults)
        canvas.onSaveTypeDefaults (type, settings);
}

void CanvasEditController::duplicateSelected()
{
    if (canvas.selection.isEmpty())
        return;

    // One step for the whole group, so undoing takes back all the copies together.
    canvas.pushUndo();
    // A copy of the list, so the loop keeps to the frames selected at the start even if adding
    // widgets alters the selection. It copies pointers, not the frames.
    const auto originals = canvas.selection;

    for (const auto* frame : originals)
    {
        // Moves by one cell and stops at the far edge. On 24 cells a frame 10 wide at 5 goes to 6,
        // while one at 14 stays at 14. A frame of 30 would get -6, which the jmax around the call
        // raises to 0.
        const auto place = [] (float p, float size, int cells)
        { return p + 1.0f < 0.0f ? 0.0f : juce::jmin (p + 1.0f, (float) cells - size); };

        const auto* source = frame->widget.get();
        auto* copy = canvas.addWidget (frame->type, juce::jmax (0.0f, place (frame->gx, frame->gw, canvas.cols)), juce::jmax (0.0f, place (frame->gy, frame->gh, canvas.rows)), frame->gw, frame->gh, source != nullptr ? source->fontFamily : juce::String());

        if (copy == nullptr || source == nullptr)
            continue;

        juce::XmlElement settings ("Widget");
        source->writeSettings (settings);
        copy->readSettings (settings);
        // Look and device are copied one by one besides the settings; the font already went in
        // through addWidget. A new property that writeSettings does not cover must be added here,
        // or duplicates lose it.
        WidgetStyle::setGlow (*copy, source->glowMode, source->glowAmount);
        copy->setAccentOverride (source->accentText);
        WidgetStyle::setNoteNames (*copy, source->noteNames);
        copy->setDevice (source->deviceId, source->deviceName);
    }

    canvas.relayout();
    canvas.saveToFile();
    if (canvas.onLayoutChanged)
        canvas.onLayoutChanged();
}

//==============================================================================
void CanvasEditController::storeTypeDefaults (const juce::String& type, const juce::XmlElement& settings)
{
    UiSettings::of (prefs.edit()).canvas.setWidgetDefaults (type, settings);
    prefs.save();

    // A registered type is named by its title in lower case to fit the sentence; an unknown one
    // appears as it was given.
    if (hooks.showToast != nullptr)
        hooks.showToast ("Saved as the default " + (types.find (type) != nullptr ? types.titleOf (type).toLowerCase() : type));
}

const juce::XmlElement* CanvasEditController::storedTypeDefaults (const juce::String& type) const
{
    // The first child with a matching tag wins, and no store at all means no defaults. The
    // returned element still belongs to the store, so use it at once and do not hold it across a
    // change to the defaults.
    if (const auto& store = UiSettings::of (prefs.values()).canvas.widgetDefaults)
        for (const auto* child : store->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (type))
                return child;
    return nullptr;
}

void CanvasEditController::applyTypedContentSize (int width, int height)
{
    const auto displays = WindowGeometry::desktopDisplays();
    const auto bounds = hooks.windowScreenBounds != nullptr ? hooks.windowScreenBounds() : juce::Rectangle<int>();
    // Without a bounds hook the rectangle is empty and overlaps nothing, so displayFor settles on
    // the main display or else the first. The index is -1 only when the list is empty, and the
    // size is then limited without a display.
    const int index = WindowGeometry::displayFor (bounds, displays);
    const auto size = WindowGeometry::typedContentSize (width, height, index >= 0 ? &displays[(size_t) index] : nullptr);
    // The layout pass stores the size once it settles; nothing is marked changed here.
    if (hooks.applyContentSize != nullptr)
        hooks.applyContentSize (size.x, size.y);
}

void CanvasEditController::relayout()
{
    if (hooks.relayout != nullptr)
        hooks.relayout();
}

// The canvas's callback and this class's own edits meet here, so the test for an empty hook stands
// in one place.
void CanvasEditController::layoutChanged()
{
    if (hooks.layoutChanged != nullptr)
        hooks.layoutChanged();
}
