/*
 * Fills the options panel from the current state and turns each edit of a row into three steps:
 * store the value, put it in force, save it. push reads the preferences, plus the look controller,
 * the canvas and the window's hooks for values in force there; wire installs the callbacks that go
 * the other way. Rows differ mainly in where they save: prefs.save for preferences, saveLayoutNow
 * or saveLayoutSoon for what a layout carries. Most rows that change the look must update the look
 * context before anything repaints, as the widgets paint from it.
 */
#include "window/layout/LookOptions.h"

#include "canvas/VizWidget.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/fx/GpuFx.h"
#include "look/paint/AccentPaint.h"
#include "options/OptionsPanel.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"
#include "window/layout/ChordDisplayController.h"
#include "window/layout/LayoutLevelState.h"
#include "window/layout/LookController.h"

namespace
{
constexpr int kMaxGutterPx = 24;

// Serves the hooks without arguments or results. Those that take or return a value are tested
// where they are used.
void call (const std::function<void()>& hook)
{
    if (hook != nullptr)
        hook();
}
} // namespace

LookOptions::LookOptions (PrefsService& prefsService, LookController& lookController, WidgetCanvas& widgetCanvas, StatusBar& bar, ChordDisplayController& chordDisplay, bool runsStandalone, Hooks rowHooks)
    : prefs (prefsService)
    , look (lookController)
    , canvas (widgetCanvas)
    , statusBar (bar)
    , chords (chordDisplay)
    , standalone (runsStandalone)
    , hooks (std::move (rowHooks))
{
}

// Writes the toggle's field and repaints it without going through onSustainPedal, so the status
// bar's change is not sent back to the engine. An equal value returns early and saves the repaint.
void LookOptions::showSustain (OptionsPanel& panel, bool on)
{
    auto& toggle = panel.controls().sustainPedal;
    if (toggle.on == on)
        return;
    toggle.on = on;
    toggle.repaint();
}

void LookOptions::saveLayoutNow()
{
    canvas.saveToFile();
    call (hooks.markLayoutChanged);
}

// The write is scheduled through the window's hook, whereas saveLayoutNow writes through the
// canvas before it returns.
void LookOptions::saveLayoutSoon()
{
    call (hooks.scheduleLayoutSave);
    call (hooks.markLayoutChanged);
}

void LookOptions::forEachWidget (const std::function<void (VizWidget&)>& action)
{
    // A frame may hold no widget, so the pointer is tested before the action gets a reference.
    for (auto* frame : canvas.frames)
        if (frame->widget != nullptr)
            action (*frame->widget);
}

// The context is updated before the repaints are requested. JUCE paints later from the message
// loop, so that paint finds the new values.
void LookOptions::applyStoredAndRepaint()
{
    look.applyStored();
    forEachWidget ([] (VizWidget& widget)
                   { widget.repaint(); });
    canvas.repaint();
    call (hooks.repaintWindow);
}

//==============================================================================
void LookOptions::push (OptionsPanel& panel)
{
    const auto& values = prefs.values();
    const auto& ui = UiSettings::of (values);

    panel.setSavedAccents (ui.look.savedAccents);
    panel.setThemeMode ((int) ui.look.themeMode);
    panel.setAccent (ui.look.accentPaint, ui.look.accentColour);
    panel.setSavedGradients (ui.look.gradients);

    panel.setCanvasColour (ui.canvas.canvasBgColour);
    // Asks the window what it shows, not what is stored, since a request for transparency can
    // fail. A missing hook counts as opaque.
    panel.setCanvasTransparent (hooks.transparentApplied != nullptr && hooks.transparentApplied(), standalone);
    panel.appearance().pictureStartPath = ui.window.imageBrowsePath;
    panel.setBackdropPicture (ui.canvas.canvasBgImage, (int) ui.canvas.canvasBgFit, ui.canvas.canvasBgDim);
    panel.setGlow (ui.look.glowEnabled, ui.look.glowAmount);
    // Wish, availability and failure are passed separately, so effects the user switched off stay
    // distinct from effects that cannot run.
    panel.setGpu ({ .wanted = ui.look.gpuEffects, .available = GpuFx::isAvailable(), .failed = GpuFx::global().hasFailed() });
    panel.setParticles (ui.look.particles, (int) ui.look.particleStyle);
    panel.setFrameRate ((int) ui.look.frameRate);
    panel.setMeterColourMap (ui.look.vizColorMap);
    panel.setInterfaceFont (ui.look.globalFont);

    panel.setDetection (values.play.sustainEnabled, { ui.chords.holdLastChord, ui.chords.holdLabelOnly, ui.chords.holdFadeHeld, ui.chords.keepBassNote });
    // The widget font, like the interface size and the gutter below, belongs to the layout and so
    // is read from the look controller and the canvas instead of the preferences.
    panel.setWidgetFont (look.noteFont());
    panel.setNoteNames ((int) ui.chords.noteNames);
    pushChordNaming (panel);
    panel.setChordDefinitions (ui.chords.chordDefinitions);
    panel.setUiSize (look.uiSize());
    panel.setGutter (canvas.gutter);
    panel.setStatusBar (ui.window.statusBarVisible, ui.window.statusBarItem);
}

