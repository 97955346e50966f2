// The one-time configuration of the standalone window, and the window background switching
// between opaque and transparent, with the backdrop that shows behind a transparent window.

#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "look/HarmoTheme.h"
#include "platform/LiveOutput.h"

// Sizes the standalone window once and keeps its background in step with the transparency
// preference. configureWindowDeferred() returns without marking itself done until a window with a
// real size exists, so it can be called again until it succeeds. upkeepTransparency() compares the
// wish with the present state and goes through applyWantedTransparency() to
// setTransparentBackground(), at once or by a posted message. That last step rebuilds the look of
// the window and creates or removes the backdrop, which is coloured by backdropColour().
// paintCanvasPicture() serves the opaque state only.
void AudioPluginAudioProcessorEditor::configureWindowDeferred()
{
    if (windowConfigureDone)
        return;

    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr || window->getWidth() < 1 || window->getHeight() < 1)
        return;

    const auto boundsBefore = window->getBounds();
    const int titleBarBefore = juce::jmax (0, window->getHeight() - getHeight());

    applyAspectRatio (aspectRatio, false);

    // Read after the aspect ratio has been applied, so that a size depending on it is up to date.
    const auto content = layoutLevelController->contentSize();
    if (getWidth() != content.x || getHeight() != content.y)
        applyContentSize (content.x, content.y, false);

    // Stores the size the editor really has, which may differ from the one asked for.
    lastContentSize = { getWidth(), getHeight() };
    windowConfigureDone = true;

    TonariumLog::write ("Window configure: window " + boundsBefore.toString() + " -> " + window->getBounds().toString()
                        + ", editor " + juce::String (getWidth()) + "x" + juce::String (getHeight())
                        + ", titleBar " + juce::String (titleBarBefore) + " -> " + juce::String (juce::jmax (0, window->getHeight() - getHeight()))
                        + ", sideBorder " + juce::String (juce::jmax (0, window->getWidth() - getWidth()))
                        + ", ratio " + juce::String (aspectRatio, 4)
                        + ", desired " + juce::String (content.x) + "x" + juce::String (content.y) + ".");
}

// True only once the window setup has been requested, the resize tracker is armed and no video
// take is running. It is asked twice for a posted change: before posting, and again when the
// message runs.
bool AudioPluginAudioProcessorEditor::transparencyChangeWanted() const
{
    return windowConfigureRequested && resizeTrackerArmed
           && ! audioProcessor.takes().videoTakeRunning()
           && audioProcessor.prefs().values().canvas.canvasTransparent != transparentBackground;
}

void AudioPluginAudioProcessorEditor::upkeepTransparency()
{
    if (! transparencyChangeWanted())
        return;

    // Outside the refresh callback the change can be made at once.
    if (! frameController.pump().inDisplayRefresh)
    {
        applyWantedTransparency();
        return;
    }

    // The native window must not be rebuilt inside the display-refresh callback: one posted
    // change at most, however many refresh frames come before it runs.
    if (transparencyChangePending)
        return;

    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Must come before the pending flag is set: a message that never runs would leave the flag on
    // and block every later change made from a refresh frame.
    if (messages == nullptr || messages->hasStopMessageBeenSent())
        return;

    transparencyChangePending = true;
    ++transparencyChangesPosted;
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
                                     {
                                         // The editor may have been closed while the message was
                                         // waiting.
                                         if (safeThis == nullptr)
                                             return;
                                         safeThis->transparencyChangePending = false;
                                         // The wish may have been taken back since the post, for
                                         // example switched on and off again, and then nothing is
                                         // done.
                                         if (safeThis->transparencyChangeWanted())
                                             safeThis->applyWantedTransparency(); });
}

void AudioPluginAudioProcessorEditor::applyWantedTransparency()
{
    // A reference into the preferences, so the assignment below changes the setting itself. It
    // also ends the mismatch, so upkeep does not try the refused change again on each frame.
    auto& wanted = audioProcessor.prefs().values().canvas.canvasTransparent;

    // A refused change puts the wish back, so the options panel shows the truth.
    if (! setTransparentBackground (wanted))
        wanted = transparentBackground;

    optionsPanel.setCanvasTransparent (transparentBackground, standalone);
}

juce::Colour AudioPluginAudioProcessorEditor::backdropColour() const
{
    // 0 stands for no colour chosen; the theme colour then depends on whether the canvas is in
    // edit mode.
    if (const auto chosen = audioProcessor.prefs().values().canvas.canvasBgColour; chosen != 0)
        return juce::Colour (chosen);
    return juce::Colour (canvas != nullptr && canvas->editMode ? HarmoTheme::canvasEdit : HarmoTheme::appWindow);
}

