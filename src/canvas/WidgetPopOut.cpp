#include "canvas/WidgetPopOut.h"

#include "canvas/VizWidget.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"

#include <cmath>

namespace
{
constexpr int kMarginPx = 8;
constexpr int kMinWidth = 200, kMinHeight = 120;
constexpr double kMaxWidthShare = 0.92, kMaxHeightShare = 0.85;
} // namespace

WidgetPopOut::Holder::~Holder()
{
    // The widget belongs to its frame; it only leaves this window.
    if (content != nullptr)
        removeChildComponent (content);
}

void WidgetPopOut::Holder::paint (juce::Graphics& g)
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    // Installed until paintOverChildren, as a frame does, so the widget paints in its own style.
    if (auto* widget = dynamic_cast<VizWidget*> (content))
        WidgetPaint::begin (widget->effectiveGlowOn (look.values().glowEnabled),
                            widget->effectiveGlowAmount (look.values().glowAmount),
                            widget->effectiveAccent (theme.accentPaint),
                            look.values().gpuEffects);

    g.fillAll (juce::Colour (theme.appWindow));
}

void WidgetPopOut::Holder::paintOverChildren (juce::Graphics&)
{
    WidgetPaint::end();
}

void WidgetPopOut::Holder::resized()
{
    if (content != nullptr)
        content->setBounds (kMarginPx, kMarginPx, std::max (0, getWidth() - 2 * kMarginPx), std::max (0, getHeight() - 2 * kMarginPx));
}

const LookContext& WidgetPopOut::Holder::providedLookContext() const
{
    return lookSource != nullptr ? lookSource->providedLookContext() : LookContext::defaults();
}

WidgetPopOut::WidgetPopOut (const juce::String& title, juce::Colour background)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::closeButton, false)
{
    // Put on the desktop only after these two: on it, each makes the native window anew and shows
    // it at once, small and in the screen's corner, before the canvas has placed it.
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    addToDesktop();
}

WidgetPopOut::~WidgetPopOut()
{
    clearContentComponent();
}

void WidgetPopOut::closeButtonPressed()
{
    if (! onClose)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->hasStopMessageBeenSent())
        return;

    juce::MessageManager::callAsync (std::exchange (onClose, nullptr));
}

juce::Point<int> WidgetPopOut::contentSize (int frameWidth, int frameHeight, std::optional<juce::Rectangle<int>> userArea)
{
    int w = frameWidth + 2 * kMarginPx, h = frameHeight + 2 * kMarginPx;

    if (userArea.has_value())
    {
        w = std::min (w, (int) std::lround (userArea->getWidth() * kMaxWidthShare));
        h = std::min (h, (int) std::lround (userArea->getHeight() * kMaxHeightShare));
    }

    return { std::max (w, kMinWidth), std::max (h, kMinHeight) };
}
