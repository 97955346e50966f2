// The options panel's painting: the frame (backdrop, card, window bar, navigation, footer) and
// what the pages draw that is not a control (header, cards, text blocks, tiles and swatches).
#include "options/OptionsPanel.h"

#include "look/ColorMaps.h"
#include "look/paint/GradientLibrary.h"

namespace
{
constexpr juce::uint32 kBackdrop = 0xC8000000;
constexpr juce::uint32 kTrafficLights[] { 0xFFFF5F57, 0xFFFEBC2E, 0xFF28C840 };
constexpr juce::uint32 kBarTitle = 0xFFC9C9D0;
constexpr float kCardCorner = 12.0f;

constexpr float kPreviewShape[12] { 0.34f, 0.58f, 0.46f, 0.82f, 0.66f, 0.94f, 0.72f, 0.50f, 0.88f, 0.62f, 0.40f, 0.76f };
constexpr const char* kMapNames[] { "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" };
struct NoteNameCard
{
    const char* sample;
    const char* caption;
};
const NoteNameCard kNoteNameCards[] { { "C  D  E", "English" }, { "Do  R\xc3\xa9  Mi", "Solf\xc3\xa8ge fran\xc3\xa7"
                                                                                       "ais" },
                                      { "Do  Re  Mi", "Solf\xc3\xa8ge English" } };

juce::Colour withAlpha (juce::uint32 argb, juce::uint8 alpha)
{
    return juce::Colour (argb).withAlpha (alpha);
}

juce::Font kerned (juce::Font font, float kerning)
{
    font.setExtraKerningFactor (kerning);
    return font;
}

void outline (juce::Graphics& g, juce::Rectangle<int> r, float radius)
{
    g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) juce::jmax (0, r.getWidth() - 1), (float) juce::jmax (0, r.getHeight() - 1), radius, 1.0f);
}

void selectionRings (juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme, juce::Colour ring, float radius)
{
    g.setColour (juce::Colour (theme.bgDeepest));
    g.drawRoundedRectangle (r.expanded (1.5f), radius + 1.0f, 2.0f);
    g.setColour (ring);
    g.drawRoundedRectangle (r.expanded (3.0f), radius + 2.0f, 2.0f);
}

void drawSwatch (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> r, juce::Colour colour, bool selected, bool outlined)
{
    g.setColour (colour);
    g.fillRoundedRectangle (r, 6.0f);
    if (outlined)
    {
        g.setColour (withAlpha (theme.textTertiary, 0x73));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }
    if (selected)
        selectionRings (g, r, theme, colour, 6.0f);
}

/** The frame of a meter or gradient tile; returns its preview area. */
juce::Rectangle<int> choiceTile (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> r, juce::Colour tileColour, const juce::String& label, bool selected)
{
    const auto& theme = look.theme();
    g.setColour (juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (r.toFloat(), 8.0f);
    g.setColour (juce::Colour (theme.border));
    outline (g, r, 8.0f);

    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    if (w > 2)
    {
        g.setColour (juce::Colour (theme.chromeHairline));
        g.fillRect (x + 1, y + h - 24, w - 2, 1);
    }
    g.setColour (selected ? tileColour : juce::Colour (theme.bgSelected));
    g.fillEllipse ((float) x + 9.0f, (float) (y + h - 15), 6.0f, 6.0f);
    g.setColour (juce::Colour (selected ? theme.textPrimary : theme.textDim));
    g.setFont (look.uiFont (12.0f, selected ? 500 : 400));
    g.drawText (label, x + 22, y + h - 24, juce::jmax (0, w - 31), 24, juce::Justification::centredLeft, false);
    if (selected)
        selectionRings (g, r.toFloat(), theme, tileColour, 8.0f);
    return { x + 9, y + 10, juce::jmax (0, w - 18), juce::jmax (36, h) - 36 };
}

bool nearlyEqual (float a, float b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min() || diff <= juce::jmax (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}
} // namespace

bool OptionsPanel::isSelectedGradient (const AccentPaint& paint, const SavedGradient& gradient)
{
    if (paint.stops.size() < 2 || paint.stops.size() != gradient.stops.size())
        return false;
    for (size_t i = 0; i < paint.stops.size(); ++i)
        if (paint.stops[i].argb != gradient.stops[i].argb || ! nearlyEqual (paint.stops[i].pos, gradient.stops[i].pos))
            return false;
    return true;
}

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
        g.drawText ("Tonarium v0.1.8", card.getX() + 16, footer.getY(), 120, footer.getHeight(), juce::Justification::centredLeft, false);
    }
    if (! fullSize)
    {
        g.setColour (juce::Colour (theme.panelFloatBorder));
        g.drawRoundedRectangle (cardF.reduced (0.5f), kCardCorner, 1.0f);
    }
}

