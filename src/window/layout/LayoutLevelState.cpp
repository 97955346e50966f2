/*
 * Translates between a layout's XML root and the live settings, and replaces stored sizes that
 * come from the window's minimum. Writing gathers values from the preferences, the services and
 * the window values passed in. Reading edits the preferences in place, fills in the caller's
 * window values and sets the services to match. Audio takes part only when standalone, and a
 * plug-in state found there is returned for the caller to hold and pass back to write. Resolving a
 * size changes no settings; the caller logs, saves and resizes from the result.
 */
#include "window/layout/LayoutLevelState.h"

#include "base/SettingText.h"
#include "base/SourceSlots.h"
#include "engine/services/PlayService.h"
#include "engine/services/PluginsService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/settings/Settings.h"
#include "uisettings/UiSettings.h"

namespace
{
juce::String argbText (juce::uint32 argb)
{
    // Written as an unsigned decimal, so an opaque colour does not turn negative: 0xFF000000
    // becomes 4278190080.
    return juce::String ((juce::uint64) argb);
}

bool isEmptyElement (const juce::XmlElement& element)
{
    // Text made only of whitespace counts as empty, so a bare element with line breaks inside
    // holds no state.
    return element.getNumAttributes() == 0 && element.getNumChildElements() == 0 && element.getAllSubText().trim().isEmpty();
}

void writeAudio (juce::XmlElement& root, bool withWindowSize, const LayoutLevelState::Engine& engine, const juce::XmlElement* unrestoredPluginState)
{
    const auto& sources = engine.sources;
    auto* audio = root.createNewChildElement ("Audio");

    // The switches are the layout's own; the session's settings follow them, under the child's
    // names. That order is the file's.
    for (const auto& saved : SourceSlots::kSaved)
        audio->setAttribute (juce::String (saved.layoutStem) + "On", sources.slotEnabled (saved.slot) ? 1 : 0);
    engine.prefs.writeLayoutAudio (*audio);

    if (withWindowSize)
    {
        // A state the plug-in has not taken yet goes before the live one; asking the service
        // instead would lose it on the next save. The root owns its children, hence the copy here
        // and the release below.
        if (unrestoredPluginState != nullptr)
            audio->addChildElement (new juce::XmlElement (*unrestoredPluginState));
        else if (auto state = engine.plugins.createStateXml())
            audio->addChildElement (state.release());
    }
}

std::unique_ptr<juce::XmlElement> readAudio (const juce::XmlElement& audio, const LayoutLevelState::Engine& engine)
{
    using SettingText::readBool;
    auto& sources = engine.sources;

    engine.prefs.readLayoutAudio (audio);
    // A missing switch means on for the app sound and off for the desktop and the input, so an
    // Audio child without switches leaves only the app sound enabled.
    sources.setAppSoundEnabled (readBool (audio, "appOn", true));

    std::unique_ptr<juce::XmlElement> handedOver;

    // An empty element counts as no state: nothing is restored, and the null result lets the
    // caller keep a state it already holds.
    if (const auto* state = audio.getChildByName ("ExternalInstrument"); state != nullptr && ! isEmptyElement (*state))
    {
        // Kept either way: a layout whose plug-in was not loaded still saves it.
        handedOver = std::make_unique<juce::XmlElement> (*state);
        engine.plugins.restoreLayoutState (*state);
    }

    sources.setDesktopEnabled (readBool (audio, "desktopOn", false));
    sources.setInputEnabled (readBool (audio, "inputOn", false));
    return handedOver;
}
} // namespace

float LayoutLevelState::scaleFor (int size)
{
    // Sizes 0, 1 and 2 give 0.9, 1.0 and 1.1; values outside that range take the nearest end.
    return size <= 0 ? 0.9f : (size >= 2 ? 1.1f : 1.0f);
}

void LayoutLevelState::write (juce::XmlElement& root, bool withWindowSize, const WindowValues& window, const Engine& engine, bool standalone, const juce::XmlElement* unrestoredPluginState)
{
    // When not standalone no Audio child is made here, which leaves room for the one
    // LayoutLevelController kept from the last read.
    if (standalone)
        writeAudio (root, withWindowSize, engine, unrestoredPluginState);

    const auto& look = UiSettings::of (engine.prefs.values()).look;
    const auto& canvas = UiSettings::of (engine.prefs.values()).canvas;
    root.setAttribute ("themeMode", (int) look.themeMode);
    root.setAttribute ("accentColour", argbText (look.accentColour));
    root.setAttribute ("accentPaint", look.accentPaint);
    root.setAttribute ("canvasBgColour", argbText (canvas.canvasBgColour));
    root.setAttribute ("canvasTransparent", canvas.canvasTransparent ? 1 : 0);
    root.setAttribute ("canvasBgImage", canvas.canvasBgImage);
    root.setAttribute ("canvasBgFit", (int) canvas.canvasBgFit);
    root.setAttribute ("canvasBgDim", (double) canvas.canvasBgDim);
    root.setAttribute ("vizColorMap", look.vizColorMap);
    root.setAttribute ("noteFont", window.noteFont);
    root.setAttribute ("uiSize", window.uiSize);
    root.setAttribute ("canvasGutter", window.gutter);
    // Mode 3 is outside the 0 to 2 that read accepts, so the live mode is stored for it:
    // sourceMode 3 with liveSourceMode 1 writes 1.
    root.setAttribute ("sourceMode", window.sourceMode == 3 ? window.liveSourceMode : window.sourceMode);
    root.setAttribute ("pluginMode", window.pluginMode);
    root.setAttribute ("internalInstrument", engine.prefs.values().play.internalInstrument);
    root.setAttribute ("aspectRatio", window.aspectRatio);
}

