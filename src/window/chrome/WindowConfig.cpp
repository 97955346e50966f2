/*
 * Holds the content at its layout size and aspect ratio, tells the user's resizes from the
 * program's own, and switches the standalone window between opaque and transparent. A standalone
 * window is first sized and configured, and the resize tracker is armed last, so that sizes passed
 * through on the way are not taken for the user's; awaitConfiguration arms it if that takes too
 * long. Once armed, trackContentSize carries resizes into layoutSize. Separately,
 * upkeepTransparency compares the setting with the window's actual state and applies a difference
 * when the moment allows.
 */
#include "window/chrome/WindowConfig.h"

#include "base/TonariumLog.h"
#include "canvas/EditBar.h"
#include "engine/services/PrefsService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "look/LookContext.h"
#include "platform/TonariumNative.h"
#include "uisettings/UiSettings.h"
#include "window/frame/FramePump.h"
#include "window/frame/WindowGeometry.h"

namespace
{
/** Frame units the standalone window gets to be configured before the tracker is armed anyway. */
constexpr double kConfigureWaitUnits = 30.0;

juce::String boundsText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
}

// A hook that isn't set counts as a no.
bool ask (const std::function<bool()>& question)
{
    return question != nullptr && question();
}
} // namespace

WindowConfig::WindowConfig (juce::Component& contentToFrame, bool runsStandalone, PrefsService& prefsService, TakesService& takesService, Hooks windowHooks)
    : content (contentToFrame)
    , standalone (runsStandalone)
    , prefs (prefsService)
    , takes (takesService)
    , hooks (std::move (windowHooks))
{
}

WindowConfig::~WindowConfig()
{
    // While the lock is installed the window points to this object's own constrainer, so the
    // earlier one is put back before that member is destroyed.
    if (lockInstalled)
        if (auto* window = content.findParentComponentOfClass<juce::ResizableWindow>())
            window->setConstrainer (constrainerBeforeLock);
}

// Gives null when not standalone, so the size and aspect code leaves a host's window alone.
juce::ResizableWindow* WindowConfig::shellWindow() const
{
    return standalone ? content.findParentComponentOfClass<juce::ResizableWindow>() : nullptr;
}

//==============================================================================
void WindowConfig::contentBuilt()
{
    contentReady = true;
    // A standalone window starts unarmed and must be configured first, so this has to run before
    // armResizeTracker or it would undo the arming.
    trackerArmed = ! standalone;
}

// The window is sized so that the content gets layoutSize once the borders are taken off. A layout
// of 1000x600 with borders of 30 at the top and 2 on the other sides gives a window of 1004x632.
void WindowConfig::windowArrived (juce::DocumentWindow& window)
{
    windowConfigureRequested = true;

    const auto border = window.getContentComponentBorder();
    const int wantedWidth = border.getLeft() + layoutSize.x + border.getRight();
    const int wantedHeight = border.getTop() + layoutSize.y + border.getBottom();
    if (window.getWidth() != wantedWidth || window.getHeight() != wantedHeight)
        window.setSize (wantedWidth, wantedHeight);
}

// The second pass runs from a later message and configures the window if the first found none with
// a usable size; otherwise it changes nothing. The tracker is armed only there, so size changes
// arriving between the two are not recorded as the user's. The weak reference covers this object
// being deleted before the message runs.
void WindowConfig::configureNowAndOnceMore()
{
    configureDeferred();
    juce::WeakReference<WindowConfig> weakThis (this);
    juce::MessageManager::callAsync ([weakThis]
                                     {
                                         if (weakThis == nullptr)
                                             return;
                                         weakThis->configureDeferred();
                                         weakThis->armResizeTracker(); });
}

void WindowConfig::configureDeferred()
{
    if (windowConfigureDone)
        return;

    auto* window = content.findParentComponentOfClass<juce::DocumentWindow>();
    // Leaving without setting windowConfigureDone lets a later call try again.
    if (window == nullptr || window->getWidth() < 1 || window->getHeight() < 1)
        return;

    const auto boundsBefore = window->getBounds();
    const int titleBarBefore = juce::jmax (0, window->getHeight() - content.getHeight());

    // The lock goes in before the size, because applyContentSize sends its bounds through the
    // window's constrainer.
    applyAspectRatio (ratio, false);

    if (content.getWidth() != layoutSize.x || content.getHeight() != layoutSize.y)
        applyContentSize (layoutSize.x, layoutSize.y, false);

    // Taking the result as the last size keeps the next trackContentSize from seeing it as a
    // change.
    lastSize = { content.getWidth(), content.getHeight() };
    windowConfigureDone = true;

    TonariumLog::write ("Window configure: window " + boundsBefore.toString() + " -> " + window->getBounds().toString()
                        + ", editor " + juce::String (content.getWidth()) + "x" + juce::String (content.getHeight())
                        + ", titleBar " + juce::String (titleBarBefore) + " -> " + juce::String (juce::jmax (0, window->getHeight() - content.getHeight()))
                        + ", sideBorder " + juce::String (juce::jmax (0, window->getWidth() - content.getWidth()))
                        + ", ratio " + juce::String (ratio, 4)
                        + ", desired " + juce::String (layoutSize.x) + "x" + juce::String (layoutSize.y) + ".");
}