void OptionsPanel::paintOverChildren (juce::Graphics& g)
{
    // The magnifier sits inside the search field, whose own background would hide it.
    const auto geometry = OptionsGeometry::of (getLocalBounds(), fullSize);
    const juce::Point<float> centre ((float) geometry.card.getX() + 23.0f, (float) (geometry.card.getY() + geometry.bar + 26));
    g.setColour (juce::Colour (LookContext::of (*this).theme().textFaint));
    g.drawEllipse (centre.x - 4.0f, centre.y - 4.0f, 8.0f, 8.0f, 1.3f);
    g.drawLine (centre.x + 2.8284f, centre.y + 2.8284f, centre.x + 6.0284f, centre.y + 6.0284f, 1.3f);
}

void OptionsPanel::paintNav (juce::Graphics& g, const Theme& theme, const OptionsGeometry& geometry)
{
    const auto card = geometry.card;
    const auto nav = geometry.nav();
    g.setColour (juce::Colour (theme.bgDeepest));
    g.fillRect (nav);
    g.setColour (juce::Colour (theme.chromeDivider));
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
    g.reduceClipRegion (nav.getX(), listTop, nav.getWidth(), geometry.footer().getY() - listTop);
    for (const auto& entry : entries)
    {
        const auto a = entry.area;
        if (entry.kind == OptionsNav::Entry::Kind::header)
        {
            g.setColour (juce::Colour (theme.textDim));
            g.setFont (kerned (monoFont (10.0f, 500), 0.16f));
            g.drawText (entry.text.toUpperCase(), a, juce::Justification::centredLeft, false);
            continue;
        }
        const bool current = entry.page == currentPage;
        if (current)
        {
            g.setColour (juce::Colour (theme.navSelected));
            g.fillRoundedRectangle (a.toFloat(), 7.0f);
            g.setColour (juce::Colour (theme.accent));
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
    juce::Rectangle<int> header { 28, 24, juce::jmax (0, W - 56), juce::jmax (0, H - 48) };
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (uiFont (17.0f, 600));
    g.drawText (pageTitle, header.removeFromTop (juce::jmin (22, header.getHeight())), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (theme.textTertiary));
    g.setFont (uiFont (12.5f, 400));
    g.drawText (pageSubtitle, header.removeFromTop (juce::jmin (18, header.getHeight())), juce::Justification::centredLeft, false);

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
            const auto titleFont = uiFont (13.5f, 500);
            const int L = juce::jmin (juce::roundToInt (titleFont.getHeight() * 1.22f), juce::jmax (0, h - 13));
            g.setColour (juce::Colour (theme.textPrimary));
            g.setFont (titleFont);
            g.drawText (d.title, x, y + 13, w, L, juce::Justification::topLeft, false);
            if (d.text.isNotEmpty())
            {
                const int R = juce::jmax (0, h - 13) - L, G = juce::jmin (3, R);
                g.setColour (juce::Colour (theme.textFaint));
                g.setFont (uiFont (12.0f, 400));
                g.drawFittedText (d.text, x, y + 13 + L + G, w, R - G, juce::Justification::topLeft, 20, 1.0f);
            }
        }
        else if (d.kind == Decoration::accentNote)
        {
            g.setColour (withAlpha (theme.accent, 0x8C));
            g.fillRoundedRectangle ((float) x, (float) y + 2.0f, 2.0f, (float) (h - 4), 1.0f);
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (uiFont (12.0f, 400));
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
            g.drawFittedText (d.text, x + 32, y + 13, juce::jmax (0, w - 47), juce::jmax (0, h - 26), juce::Justification::topLeft, 20, 1.0f);
        }
    }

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

void OptionsPanel::paintMeterCells (juce::Graphics& g, const LookContext& look)
{
    const auto& theme = look.theme();
    for (int i = 0; i < (int) cellRects.meterMap.size(); ++i)
    {
        const auto r = cellRects.meterMap[(size_t) i];
        const auto tileColour = i == 0 ? juce::Colour (theme.textTertiary) : juce::Colour (ColorMaps::sample (i - 1, 0.7552f, theme));
        const juce::String label = i == 0 ? juce::String ("Per widget") : (i - 1 < (int) std::size (kMapNames) ? juce::String (kMapNames[i - 1]) : juce::String());
        const auto preview = choiceTile (g, look, r, tileColour, label, i == state.meterMapIndex);
        const float x0 = (float) preview.getX(), y0 = (float) preview.getY(), PW = (float) preview.getWidth(), PH = (float) preview.getHeight();
        if (i == 0)
        {
            g.setColour (withAlpha (theme.textFaint, 0x99));
            g.drawLine (x0 + 6.0f, y0 + PH - 6.0f, x0 + PW - 6.0f, y0 + 6.0f, 1.4f);
            continue;
        }
        for (int j = 0; j < 12; ++j)
        {
            const float bw = juce::jmax (1.5f, PW / 12.0f - 1.5f), bh = kPreviewShape[j] * PH;
            g.setColour (juce::Colour (ColorMaps::sample (i - 1, (float) j / 11.0f * 0.72f + 0.28f, theme)));
            g.fillRoundedRectangle (x0 + (float) j * PW / 12.0f + 0.5f, y0 + PH - bh, bw, bh, 1.5f);
        }
    }
}

void OptionsPanel::paintNoteNameCells (juce::Graphics& g, const LookContext& look)
{
    const auto& theme = look.theme();
    const int shown = juce::jmin ((int) cellRects.noteName.size(), (int) std::size (kNoteNameCards));
    for (int i = 0; i < shown; ++i)
    {
        const auto r = cellRects.noteName[(size_t) i];
        const bool selected = i == state.noteNamesIndex;
        g.setColour (juce::Colour (theme.faceplate));
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
        g.setColour (juce::Colour (theme.border));
        outline (g, r, 8.0f);
        const int S = juce::jmin (20, juce::jmax (0, r.getHeight() - 20));
        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (monoFont (15.0f, 500));
        g.drawText (juce::CharPointer_UTF8 (kNoteNameCards[i].sample), r.getX() + 12, r.getY() + 10, juce::jmax (0, r.getWidth() - 24), S, juce::Justification::centredLeft, false);
        const int R = juce::jmax (0, r.getHeight() - 20) - S, G = juce::jmin (4, R);
        g.setColour (juce::Colour (selected ? theme.textSecondary : theme.textFaint));
        g.setFont (uiFont (11.5f, 400));
        g.drawText (juce::CharPointer_UTF8 (kNoteNameCards[i].caption), r.getX() + 12, r.getY() + 10 + S + G, juce::jmax (0, r.getWidth() - 24), R - G, juce::Justification::topLeft, false);
        if (selected)
            selectionRings (g, r.toFloat(), theme, juce::Colour (theme.accent), 8.0f);
    }
}

void OptionsPanel::paintInterfaceCells (juce::Graphics& g, const LookContext& look)
{
    const auto& theme = look.theme();
    if (! cellRects.gradient.empty())
    {
        auto list = GradientLibrary::builtIns();
        list.insert (list.end(), state.savedGradients.begin(), state.savedGradients.end());
        for (size_t i = 0; i < cellRects.gradient.size(); ++i)
        {
            const auto r = cellRects.gradient[i];
            if (i >= list.size())
            {
                g.setColour (juce::Colour (theme.faceplate));
                g.fillRoundedRectangle (r.toFloat(), 8.0f);
                g.setColour (juce::Colour (theme.border));
                outline (g, r, 8.0f);
                const int PW = juce::jmax (0, r.getWidth() - 18), PH = juce::jmax (36, r.getHeight()) - 36;
                const float cx = (float) (r.getX() + 9) + (float) PW / 2.0f, cy = (float) (r.getY() + 10) + (float) PH / 2.0f;
                g.setColour (juce::Colour (theme.textDim));
                g.drawLine (cx - 7.0f, cy, cx + 7.0f, cy, 1.6f);
                g.drawLine (cx, cy - 7.0f, cx, cy + 7.0f, 1.6f);
                g.setColour (juce::Colour (theme.textFaint));
                g.setFont (uiFont (12.0f, 400));
                g.drawText ("New gradient", r.getX() + 9, r.getBottom() - 24, PW, 24, juce::Justification::centredLeft, false);
                continue;
            }
            const AccentPaint paint { AccentPaint::kDefaultColour, list[i].stops };
            const auto preview = choiceTile (g, look, r, juce::Colour (paint.representative()), list[i].name, isSelectedGradient (state.accentPaint, list[i]));
            const int PW = preview.getWidth();
            for (int col = 0; col < PW; ++col)
            {
                g.setColour (juce::Colour (paint.at ((float) col / (float) (juce::jmax (2, PW) - 1))));
                g.fillRect (preview.getX() + col, preview.getY(), 1, preview.getHeight());
            }
        }
    }

    if (! cellRects.accentSwatch.empty())
    {
        const auto& palette = accentPalette();
        for (size_t i = 0; i < juce::jmin (palette.size(), cellRects.accentSwatch.size()); ++i)
            drawSwatch (g, theme, cellRects.accentSwatch[i].toFloat(), juce::Colour (palette[i]), palette[i] == state.accentColour, palette[i] == 0xFFFFFFFF);
        for (size_t i = 0; i < juce::jmin (state.savedAccents.size(), cellRects.savedSwatch.size()); ++i)
        {
            const auto c = state.savedAccents[i];
            drawSwatch (g, theme, cellRects.savedSwatch[i].toFloat(), juce::Colour (c), c == state.accentColour, c == 0xFFFFFFFF);
        }

        const auto r = cellRects.customSwatch.toFloat();
        juce::Path box, dashed;
        box.addRoundedRectangle (r, 6.0f);
        const float dashes[] { 3.0f, 3.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, box, dashes, 2);
        g.setColour (withAlpha (theme.textTertiary, 0x99));
        g.fillPath (dashed);
        g.setColour (juce::Colour (theme.textDim));
        g.drawLine (r.getCentreX() - 5.0f, r.getCentreY(), r.getCentreX() + 5.0f, r.getCentreY(), 1.4f);
        g.drawLine (r.getCentreX(), r.getCentreY() - 5.0f, r.getCentreX(), r.getCentreY() + 5.0f, 1.4f);
    }

    const auto& backdrops = backdropPalette();
    for (size_t i = 0; i < juce::jmin (backdrops.size(), cellRects.backdropSwatch.size()); ++i)
    {
        const auto v = backdrops[i];
        const auto r = cellRects.backdropSwatch[i].toFloat();
        drawSwatch (g, theme, r, juce::Colour (v == 0 ? theme.appWindow : v), (int) i == state.backdropIndex, true);
        if (v == 0)
        {
            g.setColour (withAlpha (theme.textTertiary, 0xB2));
            g.drawLine (r.getX() + 5.0f, r.getBottom() - 5.0f, r.getRight() - 5.0f, r.getY() + 5.0f, 1.0f);
        }
    }
}
