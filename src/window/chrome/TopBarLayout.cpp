/*
 * Computes where the top bar's controls go for a given window width, and which of them show.
 * layOut works from both ends: it first places the right cluster leftwards with the cursor r, then
 * gives the controls of the chosen source whatever remains between the selector and r. As the
 * width shrinks, labels turn into icons, optional controls drop out, and finally the source moves
 * to the overflow menu, which the returned result reports. The caller supplies the logo's width in
 * the state.
 */
#include "window/chrome/TopBarLayout.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

namespace
{
constexpr int kMinSourceRoom = 34; // less than this and the source controls go to the overflow menu

// Writes a button field and repaints only on a change, so a repeated layout pass costs no
// painting. Value is deduced from both the field and the argument, so their types must match
// exactly; hence the casts to int and the 0u at the calls.
template <typename Value>
void setFlag (IconTextButton& button, Value IconTextButton::*field, Value value)
{
    if (button.*field != value)
    {
        button.*field = value;
        button.repaint();
    }
}

/** Places a control of the bar's height ending at the cursor and moves the cursor past it. */
void placeEndingAt (IconTextButton& button, int& r, int y0, int width)
{
    button.setBounds (r - width, y0, width, TopBarLayout::kControlHeight);
    // Leaves a 6 px gap: with r at 500 and a width of 56, the button starts at 444 and r becomes
    // 438.
    r = button.getX() - 6;
}
} // namespace

int TopBarLayout::logoWidth (const LookContext& look, int windowWidth)
{
    if (windowWidth < kNarrowBelow)
        return 8;
    // A name t px wide is drawn from x 27 to about 27 + t. The selector starts 25 px after the
    // value returned here, at t + 40, which leaves room for the divider at t + 33.
    return juce::roundToInt (look.uiMonoFont (13.0f, 600).getStringWidthFloat ("TONARIUM")) + 15;
}