void WindowConfig::armResizeTracker()
{
    if (trackerArmed)
        return;
    // The size at this moment becomes the baseline, so only later changes can count as the user's.
    lastSize = { content.getWidth(), content.getHeight() };
    trackerArmed = true;
}

// Time counts only after windowArrived and while the tracker is unarmed. When the wait is over the
// tracker is armed even if configureDeferred still finds no usable window, since resizes would
// otherwise go unsaved.
void WindowConfig::awaitConfiguration (double frameUnits)
{
    if (trackerArmed || ! windowConfigureRequested)
        return;

    if (! FramePump::advance (configureWaitUnits, frameUnits, kConfigureWaitUnits))
        return;

    configureDeferred();
    armResizeTracker();
}

bool WindowConfig::coversItsDisplay() const
{
    const auto* window = content.getTopLevelComponent();
    if (window == nullptr || ! window->isOnDesktop())
        return false;
    const auto bounds = window->getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    // The total area includes task bars and docks, so a maximised window that leaves them free
    // doesn't count.
    return display != nullptr && ! bounds.isEmpty() && bounds.contains (display->totalArea);
}

void WindowConfig::trackContentSize()
{
    if (! contentReady)
        return;

    const juce::Point<int> size { content.getWidth(), content.getHeight() };
    if (size == lastSize)
        return;

    const auto previous = lastSize;
    // Remembered before any of the exits below, so a change is looked at once even when it isn't
    // kept.
    lastSize = size;
    // The first size seen is where the window started, not a user's resize.
    if (previous == juce::Point<int> {})
        return;

    if (trackerArmed && ! suppressed)
    {
        // A window full screen covers the display, whatever the layout's size: that is no resize
        // of the layout, which a save in full screen (a switch of the options) would write, and
        // the way back (or a size dragged back) leaves it as it was saved. A window manager may
        // cover the display a moment before its property says full screen (a rebuilt window's
        // comes later still), so a window covering its display counts as full screen too.
        if (TonariumNative::isFullScreen (&content) || coversItsDisplay())
            return;
        layoutSize = size;
        if (hooks.userResized != nullptr)
            hooks.userResized();
        return;
    }

    TonariumLog::write ("Resize NOT persisted (" + juce::String (size.x) + "x" + juce::String (size.y) + "): settled=" + (trackerArmed ? "1" : "0")
                        + " suppressed=" + (suppressed ? "1" : "0") + ".");
}

// The last size is set before the window changes, so when the content ends at exactly this size
// trackContentSize sees no change and userResized isn't called.
void WindowConfig::setLayoutContentSize (juce::Point<int> size, bool applyNow)
{
    layoutSize = size;
    lastSize = size;
    if (applyNow)
        applyContentSize (size.x, size.y, true);
}

//==============================================================================
void WindowConfig::applyAspectRatio (double wanted, bool resizeNow)
{
    // Stored even when there is no window yet or it has no size, so that configureDeferred can
    // apply it later.
    ratio = wanted;
    auto* window = shellWindow();
    if (window == nullptr)
        return;

    const auto windowBounds = window->getBounds();
    if (wanted > 0.0 && (windowBounds.getWidth() <= 0 || windowBounds.getHeight() <= 0))
    {
        TonariumLog::write ("Aspect lock " + juce::String (wanted, 4) + " deferred: window is " + boundsText (windowBounds) + ".");
        return;
    }

    // A ratio of zero or less means free resizing and hands the window back its earlier
    // constrainer.
    if (wanted <= 0.0)
    {
        if (lockInstalled)
        {
            window->setConstrainer (constrainerBeforeLock);
            lockInstalled = false;
        }
        return;
    }

    // The earlier constrainer is saved only on the first install. Saving it again on a change of
    // ratio would record our own and lose the one to restore.
    if (! lockInstalled)
    {
        constrainerBeforeLock = window->getConstrainer();
        lockInstalled = true;
    }
    // Must be compared before the ratio is overwritten below. It decides only whether to log; the
    // borders and limits are refreshed either way.
    const bool changed = ! EditBar::ratiosMatch (constrainer.ratio, wanted);

    auto& c = constrainer;
    // The borders are what the window has beyond its content. A 1000x700 window around 984x661
    // content gives a side border of 16 and a top border of 39, which also holds any border at the
    // bottom.
    c.topBorder = juce::jmax (0, windowBounds.getHeight() - content.getHeight());
    c.sideBorder = juce::jmax (0, windowBounds.getWidth() - content.getWidth());
    c.setSizeLimits (460, 300, 100000, 100000);
    c.setMinimumOnscreenAmounts (28, 60, 60, 60);
    c.ratio = juce::jmax (0.0, wanted);
    window->setConstrainer (&c);

    if (changed)
        TonariumLog::write ("Aspect lock " + juce::String (wanted, 4) + " installed: window " + boundsText (windowBounds) + ", editor "
                            + juce::String (content.getWidth()) + "x" + juce::String (content.getHeight()) + ", topBorder " + juce::String (c.topBorder)
                            + ", sideBorder " + juce::String (c.sideBorder) + ".");

    if (resizeNow)
    {
        // The width stays and the height follows from it. With a window width of 1000, a side
        // border of 16, a top border of 39 and a ratio of 1.6, the content height is 984 / 1.6 =
        // 615 and the window height 654.
        const int height = juce::jmax (0, c.topBorder + juce::roundToInt (juce::jmax (1, windowBounds.getWidth() - c.sideBorder) / wanted));
        c.setBoundsForComponent (window, windowBounds.withHeight (height), false, false, false, false);
        ensureWindowOnScreen();
    }
}

