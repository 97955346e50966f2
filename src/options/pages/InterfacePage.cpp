// The Interface page: accent (solid swatches or gradient tiles, the custom colour's picker and
// the menus of saved ones), backdrop, glow, lesson partner, effects and capture. Its handlers for
// the Solid/Gradient switch, the gradient editor and the picture are AppearancePage's.
#include "options/OptionsPanel.h"

#include "look/paint/GradientLibrary.h"
#include "options/OptionsLayout.h"
#include "options/OptionsPaint.h"

namespace
{
using OptionsPaint::outline;
using OptionsPaint::selectionRings;
using OptionsPaint::withAlpha;

const juce::String kAccentHintSolid = juce::String::fromUTF8 ("+ picks a custom colour and saves it \xc2\xb7 right-click a saved colour to remove it");
const juce::String kAccentHintGradient = juce::String::fromUTF8 ("Gradients colour notes, keys and meters along each widget's own axis \xc2\xb7 right-click one of yours to edit or delete it");
constexpr int kPickerWidth = 280, kPickerHeight = 300;

// Draws from the bottom up: the fill, an optional thin outline that keeps a colour close to the
// background visible, then the selection rings on top.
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

// Compares with a tolerance relative to the larger value: near 0.5 it is about 6e-8, one float
// step. The fixed minimum covers values next to zero, where the relative tolerance vanishes.
// Infinities equal themselves, and NaN equals nothing.
bool nearlyEqual (float a, float b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min() || diff <= juce::jmax (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}
} // namespace

// Places the controls card by card and records the clickable cells in cellRects.
// clickInterfaceCells and paintInterfaceCells use the position of a cell as an index into the
// palettes and saved lists, so the order and number of cells here must match theirs.
void OptionsPanel::layoutInterface (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Colour");
    labelledRows (card, 96, { { c.modeLabel, c.themeMode, 150 }, { c.styleLabel, c.accentStyle, 170 } });

    const int inner = area.getWidth() - 2 * CardBuilder::kInset;
    if (c.accentStyle.selectedIndex == 1)
    {
        // One tile for each built-in, then the saved ones, then "New gradient". With 6 built-ins
        // and 2 saved there are 9 tiles, and index 8 is the new one.
        cellRects.gradient = pickerBlock (card, (int) (GradientLibrary::builtIns().size() + state.savedGradients.size()) + 1, 78);

        // The hint wraps, so its height has to be worked out from the card's inner width before
        // its block is taken. The floor of 80 keeps a very narrow card from asking for a huge
        // height.
        const int hintHeight = OptionsLayout::wrappedTextHeight (uiFont (11.0f, 400), kAccentHintGradient, juce::jmax (inner, 80)) + 6;
        c.accentHint.setText (kAccentHintGradient, juce::dontSendNotification);
        put (c.accentHint, card.block (hintHeight));
        if (state.gradientEditorOpen)
            put (c.gradientEditor, card.block (206));
    }
    else
    {
        // The row is laid out one swatch longer than the palette, and the last cell is moved to
        // customSwatch. After that, accentSwatch matches the palette index by index.
        cellRects.accentSwatch = swatchRow (card, c.accentLabel, (int) accentPalette().size() + 1);
        cellRects.customSwatch = cellRects.accentSwatch.back();
        cellRects.accentSwatch.pop_back();
        if (! state.savedAccents.empty())
            cellRects.savedSwatch = swatchRow (card, c.savedLabel, (int) state.savedAccents.size());
        c.accentHint.setText (kAccentHintSolid, juce::dontSendNotification);
        put (c.accentHint, card.block (18));
    }

    cellRects.backdropSwatch = swatchRow (card, c.backdropLabel, (int) backdropPalette().size());

    const auto pictureRow = card.row (OptionsLayout::kRowHeight);
    const int labelWidth = juce::jmin (pictureRow.getWidth(), 96);
    // The two buttons need 220 pixels beside the label: 110, a gap of 6 and 104. In a narrower row
    // both move left by half of what is missing: at 296 wide, 96 + 220 is 20 too many, so they
    // move by 10.
    const int shift = juce::jmax (0, labelWidth + 220 - pictureRow.getWidth()) / 2;
    put (c.pictureLabel, { pictureRow.getX(), pictureRow.getCentreY() - 10, labelWidth, 20 });
    put (c.chooseButton, { pictureRow.getX() + labelWidth - shift, pictureRow.getCentreY() - 10, 110, 20 });
    // Remove, fit and dim have a meaning only while a picture is set, so setting or clearing one
    // changes the height of the card.
    if (state.backdropPicture.isNotEmpty())
    {
        put (c.removeButton, { c.chooseButton.getX() + 116, pictureRow.getCentreY() - 10, 104, 20 });
        labelledRows (card, 96, { { c.fitLabel, c.fit, 240 }, { c.dimLabel, c.dim, 220 } });
    }
    card.end();

    card.begin ("Glow");
    toggleRow (card, "Glow", "Bloom on notes, meters and everything else that lights up. Reads well on camera, costs a little GPU.", c.glow);
    // Like the particle styles and the focus button below, this row exists only while its switch
    // is on, so turning the switch calls for a new layout.
    if (c.glow.on)
        labelledRow (card, c.amountLabel, c.glowAmount, 96, 220);
    card.end();

    if (state.lessonStatePushed)
    {
        card.begin ("Lesson partner");
        labelledRow (card, c.partnerLabel, c.partnerColour, 96, 220);
        accentNoteRow (card, "The colour the other person's notes appear in during a lesson. Start one under Audio & MIDI, Devices.", 0);
        card.end();
    }

    card.begin ("Effects");
    labelledRow (card, c.frameRateLabel, c.frameRate, 96, 230);
    if (state.gpuAvailable)
        toggleRow (card, "GPU acceleration", state.gpuFailed ? "Turned itself off this session after a GPU error -- effects are drawn on the CPU. Restart to try the GPU again." : "Draws glow on the graphics card, which keeps the frame rate steady with everything lit. Turn off if effects look wrong on your GPU.", c.gpu);
    toggleRow (card, "Particles", "Sparks fly from the notes you strike, in the style picked below.", c.particles);
    if (c.particles.on)
        labelledRows (card, 96, { { c.particleStyleLabel, c.particleStyleRow1, 380 }, { c.particleStyleMoreLabel, c.particleStyleRow2, 380 } });
    card.end();

    if (state.standalone)
    {
        card.begin ("Capture");
        toggleRow (card, "Transparent background", "Renders the canvas with a real alpha channel, so a window capture composites over your footage with no green screen. A checkerboard shows what will be transparent.", c.transparent);
        if (c.transparent.on)
            put (c.focusButton, accentNoteRow (card, "The toolbar and status bar are still captured -- use focus mode for a clean take.", 110));
        card.end();
    }
}

//==============================================================================
bool OptionsPanel::clickInterfaceCells (const juce::MouseEvent& e)
{
    // The cells are in the content's coordinates, as openAccentPicker's conversion shows, so the
    // event must be relative to the content as well. The result tells the caller whether a cell
    // took the click.
    const auto p = e.getPosition();
    const bool popup = e.mods.isPopupMenu();

    if (const int i = OptionsLayout::hitIndex (cellRects.gradient, p); i >= 0)
    {
        const auto& builtIns = GradientLibrary::builtIns();
        const int listSize = (int) (builtIns.size() + state.savedGradients.size());
        // Past both lists lies the "New gradient" tile, which opens the editor with null where
        // "Edit" passes a saved gradient. Either mouse button does this, as the test comes before
        // the one for the menu.
        if (i >= listSize)
        {
            pageControls.gradientEditor.open (nullptr);
            state.gradientEditorOpen = true;
            reflowKeepingScroll();
        }
        else if (popup)
        {
            if (i >= (int) builtIns.size()) // the built-ins are not the user's to change
                showGradientMenu (i - (int) builtIns.size());
        }
        else
        {
            // Tiles count through the built-ins first: with 6 of them, tile 7 is
            // savedGradients[1].
            gradientPicked (i < (int) builtIns.size() ? builtIns[(size_t) i] : state.savedGradients[(size_t) (i - (int) builtIns.size())]);
        }
        return true;
    }

    if (const int i = OptionsLayout::hitIndex (cellRects.accentSwatch, p); i >= 0 && i < (int) accentPalette().size())
    {
        pickAccent (accentPalette()[(size_t) i]);
        return true;
    }
    if (! cellRects.customSwatch.isEmpty() && cellRects.customSwatch.contains (p))
    {
        openAccentPicker();
        return true;
    }
    // The bound on savedAccents matters when the list has become shorter since the cells were laid
    // out.
    if (const int i = OptionsLayout::hitIndex (cellRects.savedSwatch, p); i >= 0 && i < (int) state.savedAccents.size())
    {
        if (popup)
            showSavedAccentMenu (i);
        else
            pickAccent (state.savedAccents[(size_t) i]);
        return true;
    }
    if (const int i = OptionsLayout::hitIndex (cellRects.backdropSwatch, p); i >= 0)
    {
        // The backdrop is remembered by its place in the palette, not by its colour, and
        // paintInterfaceCells compares the same index.
        state.backdropIndex = i;
        repaint();
        if (onCanvasBackgroundColour)
            onCanvasBackgroundColour (backdropPalette()[(size_t) i]);
        return true;
    }
    return false;
}

// No index is kept for the accent: painting rings the swatches whose colour equals accentColour,
// whether they come from the palette or the saved row.
void OptionsPanel::pickAccent (juce::uint32 argb)
{
    state.accentColour = argb;
    repaint();
    if (onAccentColour)
        onAccentColour (argb);
}

void OptionsPanel::gradientPicked (const SavedGradient& gradient)
{
    // A temporary paint with these stops works out one representative colour, which then takes the
    // place of the default as the paint's colour. The next line copies it to accentColour, so code
    // that needs a single colour matches the gradient.
    state.accentPaint = { AccentPaint { AccentPaint::kDefaultColour, gradient.stops }.representative(), gradient.stops };
    state.accentColour = state.accentPaint.colour;
    // Keeps the Solid/Gradient switch in step with the new paint; layoutInterface reads this index
    // to decide which cells to show.
    pageControls.accentStyle.selectedIndex = 1;
    pageControls.accentStyle.repaint();
    if (onAccentPaint)
        onAccentPaint (state.accentPaint, true);
    repaint();
}

// Joins the lists in the order of the tiles, so the result is a tile index. If two gradients have
// equal stops the first is returned, and a solid accent gives -1.
int OptionsPanel::selectedGradientTile() const
{
    auto list = GradientLibrary::builtIns();
    list.insert (list.end(), state.savedGradients.begin(), state.savedGradients.end());
    for (size_t i = 0; i < list.size(); ++i)
        if (isSelectedGradient (state.accentPaint, list[i]))
            return (int) i;
    return -1;
}

//==============================================================================
void OptionsPanel::showGradientMenu (int userIndex)
{
    if (userIndex < 0 || userIndex >= (int) state.savedGradients.size())
        return;
    juce::PopupMenu menu;
    menu.addItem (1, "Edit");
    menu.addItem (2, "Duplicate");
    menu.addSeparator();
    menu.addItem (3, "Delete");
    // The menu returns at once and answers later, when the panel may be gone, so the callback
    // holds a pointer that turns null with it. The index may be out of date by then too, which is
    // why applyGradientMenuChoice checks it again.
    juce::Component::SafePointer<OptionsPanel> safe (this);
    menu.showMenuAsync ({}, [safe, userIndex] (int choice)
                        {
                            if (safe != nullptr)
                                safe->applyGradientMenuChoice (userIndex, choice); });
}

void OptionsPanel::applyGradientMenuChoice (int userIndex, int choice)
{
    auto& saved = state.savedGradients;
    // Choice 0 means the menu was closed without a pick. The other numbers are the item ids set in
    // showGradientMenu, and the two must be changed together.
    if (choice <= 0 || userIndex < 0 || userIndex >= (int) saved.size())
        return;
    if (choice == 3)
    {
        saved.erase (saved.begin() + userIndex);
        if (onSavedGradientsChanged)
            onSavedGradientsChanged (saved);
    }
    else if (choice == 2)
    {
        // Copied by value first, because push_back may move the vector's storage and leave a
        // reference into it dangling. The new id tells the copy from its source, which has the
        // same stops.
        auto copy = saved[(size_t) userIndex];
        copy.id = GradientLibrary::newId();
        copy.name += " copy";
        saved.push_back (std::move (copy));
        if (onSavedGradientsChanged)
            onSavedGradientsChanged (saved);
    }
    else if (choice == 1)
    {
        // This points into savedGradients, so the address does not hold once an entry is erased or
        // the vector grows.
        pageControls.gradientEditor.open (&saved[(size_t) userIndex]);
        state.gradientEditorOpen = true;
    }
    // Deleting and duplicating change the number of tiles, and editing adds the editor's block, so
    // the page height may differ.
    reflowKeepingScroll();
}

void OptionsPanel::showSavedAccentMenu (int index)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Remove from saved");
    juce::Component::SafePointer<OptionsPanel> safe (this);
    menu.showMenuAsync ({}, [safe, index] (int choice)
                        {
                            if (safe != nullptr)
                                safe->applySavedAccentMenuChoice (index, choice); });
}