TopBarLayout::Result TopBarLayout::layOut (Controls& c, const State& s)
{
    const int W = s.width, H = s.height, h = kControlHeight;
    Result result;

    // A window lower than the bar gets a bar of the window's height, and the controls are centred
    // in that.
    const int T = juce::jmin (H, kBarHeight);
    result.area = { 0, 0, W, T };
    const int y0 = (T - h) / 2;

    const bool narrow = W < kNarrowBelow;
    const bool compact = W < kCompactBelow;

    // In a narrow window the overflow button takes the place of settings and full screen. Edit and
    // layout are not touched here; they keep the visibility the caller gave them.
    c.settingsButton.setVisible (! narrow);
    c.fullScreenButton.setVisible (! narrow && s.standalone);
    c.focusButton.setVisible (true);
    c.overflowButton.setVisible (narrow);
    c.saveButton.setVisible (s.layoutDirty);

    setFlag (c.saveButton, &IconTextButton::iconOnly, narrow);
    setFlag (c.saveButton, &IconTextButton::icon, narrow ? (int) IconTextButton::save : (int) IconTextButton::none);
    setFlag (c.layoutButton, &IconTextButton::iconOnly, compact);
    setFlag (c.layoutButton, &IconTextButton::icon, compact ? (int) IconTextButton::layout : (int) IconTextButton::none);

    // Right cluster, right to left; the rightmost control always ends 12 px from the edge.
    int r = juce::jmax (0, W - 24);
    if (c.overflowButton.isVisible())
    {
        // With W at 500, r starts at 476, the button at 460, and r moves on to 454, 6 px left of
        // it.
        c.overflowButton.setBounds (r - 16, y0, h, h);
        r -= 22;
    }
    else
    {
        r += 12;
    }

    for (auto* square : { &c.settingsButton, &c.fullScreenButton, &c.focusButton })
        if (square->isVisible())
        {
            // Hidden squares take no space. At W = 1200 with all three showing, their right edges
            // are 1188, 1154 and 1120, and r ends at 1086.
            square->setBounds (r - h, y0, h, h);
            r -= 34;
        }
    // Extra room for the divider that paintBar draws left of the focus button.
    r -= 7;

    const int logo = s.logoWidth;

    if (c.editButton.isVisible())
        placeEndingAt (c.editButton, r, y0, juce::jmax (c.editButton.getIdealWidth(), 56));
    if (c.saveButton.isVisible())
        placeEndingAt (c.saveButton, r, y0, juce::jmax (c.saveButton.getIdealWidth(), narrow ? 30 : 52));
    if (c.layoutButton.isVisible())
    {
        // When narrow, and while the room is above its floor of 40, the layout button starts no
        // further left than logo + 265. That puts r at logo + 259 or more and leaves at least 78
        // px for the source controls.
        const int room = juce::jmax (40, (narrow ? r - 265 : r - 109) - logo);
        placeEndingAt (c.layoutButton, r, y0, juce::jmin (juce::jmax (c.layoutButton.getIdealWidth(), compact ? 40 : 110), room));
    }

    // Left cluster: the source selector, then the controls of the chosen source.
    for (juce::Component* hidden : { (juce::Component*) &c.pluginModeSelector, (juce::Component*) &c.synthVolumeSlider, (juce::Component*) &c.instrumentButton, (juce::Component*) &c.pluginButton, (juce::Component*) &c.pluginEditorButton, (juce::Component*) &c.scanButton, (juce::Component*) &c.midiSourceButton, (juce::Component*) &c.audioOutputButton, (juce::Component*) &c.fileButton, (juce::Component*) &c.ejectButton })
        hidden->setVisible (false);
    // The source controls were all hidden just above, so each branch below shows only what it
    // places. The selector ends at logo + 165, 8 px before x0.
    c.sourceSelector.setBounds (logo + 25, y0, 140, h);
    c.sourceSelector.setVisible (true);

    for (auto* b : { &c.pluginButton, &c.midiSourceButton, &c.audioOutputButton, &c.fileButton })
        setFlag (*b, &IconTextButton::iconOnly, compact);
    setFlag (c.pluginButton, &IconTextButton::icon, (int) IconTextButton::none);
    setFlag (c.pluginButton, &IconTextButton::dropDown, true);
    // The plug-in button carries a dot only in the compact form, unlike the MIDI and audio
    // buttons, which have one at every width.
    setFlag (c.pluginButton, &IconTextButton::dotColour, compact ? kLiveDot : 0u);
    setFlag (c.midiSourceButton, &IconTextButton::dotColour, kLiveDot);
    setFlag (c.audioOutputButton, &IconTextButton::dotColour, kLiveDot);
    const auto& theme = LookContext::of (c.settingsButton).theme();
    setFlag (c.settingsButton, &IconTextButton::dotColour, s.updateAvailable ? theme.accent : 0u);
    setFlag (c.fileButton, &IconTextButton::dropDown, true);
    setFlag (c.fileButton, &IconTextButton::dotColour, s.fileLoaded ? kLoadedFileDot : theme.textTertiary);

    const int x0 = logo + 173;
    const int end = r - 8;
    // This can be negative in a very small window. With a logo of 100 and r at 400, x0 is 273, end
    // is 392 and 119 px remain.
    const int avail = end - x0;

    // Places the one button a source needs and returns its width, or 0 when there is no room and
    // the source goes to the overflow menu. With 119 px free, a button that wants 150 is cut to
    // 119; with 33 it is not placed.
    auto single = [&] (IconTextButton& button, int minimum) -> int
    {
        const int w = juce::jmax (button.getIdealWidth(), minimum);
        if (avail < kMinSourceRoom)
        {
            result.sourceMenuInOverflow = true;
            return 0;
        }
        button.setBounds (x0, y0, juce::jmin (w, avail), h);
        button.setVisible (true);
        return button.getWidth();
    };

    switch (s.sourceMode)
    {
        case 0:
            single (c.midiSourceButton, compact ? 44 : 150);
            break;
        case 1:
            single (c.audioOutputButton, compact ? 44 : 160);
            break;
        case 2:
        {
            const int minimum = compact ? 34 : 120;
            const int pw = juce::jmax (c.pluginButton.getIdealWidth(), minimum);
            const int iw = juce::jmax (c.instrumentButton.getIdealWidth(), minimum);
            const int sw = compact ? 64 : 160;
            // The 80 is the 72 px mode selector plus its 8 px gap. When not compact and with short
            // labels, a plug-in needs 120 + 80 = 200 px, and a built-in instrument with its slider
            // needs 120 + 160 + 8 + 80 = 368.
            const int needed = (s.pluginMode == 1 ? pw : iw + sw + 8) + 80;

            if (avail >= needed)
            {
                c.pluginModeSelector.setBounds (x0, y0, 72, h);
                c.pluginModeSelector.setVisible (true);
                const int x1 = logo + 253;
                // Having passed the test on needed, the space after the mode selector holds the
                // full widths, so the jmin calls in this branch do not shorten anything.
                const int avail1 = juce::jmax (24, end - x1);

                if (s.pluginMode == 1)
                {
                    c.pluginButton.setBounds (x1, y0, juce::jmin (pw, avail1), h);
                    c.pluginButton.setVisible (true);
                    if (! compact)
                    {
                        const int ow = juce::jmax (c.pluginEditorButton.getIdealWidth(), 46);
                        const int cw = juce::jmax (c.scanButton.getIdealWidth(), 40);
                        const int x2 = x1 + c.pluginButton.getWidth() + 8;
                        // Open and Scan are not part of needed: they appear together if both fit
                        // before r, or not at all. From x2 = 528 with widths 46 and 40, they need
                        // r to be at least 622.
                        if (x2 + ow + cw + 8 <= r)
                        {
                            c.pluginEditorButton.setBounds (x2, y0, ow, h);
                            // Open stays visible without a loaded plug-in but cannot be clicked.
                            c.pluginEditorButton.setEnabled (s.pluginLoaded);
                            c.pluginEditorButton.setVisible (true);
                            c.scanButton.setBounds (x2 + ow + 8, y0, cw, h);
                            c.scanButton.setVisible (true);
                        }
                    }
                }
                else
                {
                    c.instrumentButton.setBounds (x1, y0, juce::jmin (iw, avail1), h);
                    c.instrumentButton.setVisible (true);
                    const int x2 = x1 + c.instrumentButton.getWidth() + 8;
                    c.synthVolumeSlider.setBounds (x2, y0, juce::jmin (sw, juce::jmax (24, end - x2)), h);
                    c.synthVolumeSlider.setVisible (true);
                }
            }
            else if (avail < kMinSourceRoom)
            {
                result.sourceMenuInOverflow = true;
            }
            else if (s.pluginMode == 1)
            {
                // Between the minimum and the needed width the mode selector is dropped, and the
                // main button alone shrinks into the space.
                c.pluginButton.setBounds (x0, y0, juce::jmin (pw, avail), h);
                c.pluginButton.setVisible (true);
            }
            else
            {
                c.instrumentButton.setBounds (x0, y0, juce::jmin (iw, avail), h);
                c.instrumentButton.setVisible (true);
            }
            break;
        }
        default:
        {
            // Mode 3 and any unlisted mode land here. The eject button needs 4 + 26 = 30 px beyond
            // the file button, so a file button cut to the available width leaves it hidden, as
            // does a return of 0.
            const int placed = single (c.fileButton, compact ? 44 : 160);
            if (placed > 0 && s.fileLoaded && x0 + placed + 30 <= end)
            {
                c.ejectButton.setBounds (x0 + placed + 4, y0, 26, h);
                c.ejectButton.setVisible (true);
            }
            break;
        }
    }

    return result;
}