void WindowConfig::applyContentSize (int width, int height, bool keepCentre)
{
    auto* window = shellWindow();
    if (window == nullptr)
    {
        content.setSize (width, height);
        return;
    }

    const auto before = window->getBounds();
    const auto centre = before.getCentre();
    // The window keeps the borders it has now: a 1000x740 window around 984x700 content, asked for
    // 800x600, becomes 816x640.
    const auto wanted = before.withSize (juce::jmax (0, width + juce::jmax (0, before.getWidth() - content.getWidth())),
                                         juce::jmax (0, height + juce::jmax (0, before.getHeight() - content.getHeight())));

    if (auto* own = window->getConstrainer())
        own->setBoundsForComponent (window, wanted, false, false, false, false);
    else
        window->setBounds (wanted);

    // Uses the size the window really got, which its constrainer may have made different from the
    // wanted one.
    if (keepCentre)
        window->setTopLeftPosition (centre.x - window->getWidth() / 2, centre.y - window->getHeight() / 2);

    ensureWindowOnScreen();
}

void WindowConfig::ensureWindowOnScreen()
{
    auto* window = shellWindow();
    if (window == nullptr)
        return;

    const auto displays = WindowGeometry::desktopDisplays();
    const auto bounds = window->getScreenBounds();
    const int index = WindowGeometry::displayFor (bounds, displays);
    // With no matching display there is nothing to fit the window to, so it stays where it is.
    if (index < 0)
        return;

    // Only the position is corrected; the size is left alone.
    const auto kept = WindowGeometry::keptOnScreen (bounds, displays[(size_t) index].user);
    if (kept != bounds.getPosition())
        window->setTopLeftPosition (kept);
}

//==============================================================================
bool WindowConfig::transparencyChangeWanted() const
{
    // Until the window is configured, or while a video take runs, the wish just waits in the
    // settings and a later upkeep call picks it up.
    return windowConfigureRequested && trackerArmed
           && ! takes.videoTakeRunning()
           && UiSettings::of (prefs.values()).canvas.canvasTransparent != transparent;
}

void WindowConfig::upkeepTransparency()
{
    if (! transparencyChangeWanted())
        return;

    if (! ask (hooks.inDisplayRefresh))
    {
        applyWantedTransparency();
        return;
    }

    // The native window must not be rebuilt inside the display-refresh callback: one posted
    // change at most, however many refresh frames come before it runs.
    if (changePending)
        return;

    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // A call posted after the quit message might not run, which would leave changePending set.
    if (messages == nullptr || messages->hasStopMessageBeenSent())
        return;

    changePending = true;
    ++changesPosted;
    juce::WeakReference<WindowConfig> weakThis (this);
    juce::MessageManager::callAsync ([weakThis]
                                     {
                                         if (weakThis == nullptr)
                                             return;
                                         weakThis->changePending = false;
                                         // Asked again because the setting may have been switched
                                         // back, or a take started, since the call was posted.
                                         if (weakThis->transparencyChangeWanted())
                                             weakThis->applyWantedTransparency(); });
}

void WindowConfig::applyWantedTransparency()
{
    auto& wanted = UiSettings::of (prefs.values()).canvas.canvasTransparent;

    // A refused change puts the wish back, so the options panel shows the truth.
    if (! setTransparentBackground (wanted))
        UiSettings::of (prefs.edit()).canvas.canvasTransparent = transparent;

    // The hook gets the state actually reached, which after a refusal is not the one wished for.
    if (hooks.background != nullptr)
        hooks.background (transparent);
}

