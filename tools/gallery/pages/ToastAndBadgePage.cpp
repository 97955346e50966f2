// The record overlay over a canvas: a toast and the "REC" badge at full strength, a long warning
// wrapped at its width limit, and the "STOPPED" badge half-way through its fade.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "window/takes/RecordOverlay.h"

namespace
{
// Shows three overlays side by side, each held in one state. The constructor brings them there by
// calling their show methods and writing badge fields directly, then stops the timers. For each
// overlay paint draws a canvas with a chord card behind it, taking the area from the overlay's
// bounds, so the backdrop follows what resized sets up through setAnchor.
class OverlaysOnCanvas final : public juce::Component
{
public:
    OverlaysOnCanvas()
    {
        for (auto* o : { &first, &second, &third })
            addAndMakeVisible (o);
        first.showToast ("Loaded Clair de lune.mid", 3000);
        first.badge.recording = true;
        first.badge.ticksLeft = 120;
        first.badge.setVisible (true);

        second.showWarning ("Could not start the video: the capture device is busy with another application");
        third.badge.recording = false;
        third.badge.ticksLeft = 15;
        third.badge.setVisible (true);
        // Stopped last, once the messages and badges are set up, so that no timer callback changes
        // them before the page is drawn.
        for (auto* o : { &first, &second, &third })
            o->stopTimer();
        first.toast.stopTimer();
        second.toast.stopTimer();
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        for (auto area : { first.getBounds(), second.getBounds(), third.getBounds() })
        {
            g.setColour (juce::Colour (theme.canvasEdit));
            g.fillRect (area);
            g.setColour (juce::Colour (theme.bgSurface));
            g.fillRoundedRectangle (area.reduced (24, 70).toFloat(), 6.0f);
            g.setColour (juce::Colour (theme.textPrimary));
            g.setFont (HarmoFonts::sans ({}, 40.0f, 600));
            g.drawText ("Am7", area.reduced (24, 70), juce::Justification::centred);
        }
    }

    void resized() override
    {
        // The areas fill the 1000 px page with 20 px gaps: 440 + 20 = 460, 460 + 300 + 20 = 780,
        // 780 + 220 = 1000.
        first.setAnchor (nullptr, { 0, 0, 440, 300 }, 0);
        second.setAnchor (nullptr, { 460, 0, 300, 300 }, 0);
        third.setAnchor (nullptr, { 780, 0, 220, 300 }, 0);
    }

private:
    RecordOverlay first { false }, second { false }, third { false };
};
} // namespace

GalleryPage toastAndBadgePage()
{
    return { "toast-and-badge", 1000, 300, []
             { return std::make_unique<OverlaysOnCanvas>(); } };
}
