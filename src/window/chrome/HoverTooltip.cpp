/*
 * Shows one tip window for the control under the pointer, driven by mouse events from the attached
 * roots. Enter and move events reach pointerOver, which shows a tip at once, starts the delay or
 * hides the tip. A single timer has two uses: it waits out the delay while no tip shows, and
 * rechecks the control while one does. Presses, drags and the wheel go through dismiss, which
 * hides the tip and restarts the resting time.
 */
#include "window/chrome/HoverTooltip.h"

#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "platform/TonariumNative.h"

#include <algorithm>

HoverTooltip::TipWindow::TipWindow()
    : juce::Component ("tooltip")
{
    setAlwaysOnTop (true);
    setAccessible (false);
    // The tip lets the mouse through, so the control beneath it is still the one found under the
    // pointer when the timer checks.
    setInterceptsMouseClicks (false, false);
}

void HoverTooltip::TipWindow::paint (juce::Graphics& g)
{
    HarmoLookAndFeel::drawTip (g, text, getWidth(), getHeight(), theme, rounded);
}

HoverTooltip::HoverTooltip (int delay)
    : seeThroughDesktop (&TonariumNative::seeThroughDesktopWindows)
    , delayMs ((juce::uint32) juce::jmax (0, delay))
{
}

HoverTooltip::~HoverTooltip()
{
    stopTimer();
    hide();
    for (auto& root : roots)
        if (root != nullptr)
            root->removeMouseListener (this);
}

// Attaching a root twice has no further effect. Roots are held by safe pointers, so one may be
// deleted without being detached first.
void HoverTooltip::attachTo (juce::Component& root)
{
    for (auto& known : roots)
        if (known == &root)
            return;

    // Roots deleted since are dropped here rather than tracked.
    roots.erase (std::remove_if (roots.begin(), roots.end(), [] (const auto& r)
                                 { return r == nullptr; }),
                 roots.end());
    roots.emplace_back (&root);
    root.addMouseListener (this, true);
}

juce::String HoverTooltip::showing() const
{
    return window.isVisible() ? window.text : juce::String();
}