void OptionsPanel::applySavedAccentMenuChoice (int index, int choice)
{
    auto& saved = state.savedAccents;
    // The list may have changed while the menu was open, so the index is checked here rather than
    // when the menu is shown.
    if (choice != 1 || index < 0 || index >= (int) saved.size())
        return;
    saved.erase (saved.begin() + index);
    if (onSavedAccentsChanged)
        onSavedAccentsChanged (saved);
    // Erasing the last saved colour removes the whole saved row, so a repaint alone would leave
    // its space behind.
    resized();
    repaint();
}

void OptionsPanel::openAccentPicker()
{
    const auto& theme = LookContext::of (*this).theme();
    auto picker = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourspace | juce::ColourSelector::showSliders, 4, 7);
    // The starting colour is set without notification and before the listener is added, so opening
    // the picker does not count as a choice.
    picker->setCurrentColour (juce::Colour (state.accentColour), juce::dontSendNotification);
    picker->setSize (kPickerWidth, kPickerHeight);
    picker->setColour (juce::ColourSelector::backgroundColourId, juce::Colour (theme.panelFloat));
    picker->setColour (juce::ColourSelector::labelTextColourId, juce::Colour (theme.textPrimary));

    // The previous picker may still be open. Detaching from it first keeps its later changes, or
    // its closing, from being taken for those of the new one.
    if (auto* previous = accentPicker.getComponent())
    {
        previous->removeChangeListener (this);
        previous->removeComponentListener (this);
    }
    picker->addChangeListener (this);
    picker->addComponentListener (this);
    // The pointer must be taken before the call-out box receives ownership below, since the
    // unique_ptr is empty after the move.
    accentPicker = picker.get();

    // With no parent component given, the box needs its target in screen coordinates.
    const auto target = content.localAreaToGlobal (cellRects.customSwatch);
    juce::CallOutBox::launchAsynchronously (std::move (picker), target, nullptr);
}