void AudioPluginAudioProcessorEditor::updateBackdropColour()
{
    if (backdrop == nullptr)
        return;
    // The tile is rebuilt only for a new colour. The colour is stored first because rebuildTile()
    // is given none.
    if (const auto colour = backdropColour(); colour != backdrop->colour)
    {
        backdrop->colour = colour;
        backdrop->rebuildTile();
        backdrop->repaint();
    }
}

// Returns whether the window now has the background asked for: true also when it already had it,
// false when the change is refused, which leaves everything as it was.
bool AudioPluginAudioProcessorEditor::setTransparentBackground (bool on)
{
    if (! standalone)
        return false;
    if (transparentBackground == on)
        return true;

    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return false;

    if (audioProcessor.takes().videoTakeRunning())
    {
        TonariumLog::write ("Transparent background change refused: a video take is running and is bound to the current window handle.");
        return false;
    }

    transparentBackground = on;

    // Sizes reported while the window is rebuilt are the rebuild's, not the user's.
    const bool suppressedBefore = resizeSuppressed;
    // The old value is put back on leaving, not simply false, so a suppression begun by a caller
    // stays in force.
    resizeSuppressed = true;
    const juce::ScopeGuard restoreSuppression { [this, suppressedBefore]
                                                { resizeSuppressed = suppressedBefore; } };

    // Noted before the rebuild, which can drop the keyboard focus. Focus in a child control counts
    // as well.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool hadFocus = focused != nullptr && (focused == this || isParentOf (focused));
    const auto boundsBefore = window->getBounds();

    // Each of these may make the system rebuild the window's native peer.
    setOpaque (! on);
    window->setDropShadowEnabled (! on);
    const auto background = on ? juce::Colours::transparentBlack : juce::Colour (HarmoTheme::appWindow);
    window->setColour (juce::ResizableWindow::backgroundColourId, background);
    window->setOpaque (background.getAlpha() == 0xFF);
    window->repaint();

    if (const auto boundsNow = window->getBounds(); boundsNow != boundsBefore)
    {
        TonariumLog::write ("Window bounds changed across the transparency peer recreate (" + boundsNow.toString() + " vs "
                            + boundsBefore.toString() + ") -- restoring.");
        // Done while resize suppression is still on, so the restored size is not taken for a
        // resize by the user.
        window->setBounds (boundsBefore);
    }

    // Comes after the bounds are restored, because the backdrop copies the window's position on
    // screen.
    if (on)
        showBackdropBehind (*window);
    else
        backdrop.reset();

    if (hadFocus)
        grabKeyboardFocus();

    // False brings these to the front without taking the keyboard focus just restored.
    recordOverlay.toFront (false);
    if (floatingControls != nullptr)
        floatingControls->toFront (false);

    if (auto& live = audioProcessor.takes().liveOutput(); live != nullptr && live->isRunning())
    {
        // The frame loop starts it again on the new window.
        live->stop();
        TonariumLog::write (LiveOutput::protocolName() + ": restarting after a transparency change (peer recreated).");
    }

    repaint();
    TonariumLog::write ("Transparent background " + juce::String (on ? "ON" : "OFF"));
    return true;
}

// Reuses the backdrop if there is one, so a repeated call only brings its colour, place and order
// up to date.
void AudioPluginAudioProcessorEditor::showBackdropBehind (juce::DocumentWindow& window)
{
    if (backdrop == nullptr)
        backdrop = std::make_unique<CanvasBackdrop>();

    updateBackdropColour();

    backdrop->follow (&window);
    if (window.isShowing())
        backdrop->setBounds (window.getScreenBounds());
    backdrop->setVisible (true);
    if (backdrop->isVisible())
        backdrop->toBehind (&window);
    // Starting a JUCE timer that already runs would restart its countdown.
    if (! backdrop->isTimerRunning())
        backdrop->startTimer (CanvasBackdrop::kTickMs);
}

void AudioPluginAudioProcessorEditor::paintCanvasPicture (juce::Graphics& g)
{
    // Only an opaque window with a canvas shows the picture.
    if (transparentBackground || canvas == nullptr)
        return;

    const auto& settings = audioProcessor.prefs().values().canvas;
    canvasPicture.paint (g, canvas->getBounds(), settings.canvasBgImage, (int) settings.canvasBgFit, settings.canvasBgDim);
}