void LookOptions::pushChordNaming (OptionsPanel& panel)
{
    // The style is the one in force in the context, so applyStored must have run after a change of
    // the setting. The key is read straight from the preferences.
    panel.setChordNaming (look.context().chordDisplay().noteNameStyle, UiSettings::of (prefs.values()).chords.globalKeyIndex);
}

// The callbacks capture this object, and some also the panel by reference, so both must be alive
// whenever a row fires. Wiring again replaces the earlier callbacks.
void LookOptions::wire (OptionsPanel& panel)
{
    wireLook (panel);
    wireWorkspace (panel);
    wireChords (panel);
}

//==============================================================================
void LookOptions::wireLook (OptionsPanel& panel)
{
    panel.onThemeMode = [this] (int mode)
    {
        // applyStored treats every mode other than light as dark.
        UiSettings::of (prefs.edit()).look.themeMode = (ThemeMode) mode;
        call (hooks.applyThemeAndRefresh);
        saveLayoutNow();
    };
    panel.onAccentColour = [this] (juce::uint32 argb)
    {
        // Kept as picked; the theme draws it opaque.
        auto& lookSettings = UiSettings::of (prefs.edit()).look;
        lookSettings.accentColour = argb;
        // Clearing the paint text drops an earlier gradient, which would otherwise still be stored
        // beside the new solid colour.
        lookSettings.accentPaint = {};
        call (hooks.applyThemeAndRefresh);
        saveLayoutNow();
    };
    panel.onAccentPaint = [this] (const AccentPaint& paint, bool commit)
    {
        auto& lookSettings = UiSettings::of (prefs.edit()).look;
        // Only a gradient is stored as text. A solid paint leaves the text empty and lives in
        // accentColour alone, while a gradient also leaves its representative colour there.
        lookSettings.accentPaint = paint.isGradient() ? paint.toString() : juce::String();
        lookSettings.accentColour = paint.representative();
        call (hooks.applyThemeAndRefresh);
        // While stops are dragged the theme follows without writing anything.
        if (commit)
            saveLayoutNow();
    };
    panel.onSavedAccentsChanged = [this] (const std::vector<juce::uint32>& accents)
    {
        UiSettings::of (prefs.edit()).look.savedAccents = accents;
        prefs.save();
    };
    panel.onSavedGradientsChanged = [this] (const std::vector<SavedGradient>& gradients)
    {
        UiSettings::of (prefs.edit()).look.gradients = gradients;
        // Also written to the context by hand, because applyStored does not run on this path and
        // the look would keep the old list.
        look.context().values().gradients = gradients;
        prefs.save();
    };
    // Settings the look reads as it paints: stored, put in force and saved.
    const auto paintedSetting = [this] (auto LookSettings::*member)
    {
        // The inner lambda takes member by value, since the outer call has returned long before
        // the row fires. The auto parameter lets one helper serve both the switches and the glow
        // amount.
        return [this, member] (auto value)
        {
            UiSettings::of (prefs.edit()).look.*member = value;
            applyStoredAndRepaint();
            prefs.save();
        };
    };
    panel.onGlowEnabled = paintedSetting (&LookSettings::glowEnabled);
    panel.onGlowAmount = paintedSetting (&LookSettings::glowAmount);
    panel.onGpuEffects = paintedSetting (&LookSettings::gpuEffects);
    panel.onParticlesEnabled = [this] (bool on)
    {
        UiSettings::of (prefs.edit()).look.particles = on;
        look.applyStored(); // the canvas drops its particles with the next frame
        prefs.save();
    };
    panel.onParticleStyle = [this] (int style)
    {
        UiSettings::of (prefs.edit()).look.particleStyle = (ParticleStyle) style; // the look limits it where it is used
        look.applyStored();
        prefs.save();
    };
    panel.onFrameRate = [this] (int rate)
    {
        // Only 1 selects fixed steps; any other value follows the display.
        UiSettings::of (prefs.edit()).look.frameRate = rate == 1 ? FramePacing::fixed60 : FramePacing::displayRefresh;
        look.applyStored();
        prefs.save();
    };
    panel.onInterfaceFont = [this] (const juce::String& family)
    {
        UiSettings::of (prefs.edit()).look.globalFont = family;
        // Written directly because applyStored skips an empty family: choosing no font would
        // otherwise leave the previous one in force.
        look.context().values().interfaceFamily = family;
        call (hooks.applyThemeAndRefresh);
        prefs.save();
    };
    panel.onWidgetFont = [this] (const juce::String& family)
    {
        // setInterface replaces all three values, so the current size and scale are passed back to
        // keep them.
        look.setInterface (family, look.uiSize(), look.uiScale());
        call (hooks.applyThemeAndRefresh);
        // resized() is called by hand because the bounds have not changed, so JUCE would not call
        // it. It comes after the font notice, so that a layout measured from text uses the new
        // family, and before the repaint.
        forEachWidget ([] (VizWidget& widget)
                       {
                           widget.fontFamilyChanged();
                           widget.resized();
                           widget.repaint(); });
        canvas.repaint();
        saveLayoutNow();
    };
    panel.onUiSize = [this] (int size)
    {
        // Limited before the scale is looked up, so that the two match: a size of 5 is stored as 2
        // and takes the scale of 2.
        const int limited = juce::jlimit (0, 2, size);
        look.setInterface (look.noteFont(), limited, LayoutLevelState::scaleFor (limited));
        call (hooks.applyThemeAndRefresh);
        saveLayoutNow();
    };
}

