#include "window/chrome/ShutdownScreen.h"

namespace ShutdownScreen
{
namespace
{
    /** Owns the panel until the application deletes its shutdown objects, so debug runs report no
        leak while the panel still stays up through the processor's teardown. */
    struct Holder final : public juce::DeletedAtShutdown
    {
        ~Holder() override { clearSingletonInstance(); }

        std::unique_ptr<Panel> panel;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Holder)
    };

    JUCE_IMPLEMENT_SINGLETON (Holder)
} // namespace

void Panel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF1A1A1E));
    g.setColour (juce::Colour (0xFF8A8A93));
    g.setFont (juce::Font (15.0f));
    g.drawText ("Shutting down...", getLocalBounds(), juce::Justification::centred, false);
}

void show (juce::Rectangle<int> screenBounds)
{
    auto* holder = Holder::getInstance();
    if (holder->panel != nullptr)
        return;

    holder->panel = std::make_unique<Panel>();
    auto& p = *holder->panel;
    p.setOpaque (true);
    p.setAlwaysOnTop (true);
    p.addToDesktop (Panel::kDesktopFlags);
    p.setBounds (screenBounds);
    p.setVisible (true);
    p.toFront (false);

    if (auto* peer = p.getPeer())
        peer->performAnyPendingRepaintsNow();
}

bool exists()
{
    return panel() != nullptr;
}

Panel* panel()
{
    auto* holder = Holder::getInstanceWithoutCreating();
    return holder != nullptr ? holder->panel.get() : nullptr;
}
} // namespace ShutdownScreen
