// The options panel's painting: the frame (backdrop, card, window bar, navigation, footer) and
// what every page draws that is not a control (header, cards, text blocks); each page paints its
// own tiles and swatches.
#include "options/OptionsPanel.h"

#include "options/OptionsLayout.h"
#include "options/OptionsPaint.h"

namespace
{
using OptionsPaint::outline;
using OptionsPaint::withAlpha;

// Black at an alpha of 200 out of 255, so what lies behind the panel still shows through around
// the card.
constexpr juce::uint32 kBackdrop = 0xC8000000;
constexpr juce::uint32 kTrafficLights[] { 0xFFFF5F57, 0xFFFEBC2E, 0xFF28C840 };
constexpr juce::uint32 kBarTitle = 0xFFC9C9D0;
constexpr float kCardCorner = 12.0f;

// The font is taken by value, so the caller's own font keeps its spacing.
juce::Font kerned (juce::Font font, float kerning)
{
    font.setExtraKerningFactor (kerning);
    return font;
}

} // namespace

//==============================================================================
void OptionsPanel::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const auto geometry = OptionsGeometry::of (getLocalBounds(), fullSize);
    const auto card = geometry.card;
    const auto cardF = card.toFloat();

    if (! fullSize)
    {
        g.fillAll (juce::Colour (kBackdrop));
    }
    {
        // What is filled in this block is square-edged, and the clip is what rounds the card's
        // corners. The saved state ends with the block, so the border below is drawn without the
        // clip and its outer edge is not cut.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (cardF, fullSize ? 0.0f : kCardCorner);
        g.reduceClipRegion (clip);
        g.setColour (juce::Colour (theme.appWindow));
        g.fillRect (card);

        if (! fullSize)
        {
            const auto bar = card.withHeight (geometry.bar);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (theme.winbarTop), (float) bar.getY(), juce::Colour (theme.winbarBottom), (float) bar.getBottom()));
            g.fillRect (bar);
            g.setColour (juce::Colours::black);
            g.fillRect (bar.getX(), bar.getBottom() - 1, bar.getWidth(), 1);
            for (int i = 0; i < 3; ++i)
            {
                g.setColour (juce::Colour (kTrafficLights[i]));
                // Circles 12 wide at 14, 34 and 54 from the card's left edge, centred on the bar
                // by starting 6 above its middle.
                g.fillEllipse ((float) (card.getX() + 14 + 20 * i), (float) bar.getCentreY() - 6.0f, 12.0f, 12.0f);
            }
            g.setColour (juce::Colour (kBarTitle));
            g.setFont (uiFont (13.0f, 600));
            g.drawText ("Options", bar, juce::Justification::centred, false);
        }

        paintNav (g, theme, geometry);

        const auto footer = geometry.footer();
        g.setColour (juce::Colour (theme.bgDeepest));
        g.fillRect (footer);
        g.setColour (juce::Colour (theme.chromeDivider));
        g.fillRect (footer.withHeight (1));
        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (monoFont (11.0f, 400));
        g.drawText (footerText(), card.getX() + 16, footer.getY(), 124, footer.getHeight(), juce::Justification::centredLeft, true); // up to the footer's buttons
    }
    if (! fullSize)
    {
        g.setColour (juce::Colour (theme.panelFloatBorder));
        // Half a pixel inwards puts the whole one-pixel line inside the card; on the edge itself
        // it would straddle two pixels and look blurred.
        g.drawRoundedRectangle (cardF.reduced (0.5f), kCardCorner, 1.0f);
    }
}

juce::String OptionsPanel::footerText()
{
    return "Tonarium v" + juce::String (TONARIUM_VERSION_STRING);
}

void OptionsPanel::paintOverChildren (juce::Graphics& g)
{
    // The magnifier sits inside the search field, whose own background would hide it.
    const auto geometry = OptionsGeometry::of (getLocalBounds(), fullSize);
    const juce::Point<float> centre ((float) geometry.card.getX() + 23.0f, (float) (geometry.card.getY() + geometry.bar + 26));
    g.setColour (juce::Colour (LookContext::of (*this).theme().textFaint));
    g.drawEllipse (centre.x - 4.0f, centre.y - 4.0f, 8.0f, 8.0f, 1.3f);
    // 2.8284 is 4 times the cosine of 45 degrees, so the handle starts exactly on the rim of the
    // circle of radius 4 and runs 3.2 further right and down.
    g.drawLine (centre.x + 2.8284f, centre.y + 2.8284f, centre.x + 6.0284f, centre.y + 6.0284f, 1.3f);
}