void LookOptions::wireWorkspace (OptionsPanel& panel)
{
    panel.onCanvasBackgroundColour = [this] (juce::uint32 argb)
    {
        UiSettings::of (prefs.edit()).canvas.canvasBgColour = argb;
        call (hooks.repaintWindow);
        saveLayoutNow();
    };
    panel.onTransparentBackground = [this, &panel] (bool on)
    {
        const bool made = hooks.setTransparentBackground != nullptr && hooks.setTransparentBackground (on);
        // On is recorded only when it was asked for and the window managed it. With on true and
        // made false, the setting becomes false and the panel's switch goes back to off.
        const bool transparent = on && made;
        UiSettings::of (prefs.edit()).canvas.canvasTransparent = transparent;
        panel.setCanvasTransparent (transparent, standalone);
        saveLayoutNow();
        saveLayoutSoon();
    };
    panel.onBackdropPicture = [this, &panel] (juce::String path)
    {
        auto& ui = UiSettings::of (prefs.edit());
        ui.canvas.canvasBgImage = path;
        // An empty path removes the picture but keeps the last browsing place, so the next file
        // chooser still starts there. That place is a preference, hence the separate save.
        if (path.isNotEmpty())
        {
            ui.window.imageBrowsePath = path;
            prefs.save();
            panel.appearance().pictureStartPath = path;
        }
        call (hooks.repaintWindow);
        saveLayoutNow();
        saveLayoutSoon();
    };
    panel.onBackdropFit = [this] (int fit)
    {
        UiSettings::of (prefs.edit()).canvas.canvasBgFit = (CanvasFit) fit;
        call (hooks.repaintWindow);
        saveLayoutNow();
        saveLayoutSoon();
    };
    panel.onBackdropDim = [this] (float dim)
    {
        UiSettings::of (prefs.edit()).canvas.canvasBgDim = dim;
        call (hooks.repaintWindow);
        saveLayoutNow();
        saveLayoutSoon();
    };
    panel.onMeterColourMap = [this] (int map)
    {
        // The working layout keeps it; the named layout is not marked changed, and a negative
        // map (each widget its own) is stored without reaching the widgets.
        UiSettings::of (prefs.edit()).look.vizColorMap = map;
        canvas.colorTheme = map;
        if (map >= 0)
            forEachWidget ([map] (VizWidget& widget)
                           { widget.setColorTheme (map); });
        canvas.saveToFile();
    };
    panel.onCanvasGutter = [this] (int px)
    {
        // 40 becomes 24 and -3 becomes 0. The frames are laid out with the limited value before
        // the canvas repaints and the layout is written.
        canvas.gutter = juce::jlimit (0, kMaxGutterPx, px);
        canvas.relayout();
        canvas.repaint();
        canvas.saveToFile();
        saveLayoutNow();
    };
    panel.onStatusBarVisible = [this] (bool visible)
    {
        // Only the setting in memory changes here; neither status-bar row asks for a save.
        UiSettings::of (prefs.edit()).window.statusBarVisible = visible;
        call (hooks.relayoutWindow);
    };
    panel.onStatusBarItem = [this] (int item, bool shown)
    {
        auto& items = UiSettings::of (prefs.edit()).window.statusBarItem;
        // The sign is tested before the cast to size_t, which would turn -1 into a huge index. An
        // unknown item changes neither the setting nor the bar.
        if (item < 0 || item >= (int) items.size())
            return;
        items[(size_t) item] = shown;
        statusBar.setItemShown (item, shown);
    };
}

