// The push button in its four styles, each with every icon (and one out-of-range value), in the
// normal, hover, pressed and disabled states; then text buttons with dots and drop-down arrows.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/IconTextButton.h"
#include "look/LookContext.h"

namespace
{
// Paints a grid of icon buttons, one line for each pairing of style and state, and below it a
// block of text buttons in the same states. No button is kept: each is built on the stack, set up,
// handed to paintButtonAt() and destroyed before the next. Hover and pressed are passed as flags,
// so no mouse input is needed. Icons and their names are paired by position, so an entry added to
// one list needs its partner at the same place in the other.
constexpr int kIcons[] = { IconTextButton::none, IconTextButton::settings, IconTextButton::trash, IconTextButton::add, IconTextButton::focus, IconTextButton::fullScreen, IconTextButton::refresh, IconTextButton::tidy, IconTextButton::layout, IconTextButton::snap, IconTextButton::more, IconTextButton::grab, IconTextButton::save, 25 };
constexpr const char* kIconNames[] = { "none", "settings", "trash", "add", "focus", "full screen", "refresh", "tidy", "layout", "snap", "more", "grab", "save", "25" };
// The position is also the value given to the button's style, so the order has to follow the style
// constants; the state names likewise follow the numbers tested in paintButtonAt().
constexpr const char* kStyleNames[] = { "filled", "outline", "accentOutline", "faceplate" };
constexpr const char* kStateNames[] = { "normal", "hover", "pressed", "disabled" };

// The button is held by the page while it paints, so that it paints in the page's look.
void paintButtonAt (juce::Graphics& g, juce::Component& page, IconTextButton& b, juce::Rectangle<int> area, int state)
{
    // Added hidden, so JUCE does not paint it again by itself. The page does not own it: the
    // button leaves its parent in its destructor, when the caller's loop body ends.
    page.addChildComponent (b);
    b.setEnabled (state != 3);
    b.setBounds (area);
    // Also brings back the page's font and colour after the button has set its own; the font is
    // chosen only once, at the top of paintPage().
    juce::Graphics::ScopedSaveState save (g);
    g.setOrigin (area.getPosition());
    g.reduceClipRegion (0, 0, area.getWidth(), area.getHeight());
    b.paintButton (g, state == 1, state == 2);
}

void paintPage (juce::Graphics& g, juce::Component& page)
{
    g.fillAll (juce::Colour (LookContext::of (page).theme().bgBase));
    g.setFont (HarmoFonts::sans ({}, 11.0f, 500));

    constexpr int cell = 34, left = 110, top = 30;
    for (int i = 0; i < (int) std::size (kIcons); ++i)
    {
        g.setColour (juce::Colour (LookContext::of (page).theme().textDim));
        // Columns are 34 + 8 = 42 px apart. Starting 4 px early with a width of 42 centres the
        // name over its 34 px button.
        g.drawText (kIconNames[i], left + i * (cell + 8) - 4, 8, cell + 8, 16, juce::Justification::centred);
    }

    int y = top;
    for (int style = 0; style < 4; ++style)
        for (int state = 0; state < 4; ++state)
        {
            g.setColour (juce::Colour (LookContext::of (page).theme().textSecondary));
            g.drawText (juce::String (kStyleNames[style]) + " " + kStateNames[state], 8, y, left - 12, cell, juce::Justification::centredLeft);
            for (int i = 0; i < (int) std::size (kIcons); ++i)
            {
                IconTextButton b;
                b.style = style;
                b.icon = kIcons[i];
                b.iconOnly = true;
                // 28 px high and 3 px down, which centres the button in its 34 px line.
                paintButtonAt (g, page, b, { left + i * (cell + 8), y + 3, cell, cell - 6 }, state);
            }
            y += cell;
        }

    // Text buttons: icon and text, a status dot, a drop-down arrow, mono text, a dashed faceplate.
    y += 12;
    struct Sample
    {
        const char* text;
        int icon, style;
        // An ARGB value; 0 is fully transparent and is used for the samples without a dot.
        juce::uint32 dot;
        bool drop, mono, dashed;
    };
    const Sample samples[] = {
        { "Save", IconTextButton::save, IconTextButton::filled, 0, false, false, false },
        { "Cancel", IconTextButton::none, IconTextButton::outline, 0, false, false, false },
        { "Remove stop", IconTextButton::trash, IconTextButton::accentOutline, 0, false, false, false },
        { "Piano", IconTextButton::none, IconTextButton::faceplate, 0xFF3DDC84, true, false, false },
        { "IN 2/3", IconTextButton::none, IconTextButton::faceplate, 0, true, true, false },
        { "Add widget", IconTextButton::add, IconTextButton::faceplate, 0, false, false, true },
    };
    for (int state = 0; state < 4; ++state)
    {
        int x = left;
        g.setColour (juce::Colour (LookContext::of (page).theme().textSecondary));
        g.drawText (kStateNames[state], 8, y, left - 12, 30, juce::Justification::centredLeft);
        for (const auto& s : samples)
        {
            IconTextButton b (s.text);
            b.icon = s.icon;
            b.style = s.style;
            b.dotColour = s.dot;
            b.dropDown = s.drop;
            b.monoFont = s.mono;
            b.dashedBorder = s.dashed;
            // Asked for after text, icon, arrow and font are set, so that the width is that of the
            // finished button; the next one starts 10 px after it.
            const int w = b.getIdealWidth();
            paintButtonAt (g, page, b, { x, y + 1, w, 28 }, state);
            x += w + 10;
        }
        y += 36;
    }
}

class IconButtons final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { paintPage (g, *this); }
};
} // namespace

GalleryPage iconButtonsPage()
{
    // Sixteen grid lines end at 30 + 16 * 34 = 574; 12 px of space and four lines of 36 bring the
    // content to 730, just inside the fixed height.
    return { "icon-buttons", 722, 740, []
             { return std::make_unique<IconButtons>(); } };
}