std::unique_ptr<juce::XmlElement> LayoutLevelState::read (const juce::XmlElement& root, WindowValues& window, const Engine& engine, bool standalone)
{
    using namespace SettingText;
    // These references all lead into the stored preferences, so each assignment takes effect
    // there. The present value is usually the fallback, so a layout lacking an attribute leaves
    // that setting alone.
    auto& stored = engine.prefs.edit();
    auto& look = UiSettings::of (stored).look;
    auto& canvas = UiSettings::of (stored).canvas;

    look.themeMode = (ThemeMode) readInt (root, "themeMode", (int) look.themeMode);
    look.accentColour = readColour (root, "accentColour", look.accentColour);
    look.accentPaint = root.getStringAttribute ("accentPaint", look.accentPaint);
    canvas.canvasBgColour = readColour (root, "canvasBgColour", canvas.canvasBgColour);
    canvas.canvasTransparent = readBool (root, "canvasTransparent", canvas.canvasTransparent);
    canvas.canvasBgImage = root.getStringAttribute ("canvasBgImage", canvas.canvasBgImage);
    canvas.canvasBgFit = readEnum (root, "canvasBgFit", CanvasFit::fill, CanvasFit::tile, canvas.canvasBgFit);
    // The dimming stops at 0.8, so a stored 1.0 is read as 0.8 and the background never goes fully
    // dark.
    canvas.canvasBgDim = (float) juce::jlimit (0.0, 0.8, readReal (root, "canvasBgDim", canvas.canvasBgDim));
    look.vizColorMap = readInt (root, "vizColorMap", look.vizColorMap);
    window.noteFont = root.getStringAttribute ("noteFont", window.noteFont);

    window.uiSize = readClamped (root, "uiSize", 0, 2, window.uiSize);
    // The scale is derived and not stored, so it has to be set again whenever the size changes.
    window.uiScale = scaleFor (window.uiSize);

    // The fallback is 0 and not the present gutter: a layout without this attribute closes the
    // gaps.
    window.gutter = readClamped (root, "canvasGutter", 0, 24, 0);

    const int mode = readClamped (root, "sourceMode", 0, 2, window.sourceMode);
    // Both modes are set together, so a write straight after this read gives back the same value.
    window.sourceMode = window.liveSourceMode = mode;

    // Folded to two states: 2 becomes 1, and -1 becomes 0.
    window.pluginMode = readInt (root, "pluginMode", window.pluginMode) > 0 ? 1 : 0;

    const auto ratio = readReal (root, "aspectRatio", 0.0);
    // Zero stands for no fixed ratio, and a missing or negative value ends up there. The ratio of
    // the previous layout is not kept.
    window.aspectRatio = ratio > 0.0 ? ratio : 0.0;

    stored.play.internalInstrument = root.getStringAttribute ("internalInstrument", stored.play.internalInstrument);
    // The call takes no argument, so the instrument's name has to be in the preferences before it
    // is made.
    engine.play.applyInternalInstrument();

    if (standalone)
        if (const auto* audio = root.getChildByName ("Audio"))
            return readAudio (*audio, engine);

    return nullptr;
}

//==============================================================================
LayoutLevelState::Resolution LayoutLevelState::resolve (int w, int h, double ratio, const std::vector<WindowGeometry::Display>& displays, juce::Rectangle<int> windowScreenBounds)
{
    Resolution result;
    result.target = { w, h };

    // Non-positive sizes and those above the floor on both sides are returned as they are. 461x301
    // passes, while 460x800 goes on because its width alone lies on the floor.
    if (w <= 0 || h <= 0 || (w >= 461 && h >= 301))
        return result;

    // The size lies on the window's minimum-size floor: a clamp, not a choice.
    const int index = WindowGeometry::displayFor (windowScreenBounds, displays);
    // Without a matching display, a 1920x1080 area is assumed.
    const auto usable = index >= 0 ? displays[(size_t) index].user : juce::Rectangle<int> (0, 0, 1920, 1080);
    // The caps never fall below 1920x1080: a usable area of 1366x728 still allows that much, and a
    // larger display raises them.
    const int capW = juce::jmax (usable.getWidth(), 1920);
    const int capH = juce::jmax (usable.getHeight(), 1080);

    int dw = 0, dh = 0;

    if (ratio > 0.0)
    {
        // The height is fixed at 740 and the width follows: a ratio of 1.5 gives 1110x740. A
        // narrow ratio would go under the minimum width, so the width is held at 460 instead: 0.5
        // gives 370 at first, then 460x920.
        dw = juce::roundToInt (740.0 * ratio);
        dh = 740;
        if (dw <= 459)
        {
            dw = 460;
            dh = juce::roundToInt (460.0 / ratio);
            dh = dh < 300 ? 300 : juce::jmin (dh, capH);
        }
        dw = juce::jmin (dw, capW);
    }
    else
    {
        // Without a ratio each side is judged alone, so one that is off the floor is kept up to
        // its cap: 460x800 becomes 1100x800.
        dw = juce::jmin (w >= 461 ? w : 1100, capW);
        dh = juce::jmin (h >= 301 ? h : 740, capH);
    }

    // Replaced only when a side grows by more than 8 pixels. A narrow layout can rightly sit on
    // the floor: at ratio 0.6 a stored 460x767 works out to 460x767 again and is left alone.
    if (dw > w + 8 || dh > h + 8)
    {
        result.target = { dw, dh };
        result.replaced = true;
        result.logLine = "Layout resolution " + juce::String (w) + "x" + juce::String (h) + " is on the minimum-size floor (ratio "
                         + juce::String (ratio, 4) + ") -- that is a clamp, not a saved choice. Opening at " + juce::String (dw) + "x"
                         + juce::String (dh) + " and rewriting the working layout.";
    }

    return result;
}