// Lays the page out again only if the list really changed; a colour that is already offered costs
// nothing.
void OptionsPanel::commitSavedAccent()
{
    if (! saveCustomAccent (state.accentColour))
        return;
    resized();
    repaint();
}

// Puts a colour at the front of the saved list and returns whether it did. Colours in the palette
// or already saved are refused, so the row shows no duplicates. Once the list exceeds
// kMaxSavedAccents, the oldest entry at the end drops off.
bool OptionsPanel::saveCustomAccent (juce::uint32 argb)
{
    auto& saved = state.savedAccents;
    const auto& palette = accentPalette();
    if (std::find (palette.begin(), palette.end(), argb) != palette.end() || std::find (saved.begin(), saved.end(), argb) != saved.end())
        return false;
    saved.insert (saved.begin(), argb);
    if ((int) saved.size() > kMaxSavedAccents)
        saved.resize ((size_t) kMaxSavedAccents);
    if (onSavedAccentsChanged)
        onSavedAccentsChanged (saved);
    return true;
}

//==============================================================================
bool OptionsPanel::isSelectedGradient (const AccentPaint& paint, const SavedGradient& gradient)
{
    // A paint with fewer than two stops is no gradient and selects no tile. Colours must match
    // exactly, positions nearly. Name and id play no part, so a fresh duplicate shows as selected
    // along with its source.
    if (paint.stops.size() < 2 || paint.stops.size() != gradient.stops.size())
        return false;
    for (size_t i = 0; i < paint.stops.size(); ++i)
        if (paint.stops[i].argb != gradient.stops[i].argb || ! nearlyEqual (paint.stops[i].pos, gradient.stops[i].pos))
            return false;
    return true;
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
            // The tile one past both lists has no gradient to preview, so it gets a plain face
            // with a plus and a caption.
            if (i >= list.size())
            {
                g.setColour (juce::Colour (theme.faceplate));
                g.fillRoundedRectangle (r.toFloat(), 8.0f);
                g.setColour (juce::Colour (theme.border));
                outline (g, r, 8.0f);
                // 18 pixels are kept for the side margins and 36 for the top margin and caption,
                // and neither size drops below zero. A tile 78 high gives PH = 42, which puts the
                // centre of the plus 10 + 21 = 31 pixels below its top.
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
            const auto preview = OptionsPaint::choiceTile (g, look, r, juce::Colour (paint.representative()), list[i].name, isSelectedGradient (state.accentPaint, list[i]));
            const int PW = preview.getWidth();
            // Paints the gradient in one pixel columns. Dividing by the width less one makes the
            // first column 0 and the last exactly 1: with PW = 101, column 50 samples 0.5. The
            // jmax avoids a division by zero for a preview one pixel wide.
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
        // State can change before the next layout, so the shorter of the two lists sets the bound,
        // here and in the loops below. Opaque white is the one accent that gets an outline, as it
        // could vanish on a light surface.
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
        // The result is the outline of the dashes as a shape of its own, 3 pixels on and 3 off,
        // which is why it is filled below and not stroked.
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
        // A palette value of 0 stands for the theme's own window colour: the swatch shows that
        // colour, and the diagonal line below tells it from a fixed one.
        drawSwatch (g, theme, r, juce::Colour (v == 0 ? theme.appWindow : v), (int) i == state.backdropIndex, true);
        if (v == 0)
        {
            g.setColour (withAlpha (theme.textTertiary, 0xB2));
            g.drawLine (r.getX() + 5.0f, r.getBottom() - 5.0f, r.getRight() - 5.0f, r.getY() + 5.0f, 1.0f);
        }
    }
}
