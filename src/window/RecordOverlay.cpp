/*
 * Shows short messages over an anchor component's area. setAnchor stores the area and places the
 * overlay; showToast goes through wake, which places it again, shows it where allowed and starts
 * the timer. Each tick then follows the anchor and the application's active state, and the tick
 * that finds both children hidden hides the overlay and stops the timer.
 */
#include "window/RecordOverlay.h"

#include "look/HarmoFonts.h"

RecordOverlay::RecordOverlay (bool isDesktop)
    : desktopMode (isDesktop)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
    addChildComponent (toast);
    addChildComponent (badge);
    if (desktopMode)
    {
        setAlwaysOnTop (true);
        addToDesktop (kDesktopFlags);
    }
}

RecordOverlay::~RecordOverlay()
{
    stopTimer();
    // The animator may still be fading the toast, so the fade is ended before the toast is
    // destroyed; false leaves it as it is instead of jumping to the end state.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&toast, false);
    if (desktopMode)
        removeFromDesktop();
}

bool RecordOverlay::desktopWindowsAllowed()
{
    return juce::SystemStats::isRunningInAppExtensionSandbox() || juce::Process::isForegroundProcess();
}

juce::Rectangle<int> RecordOverlay::areaOnScreen (const juce::Component& c, juce::Rectangle<int> area)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        area += p->getPosition();
    return area;
}

bool RecordOverlay::followApplication (juce::Component& window)
{
    const bool allowed = desktopWindowsAllowed();
    if (allowed != window.isVisible())
    {
        window.setVisible (allowed);
        if (allowed)
            window.toFront (false);
    }
    return allowed;
}

void RecordOverlay::setAnchor (juce::Component* newAnchor, juce::Rectangle<int> area, int newTopInset)
{
    anchor = newAnchor;
    anchorArea = area;
    // The inset moves the toast without changing the overlay's size, so setBounds alone would not
    // lay the children out again.
    if (newTopInset != topInset)
    {
        topInset = newTopInset;
        resized();
    }
    place();
}

void RecordOverlay::place()
{
    if (! desktopMode)
    {
        setBounds (anchorArea);
        return;
    }
    if (anchor == nullptr || anchorArea.getWidth() <= 0 || anchorArea.getHeight() <= 0)
        return;
    const auto onScreen = areaOnScreen (*anchor, anchorArea);
    if (onScreen != getBounds())
        setBounds (onScreen);
}

void RecordOverlay::showWithoutFocus()
{
    setVisible (true);
    toFront (false);
}

void RecordOverlay::wake()
{
    place();
    // When a desktop window may not show yet, the timer below starts all the same, and a later
    // tick shows it once the application is active.
    if (! isVisible() && (! desktopMode || desktopWindowsAllowed()))
        showWithoutFocus();
    if (! isTimerRunning())
        startTimer (kTickMs);
}

void RecordOverlay::showToast (const juce::String& text, int milliseconds)
{
    wake();
    toast.message = text;
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&toast, false);
    toast.setAlpha (1.0f);
    toast.setVisible (true);
    toast.toFront (false);
    // A new message changes the toast's width while the overlay keeps its size, so the layout is
    // asked for directly.
    resized();
    toast.repaint();
    toast.startTimer (juce::jmax (1, milliseconds));
}

void RecordOverlay::resized()
{
    const int w = getWidth();
    const auto font = HarmoFonts::ui (13.0f, 500);
    int wanted = 58;
    if (toast.message.isNotEmpty())
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, toast.message, 0.0f, 0.0f);
        wanted += juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
    }
    // At least 12 px stay free on both sides from a width of 144 up. With w = 400 the limit is
    // 376: a 100 px text gives 158 at x = 230, a 500 px text is cut to 376 at x = 12.
    const int limit = juce::jmax (w, 144) - 24;
    const int toastWidth = juce::jmin (wanted, limit);
    toast.setBounds (w - toastWidth - 12, topInset + 12, toastWidth, 44);
    badge.setBounds (16, 12, 96, 18);
}

void RecordOverlay::timerCallback()
{
    if (desktopMode)
    {
        // `anchor` is a weak reference and turns null when the component is deleted.
        if (anchor == nullptr || ! anchor->isShowing())
        {
            setVisible (false);
            stopTimer();
            return;
        }
        if (followApplication (*this))
            place();
    }

    if (! toast.isVisible() && ! badge.isVisible())
    {
        setVisible (false);
        stopTimer();
    }
}