// Paints the navigation column in its own background, then either the list from navEntries() or a
// message when the search leaves no entry. The colours and the current page are read at paint
// time, so a page change needs just a repaint here.
void OptionsPanel::paintNav (juce::Graphics& g, const Theme& theme, const OptionsGeometry& geometry)
{
    const auto card = geometry.card;
    const auto nav = geometry.nav();
    g.setColour (juce::Colour (theme.bgDeepest));
    g.fillRect (nav);
    g.setColour (juce::Colour (theme.chromeDivider));
    // The divider is the last pixel column inside the navigation, so it takes no width from the
    // page beside it.
    g.fillRect (card.getX() + geometry.navWidth - 1, nav.getY(), 1, nav.getHeight());

    const auto entries = navEntries();
    if (entries.empty())
    {
        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (uiFont (12.0f, 400));
        g.drawText ("Nothing matches that.", card.getX() + 12, card.getY() + geometry.bar + 56, 184, 18, juce::Justification::centredLeft, false);
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);
    const int listTop = card.getY() + geometry.bar + OptionsGeometry::kNavClipTop;
    // Entries may reach beyond the list's space. The clip keeps them off the search field above
    // and the footer below.
    g.reduceClipRegion (nav.getX(), listTop, nav.getWidth(), geometry.footer().getY() - listTop);
    for (const auto& entry : entries)
    {
        const auto a = entry.area;
        if (entry.kind == OptionsNav::Entry::Kind::header)
        {
            g.setColour (juce::Colour (theme.textDim));
            g.setFont (kerned (monoFont (10.0f, 500), 0.16f));
            g.drawText (entry.text.toUpperCase(), a, juce::Justification::centredLeft, false);
            // Headings are text alone and must skip the selection code below, which compares the
            // entry's page with the current one.
            continue;
        }
        const bool current = entry.page == currentPage;
        if (current)
        {
            g.setColour (juce::Colour (theme.navSelected));
            g.fillRoundedRectangle (a.toFloat(), 7.0f);
            g.setColour (juce::Colour (theme.accent));
            // The dot is 5 high, so taking off 2.5 centres it: in a row 30 high it starts at 12.5.
            // It spans 11 to 16 from the left and stays clear of the text at 24.
            g.fillEllipse ((float) a.getX() + 11.0f, (float) a.getY() + (float) a.getHeight() / 2.0f - 2.5f, 5.0f, 5.0f);
        }
        g.setColour (juce::Colour (current ? theme.textPrimary : theme.textSecondary));
        g.setFont (uiFont (13.0f, current ? 500 : 400));
        g.drawText (entry.text, a.getX() + 24, a.getY(), juce::jmax (a.getWidth() - 24, 0), a.getHeight(), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void OptionsPanel::paintContent (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    g.fillAll (juce::Colour (theme.appWindow));

    const int W = content.getWidth(), H = content.getHeight();
    // Keeps the 28 side margin the cards have. The title takes y 24 to 46 and the subtitle 46 to
    // 64; on a very small content the heights shrink to 0 and do not go negative.
    juce::Rectangle<int> header { 28, 24, juce::jmax (0, W - 56), juce::jmax (0, H - 48) };
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (uiFont (17.0f, 600));
    g.drawText (pageTitle, header.removeFromTop (juce::jmin (22, header.getHeight())), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (theme.textTertiary));
    g.setFont (uiFont (12.5f, 400));
    g.drawText (pageSubtitle, header.removeFromTop (juce::jmin (18, header.getHeight())), juce::Justification::centredLeft, false);

    // Cards come before the decorations because their fill would otherwise cover the text that
    // lies on them.
    for (const auto& chrome : laidOut.chromes)
    {
        const auto r = chrome.area;
        g.setColour (juce::Colour (theme.bgDeepest));
        g.fillRoundedRectangle (r.toFloat(), 10.0f);
        g.setColour (juce::Colour (theme.border));
        outline (g, r, 10.0f);
        if (chrome.title.isNotEmpty())
        {
            g.setColour (juce::Colour (theme.textTertiary));
            g.setFont (kerned (monoFont (10.0f, 500), 0.16f));
            g.drawText (chrome.title.toUpperCase(), r.getX() + 16, r.getY() + 12, r.getWidth() - 32, 14, juce::Justification::centredLeft, false);
        }
        const int left = r.getX() + 16, right = r.getRight() - 16;
        // A card less than 33 wide leaves no room between the two insets of 16, and its dividers
        // are skipped.
        if (left < right)
            for (const int d : chrome.dividers)
            {
                g.setColour (juce::Colour (theme.chromeHairline));
                g.fillRect (left, d, right - left, 1);
            }
    }

    for (const auto& d : laidOut.decorations)
    {
        const int x = d.area.getX(), y = d.area.getY(), w = d.area.getWidth(), h = d.area.getHeight();
        if (d.kind == Decoration::toggleText)
        {
            // The title of a switch that cannot be used now is dimmed with it; its hint says why.
            const auto hit = std::find_if (laidOut.toggleHits.begin(), laidOut.toggleHits.end(), [&d] (const auto& h)
                                           { return h.first == d.area; });
            // A text with no matching switch counts as usable and is drawn at full strength.
            const bool usable = hit == laidOut.toggleHits.end() || hit->second->isEnabled();
            const auto titleFont = uiFont (13.5f, 500);
            // The title line is 1.22 times the font height, rounded, but never more than what is
            // left below the 13 of top padding.
            const int L = juce::jmin (juce::roundToInt (titleFont.getHeight() * 1.22f), juce::jmax (0, h - 13));
            g.setColour (juce::Colour (theme.textPrimary).withMultipliedAlpha (usable ? 1.0f : OptionsLayout::kDimmedAlpha));
            g.setFont (titleFont);
            g.drawText (d.title, x, y + 13, w, L, juce::Justification::topLeft, false);
            if (d.text.isNotEmpty())
            {
                // R is what the title leaves for the hint and G the gap between them. For a row 60
                // high with a title line of 20, R is 27 and G is 3, so the hint gets 24. In a
                // cramped row the gap shrinks before any size goes negative.
                const int R = juce::jmax (0, h - 13) - L, G = juce::jmin (3, R);
                g.setColour (juce::Colour (theme.textFaint));
                g.setFont (uiFont (12.0f, 400));
                // A minimum scale of 1.0 keeps the letters from being squeezed, so text that does
                // not fit is cut short. The row has to be measured tall enough beforehand, as
                // toggleRow does.
                g.drawFittedText (d.text, x, y + 13 + L + G, w, R - G, juce::Justification::topLeft, 20, 1.0f);
            }
        }
        else if (d.kind == Decoration::accentNote)
        {
            g.setColour (withAlpha (theme.accent, 0x8C));
            // The accent bar stops 2 short of the strip at the top and bottom.
            g.fillRoundedRectangle ((float) x, (float) y + 2.0f, 2.0f, (float) (h - 4), 1.0f);
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (uiFont (12.0f, 400));
            // The 12 above the text is half of the 24 that accentNoteRow adds to the measured
            // height, so the two have to change together.
            g.drawFittedText (d.text, x + 12, y + 12, juce::jmax (0, w - 12), juce::jmax (0, h - 12), juce::Justification::topLeft, 20, 1.0f);
        }
        else if (d.kind == Decoration::callout)
        {
            g.setColour (withAlpha (theme.bgElevated, 0x8C));
            g.fillRoundedRectangle (d.area.toFloat(), 9.0f);
            g.setColour (juce::Colour (theme.border));
            outline (g, d.area, 9.0f);
            g.setColour (juce::Colour (theme.accent));
            g.fillEllipse ((float) x + 15.0f, (float) y + 18.0f, 6.0f, 6.0f);
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (uiFont (12.0f, 400));
            // The offsets mirror calloutBlock: 32 + 15 = 47 off the width and 13 + 13 = 26 off the
            // height. If they differ, the text wraps differently from how it was measured and may
            // be cut off.
            g.drawFittedText (d.text, x + 32, y + 13, juce::jmax (0, w - 47), juce::jmax (0, h - 26), juce::Justification::topLeft, 20, 1.0f);
        }
    }

    // Page tiles are drawn last so they lie on top of their cards. Pages not named here have
    // nothing to add beyond their controls and the recorded text.
    if (currentPage == OptionsNav::meterGradient)
        paintMeterCells (g, LookContext::of (*this));
    else if (currentPage == OptionsNav::textAndNotes)
        paintNoteNameCells (g, LookContext::of (*this));
    else if (currentPage == OptionsNav::interface)
        paintInterfaceCells (g, LookContext::of (*this));
    else if (currentPage == OptionsNav::chordDefinitions)
        chordPage.paintCard (g, LookContext::of (*this), cellRects.capture);
    else if (currentPage == OptionsNav::statusBar)
        workspacePage.paintStatusBar (g, LookContext::of (*this));
}