void LookOptions::wireChords (OptionsPanel& panel)
{
    panel.onNoteNames = [this, &panel] (int style)
    {
        // Stored as chosen, used within the styles there are.
        UiSettings::of (prefs.edit()).chords.noteNames = (NoteNameStyle) style;
        // Has to come first: the status bar and the panel below read the style back from the
        // context, and the widgets refresh their names after it.
        look.applyStored();
        forEachWidget ([] (VizWidget& widget)
                       {
                           widget.refreshNoteNames();
                           widget.repaint(); });
        canvas.repaint();
        statusBar.setNoteNames (look.context().chordDisplay().noteNameStyle);
        pushChordNaming (panel);
        prefs.save();
    };
    // The pedal is not written to the preferences here; the hook carries it to the engine. The
    // status bar follows even when no hook is set.
    panel.onSustainPedal = [this] (bool on)
    {
        if (hooks.setSustain != nullptr)
            hooks.setSustain (on);
        statusBar.setSustain (on);
        canvas.repaint();
    };
    // Builds one callback per hold switch. The member pointer is captured by value because it must
    // outlive this function.
    const auto holdOption = [this] (bool ChordDisplaySettings::*member)
    {
        return [this, member] (bool on)
        {
            UiSettings::of (prefs.edit()).chords.*member = on;
            look.applyStored();
            canvas.repaint();
            prefs.save();
        };
    };
    panel.onHoldLastChord = holdOption (&ChordDisplaySettings::holdLastChord);
    panel.onHoldLabelOnly = holdOption (&ChordDisplaySettings::holdLabelOnly);
    panel.onFadeHeldNotes = holdOption (&ChordDisplaySettings::holdFadeHeld);
    panel.onKeepBassNote = holdOption (&ChordDisplaySettings::keepBassNote);
    panel.onChordDefinitionsChanged = [this] (const std::vector<ChordDefinition>& definitions)
    { chords.applyDefinitions (definitions); };
    // Passes on both the start and the end of listening, so the receiver must handle false as the
    // stop.
    panel.onChordCaptureActive = [this] (bool listening)
    {
        if (hooks.listenForChord != nullptr)
            hooks.listenForChord (listening);
    };
}