// Empty means no tip may show. Only the component itself is asked, not its parents, so a plain
// child inside a control with a tip gives none.
juce::String HoverTooltip::tipFor (juce::Component& c)
{
    if (! juce::Process::isForegroundProcess() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        if (! c.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

bool HoverTooltip::isOurs (const juce::Component* c) const
{
    if (c == nullptr)
        return false;

    for (auto& root : roots)
        if (root != nullptr && (root == c || root->isParentOf (c)))
            return true;

    return false;
}

void HoverTooltip::mouseEnter (const juce::MouseEvent& e)
{
    pointerOver (*e.eventComponent, e.eventComponent->localPointToGlobal (e.position));
}

void HoverTooltip::mouseMove (const juce::MouseEvent& e)
{
    pointerOver (*e.eventComponent, e.eventComponent->localPointToGlobal (e.position));
}

void HoverTooltip::mouseExit (const juce::MouseEvent&)
{
    // JUCE names the control the pointer went to before it tells the one it left, so moving
    // between two of our controls is handled by the enter that follows.
    if (! isOurs (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()))
    {
        under = nullptr;
        underTip = {};
        stopTimer();
        hide();
    }
}

void HoverTooltip::mouseDown (const juce::MouseEvent& e)
{
    dismiss();
    pressedAt = e.eventComponent->localPointToGlobal (e.position);
}

void HoverTooltip::mouseDrag (const juce::MouseEvent&)
{
    dismiss();
}

void HoverTooltip::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    dismiss();
}

// Leaves the remembered control and its tip text alone, so the next move over the same control
// does not count as a change and has to wait out the delay.
void HoverTooltip::dismiss()
{
    stopTimer();
    hide();
    // The tip waits for the pointer to move again, and the delay counts from the press.
    restingSinceMs = juce::Time::getMillisecondCounter();
}

void HoverTooltip::pointerOver (juce::Component& control, juce::Point<float> screenPos)
{
    // JUCE sends a move where the pointer rests when a window comes or goes (the one a click
    // opened): that is no move off the press.
    if (pressedAt.has_value())
    {
        if (screenPos.getDistanceFrom (*pressedAt) < kPressSlopPx)
        {
            // The position is still recorded, so the first move off the press is compared with a
            // recent point rather than one from before it.
            under = &control;
            lastPos = screenPos;
            return;
        }
        pressedAt.reset();
    }

    const auto now = juce::Time::getMillisecondCounter();
    const auto tip = tipFor (control);
    // New text on the same control counts as a change too.
    const bool changed = &control != under.getComponent() || tip != underTip;
    const bool quick = screenPos.getDistanceFrom (lastPos) > kQuickMovePx;
    under = &control;
    underTip = tip;
    lastPos = screenPos;

    if (tip.isEmpty())
    {
        stopTimer();
        hide();
        return;
    }

    // With the last tip hidden at 1000, a new control reached at 1400 gets its tip at once, while
    // one reached at 1500 waits. The flag keeps the initial zero in hiddenAtMs from passing for a
    // recent hide.
    const bool following = window.isVisible() || (everHidden && now - hiddenAtMs < kFollowMs);

    if (following && changed)
    {
        show (control, tip, screenPos);
        return;
    }

    // The tip already fits this control, and the recheck timer that show started must keep
    // running.
    if (window.isVisible())
        return;

    // Small moves on one control do not restart the delay, so a slowly drifting pointer still gets
    // its tip.
    if (changed || quick)
        restingSinceMs = now;

    startTimer ((int) juce::jmax<juce::uint32> (1, restLeftMs()));
}

juce::uint32 HoverTooltip::restLeftMs() const
{
    const auto rested = juce::Time::getMillisecondCounter() - restingSinceMs;
    // The comparison comes first because the unsigned subtraction would wrap to a huge wait once
    // the rest exceeds the delay. With a delay of 700, a rest of 500 leaves 200.
    return rested < delayMs ? delayMs - rested : 0;
}

void HoverTooltip::timerCallback()
{
    auto* control = under.getComponent();
    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    // The control must itself be the component under the mouse; if another one covers it, the tip
    // goes away.
    const bool stillThere = control != nullptr && control->isShowing() && source.getComponentUnderMouse() == control;
    const auto tip = stillThere ? tipFor (*control) : juce::String();

    if (tip.isEmpty())
    {
        stopTimer();
        hide();
        return;
    }

    if (window.isVisible())
    {
        // Picks up text that changed while the pointer stood still.
        if (tip != window.text)
            show (*control, tip, lastPos);
        return;
    }

    // JUCE's timer thread counts a new wait down from when it last woke, which a busy machine or
    // message thread makes tens of ms earlier: the tip waits out what is left of its delay.
    if (const auto left = restLeftMs(); left > 0)
    {
        startTimer ((int) left);
        return;
    }

    stopTimer();
    show (*control, tip, lastPos);
}

// Serves both a first tip and a change of a visible one. Scale, theme and opacity are settled
// before the window is measured, placed and put on the desktop.
void HoverTooltip::show (juce::Component& control, const juce::String& text, juce::Point<float> screenPos)
{
    auto& look = control.getLookAndFeel();
    window.setLookAndFeel (&look);
    window.scale = juce::Component::getApproximateScaleFactorForComponent (&control);
    window.text = text;
    if (auto* ours = dynamic_cast<HarmoLookAndFeel*> (&look))
        window.theme = ours->themeFor (&control);
    else
        window.theme = LookContext::of (control).theme();

    // Opaque or not is settled when the window goes on the desktop.
    const bool seeThrough = seeThroughDesktop != nullptr && seeThroughDesktop();
    if (window.isOnDesktop() && window.rounded != seeThrough)
        window.removeFromDesktop();
    window.rounded = seeThrough;
    window.setOpaque (! seeThrough);

    // Screen positions are in the desktop's scaled units; the tip's own are in its scale.
    const auto toTip = juce::Desktop::getInstance().getGlobalScaleFactor() / window.scale;
    // With a global scale of 1 and a tip scale of 2, a screen x of 300 becomes 150.
    const auto local = (screenPos * toTip).roundToInt();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPos.roundToInt());
    // Without a display for the point, a very large area stands in, so placement is hardly
    // limited.
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 14, 1 << 14);
    // Only the size of this rectangle is used; placeTip decides the position.
    const auto size = look.getTooltipBounds (text, local, area);
    const auto controlOnScreen = (control.getScreenBounds().toFloat() * toTip).getSmallestIntegerContainer();
    window.setBounds (placeTip (controlOnScreen, local.x, { size.getWidth(), size.getHeight() }, area));

    if (! window.isOnDesktop())
        window.addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary
                             | juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);

    window.setVisible (true);
    window.repaint();
    window.toFront (false);
    // Replaces the delay's timer with the slower recheck.
    startTimer (kRecheckMs);
}

juce::Rectangle<int> HoverTooltip::placeTip (juce::Rectangle<int> control, int pointerX, juce::Point<int> size, juce::Rectangle<int> area)
{
    constexpr int kGap = 6; // between the control and its tip
    const int w = size.x, h = size.y;

    // For a control from 100 to 300, a pointer at 250 and a tip 80 wide, x is 210. The inner
    // maximum keeps the range valid for a control of no width.
    int x = juce::jlimit (control.getX(), juce::jmax (control.getX(), control.getRight() - 1), pointerX) - w / 2;
    // In an area ending at 1000, a tip 120 wide for a control from 900 to 980 with the pointer at
    // 960 would end at 1020, so it is moved to end at 980.
    if (x + w > area.getRight())
        x = juce::jmin (control.getRight(), area.getRight()) - w;
    if (x < area.getX())
        x = juce::jmax (control.getX(), area.getX());

    // A control from 40 to 70 puts the tip at 76. If the area ends at 80, a tip 20 high does not
    // fit there and goes to 14, above the control.
    int y = control.getBottom() + kGap;
    if (y + h > area.getBottom())
        y = control.getY() - kGap - h;

    // Catches what the steps above leave outside, such as a tip that fits neither below nor above
    // the control.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (area);
}

void HoverTooltip::hide()
{
    // Leaving early keeps hiddenAtMs at the moment a tip really went; otherwise each call without
    // a tip would extend the time in which the next one skips its delay.
    if (! window.isVisible())
        return;

    window.text = {};
    window.removeFromDesktop();
    window.setVisible (false);
    hiddenAtMs = juce::Time::getMillisecondCounter();
    everHidden = true;
}