juce::Colour WindowConfig::backdropColour() const
{
    // A stored colour of 0 means none was chosen; the theme then supplies one, which differs while
    // the canvas is being edited.
    if (const auto chosen = UiSettings::of (prefs.values()).canvas.canvasBgColour; chosen != 0)
        return juce::Colour (chosen);
    const auto& theme = LookContext::of (content).theme();
    return juce::Colour (ask (hooks.canvasEditing) ? theme.canvasEdit : theme.appWindow);
}

void WindowConfig::applyWindowBackground (juce::DocumentWindow& window) const
{
    // Reads the transparent flag, so that must be set before this is called. The window is marked
    // opaque only for a background with full alpha, because JUCE doesn't draw what lies behind an
    // opaque component.
    const auto background = transparent ? juce::Colours::transparentBlack : juce::Colour (LookContext::of (content).theme().appWindow);
    window.setColour (juce::ResizableWindow::backgroundColourId, background);
    window.setOpaque (background.getAlpha() == 0xFF);
    window.repaint();
}

void WindowConfig::updateBackdropColour()
{
    if (backdropWindow == nullptr)
        return;
    // The tile is rebuilt only when the colour really differs, so repeated calls cost little.
    if (const auto colour = backdropColour(); colour != backdropWindow->colour)
    {
        backdropWindow->colour = colour;
        backdropWindow->rebuildTile();
        backdropWindow->repaint();
    }
}

// Returns whether the window has the wanted state. For a standalone window an unchanged state
// counts as success even during a video take, because it is tested first. On a refusal nothing has
// been altered yet.
bool WindowConfig::setTransparentBackground (bool on)
{
    if (! standalone)
        return false;
    if (transparent == on)
        return true;

    auto* window = content.findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return false;

    if (takes.videoTakeRunning())
    {
        TonariumLog::write ("Transparent background change refused: a video take is running and is bound to the current window handle.");
        return false;
    }

    transparent = on;

    // Sizes reported while the window is rebuilt are the rebuild's, not the user's.
    const bool suppressedBefore = suppressed;
    // The guard puts back the earlier value, not simply false, so a suppression begun by a caller
    // outlasts this call.
    suppressed = true;
    const juce::ScopeGuard restoreSuppression { [this, suppressedBefore]
                                                { suppressed = suppressedBefore; } };

    // Focus, bounds and full-screen state are read before the peer can be rebuilt, because each
    // may be lost with it. They are put back below once the new look is in place.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool hadFocus = focused != nullptr && (focused == &content || content.isParentOf (focused));
    const auto boundsBefore = window->getBounds();
    const bool fullScreenBefore = TonariumNative::isFullScreen (window);

    // Each of these may make the system rebuild the window's native peer.
    content.setOpaque (! on);
    window->setDropShadowEnabled (! on);
    applyWindowBackground (*window);

    if (const auto boundsNow = window->getBounds(); boundsNow != boundsBefore)
    {
        TonariumLog::write ("Window bounds changed across the transparency peer recreate (" + boundsNow.toString() + " vs "
                            + boundsBefore.toString() + ") -- restoring.");
        window->setBounds (boundsBefore);
    }
    if (fullScreenBefore) // a window manager held that state on the native window just replaced
        TonariumNative::resumeFullScreen (window);

    // Comes after the bounds are restored, since the backdrop copies the window's screen bounds.
    if (on)
        showBackdropBehind (*window);
    else
        backdropWindow.reset();

    if (hadFocus)
        content.grabKeyboardFocus();

    if (hooks.raiseOverlays != nullptr)
        hooks.raiseOverlays();

    content.repaint();
    TonariumLog::write ("Transparent background " + juce::String (on ? "ON" : "OFF"));
    return true;
}

// A backdrop that already exists is reused, along with its running timer. The colour and bounds
// are set before it is shown, so it doesn't first appear with old ones, and it is placed behind
// the window once visible.
void WindowConfig::showBackdropBehind (juce::DocumentWindow& window)
{
    if (backdropWindow == nullptr)
        backdropWindow = std::make_unique<CanvasBackdrop>();

    updateBackdropColour();

    backdropWindow->follow (&window);
    if (window.isShowing())
        backdropWindow->setBounds (window.getScreenBounds());
    backdropWindow->setVisible (true);
    backdropWindow->putBehindTarget();
    if (! backdropWindow->isTimerRunning())
        backdropWindow->startTimer (CanvasBackdrop::kTickMs);
}

void WindowConfig::paintCanvasPicture (juce::Graphics& g, juce::Rectangle<int> canvasArea)
{
    // In transparent mode no picture is painted, so that what lies behind the window can show
    // through.
    if (transparent)
        return;

    const auto& settings = UiSettings::of (prefs.values()).canvas;
    picture.paint (g, canvasArea, settings.canvasBgImage, settings.canvasBgFit, settings.canvasBgDim);
}
