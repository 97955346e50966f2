/*
 * Links the canvas's layout reading and writing to the window and the engine through three
 * callbacks. A read passes the root to LayoutLevelState, hands the resulting values to the window,
 * and keeps a copy of what the canvas does not own. A write puts down the live values first and
 * then adds from that copy. A plug-in state found in a layout is held here and written in place of
 * the live one until pluginLoaded is called.
 */
#include "window/layout/LayoutLevelController.h"

#include "base/TonariumLog.h"
#include "canvas/CarriedXml.h"
#include "canvas/WidgetCanvas.h"

namespace
{
/** Root attributes the canvas writes itself, and those older files carry that belong to the
    preferences or the shell now: the window carries none of them on. */
bool isOwnedElsewhere (const juce::Identifier& name)
{
    // Leaving these out of the kept copy stops stale values from returning: a width of 1280 read
    // once is not carried into a layout later written without a size.
    static const juce::Identifier names[] { "cols", "rows", "width", "height", "winX", "winY", "glowEnabled", "glowAmount", "globalFont", "noteNames" };
    return std::find (std::begin (names), std::end (names), name) != std::end (names);
}
} // namespace

LayoutLevelController::LayoutLevelController (LayoutLevelState::Engine services, bool isStandalone, WidgetCanvas& widgetCanvas, Hooks controllerHooks)
    : engine (services)
    , standalone (isStandalone)
    , canvas (widgetCanvas)
    , hooks (std::move (controllerHooks))
{
    canvas.writeLayoutExtras = [this] (juce::XmlElement& root, bool withWindowSize)
    { write (root, withWindowSize); };
    canvas.readLayoutExtras = [this] (const juce::XmlElement& root)
    { read (root); };
    canvas.onRestoreWindowSize = [this] (int width, int height)
    { resolveSize (width, height); };
}

LayoutLevelController::~LayoutLevelController()
{
    // The canvas outlives the controller, and these callbacks capture this.
    // LayoutController::newLayout also tests readLayoutExtras and skips carrying the look over
    // when it is empty.
    canvas.writeLayoutExtras = nullptr;
    canvas.readLayoutExtras = nullptr;
    canvas.onRestoreWindowSize = nullptr;
}

LayoutLevelState::WindowValues LayoutLevelController::windowValues() const
{
    auto values = hooks.windowValues != nullptr ? hooks.windowValues() : LayoutLevelState::WindowValues {};
    // The canvas holds the gutter in force, so its value replaces whatever the hook supplied.
    values.gutter = canvas.gutter;
    return values;
}

void LayoutLevelController::write (juce::XmlElement& root, bool withWindowSize)
{
    // The waiting plug-in state is only lent for copying, so repeated saves before the plug-in
    // loads each contain it.
    LayoutLevelState::write (root, withWindowSize, windowValues(), engine, standalone, unrestoredPluginState.get());

    // The canvas wrote the window's content size, which full screen makes the display's.
    if (const auto own = hooks.ownSizeWhileFullScreen != nullptr ? hooks.ownSizeWhileFullScreen() : std::nullopt; own.has_value() && root.hasAttribute ("width"))
    {
        // Reached only when the root already has a width, so a layout written without a window
        // size stays without one.
        root.setAttribute ("width", own->x);
        root.setAttribute ("height", own->y);
    }

    // What later window code interprets, or a newer version wrote, goes on as it was read.
    if (extras != nullptr)
        CarriedXml::addMissing (*extras, root);
}

void LayoutLevelController::read (const juce::XmlElement& root)
{
    // Begun afresh on each read, so nothing kept from the previous layout leaks into this one.
    extras = std::make_unique<juce::XmlElement> ("LayoutExtras");

    auto attributes = CarriedXml::attributesOf (root);
    std::erase_if (attributes, [] (const CarriedXml::Attribute& attribute)
                   { return isOwnedElsewhere (attribute.first); });
    CarriedXml::setAttributes (*extras, attributes);

    // Widgets belong to the canvas. The Audio child is interpreted only when standalone; otherwise
    // it is kept, so opening and saving a layout does not lose its sound settings.
    std::vector<const juce::XmlElement*> children;
    for (const auto* child : root.getChildIterator())
        if (! child->hasTagName ("Widget") && ! (standalone && child->hasTagName ("Audio")))
            children.push_back (child);
    CarriedXml::appendCopies (*extras, children);

    // The read starts from the present values, which lets many missing attributes leave their
    // setting as it is.
    auto values = windowValues();
    // A layout that brings no plug-in state gives null, and a state still waiting from an earlier
    // read then stays.
    if (auto handedOver = LayoutLevelState::read (root, values, engine, standalone))
        unrestoredPluginState = std::move (handedOver);

    if (hooks.takeWindowValues != nullptr)
        hooks.takeWindowValues (values);

    // The gutter is set before the relayout that uses it, and layoutApplied runs last so that it
    // finds both the window and the canvas updated.
    canvas.gutter = values.gutter;
    canvas.relayout();
    canvas.repaint();

    if (hooks.layoutApplied != nullptr)
        hooks.layoutApplied();
}

void LayoutLevelController::resolveSize (int width, int height)
{
    const auto bounds = hooks.windowScreenBounds != nullptr ? hooks.windowScreenBounds() : juce::Rectangle<int>();
    const auto displays = hooks.displays != nullptr ? hooks.displays() : WindowGeometry::desktopDisplays();
    const auto result = LayoutLevelState::resolve (width, height, windowValues().aspectRatio, displays, bounds);

    if (result.replaced)
    {
        TonariumLog::write (result.logLine);
        // A save is scheduled and not made at once because the window takes on the replacement
        // size only further down.
        if (hooks.scheduleSave != nullptr)
            hooks.scheduleSave();
    }

    // A stored size such as 0x0 comes back unresolved, and the window then keeps the size it has.
    if (result.target.x <= 0 || result.target.y <= 0)
        return;

    if (hooks.contentSizeResolved != nullptr)
        hooks.contentSizeResolved (result.target);
}
