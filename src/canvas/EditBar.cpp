/*
 * Lays out, paints and runs a bar of editing controls, and reports what the user does through
 * callbacks that are tested for being set before each call. The constructor wires the controls;
 * resized hands out the width from left to right after reserving the add button's place at the
 * right end, and records the tool group's area for paint. The snap state, the ratio and the
 * resolution are held here: a handler updates its state and the display first and calls out last.
 * Edits of the two size fields meet in commitResolution, which applies the limits and a locked
 * ratio.
 */
#include "canvas/EditBar.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

#include <cfloat>
#include <cmath>

namespace
{
// The offsets leave a 3 px margin at both ends of the group: the last tool starts at 117 and ends
// at 144 of 147. Changing a tool's width means reworking the offsets and the group width together.
constexpr int kToolGroupWidth = 147, kToolGroupHeight = 30;
constexpr int kToolW = 27, kToolH = 24;
constexpr std::array<int, 5> kToolOffsets { 3, 30, 57, 90, 117 }; // wider step after the third: the divider
constexpr int kButtonHeight = 30;
constexpr int kRoomyAddWidth = 120, kRoomySnapWidth = 64, kMinRatioWidth = 72;
// The 152 px of the size group are the sum of what resized places there: 34 for the caption's
// slot, 52 for a field, 14 for the times sign and 52 for the second field.
constexpr int kRatioCaptionSlot = 42, kSizeGroupWidth = 152;
constexpr int kMaxDigits = 5;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
}

/** The bar's captioned buttons: a faceplate face with monospaced text. */
void styleButton (IconTextButton& button, const juce::String& text, int icon, const juce::String& tooltip)
{
    button.setButtonText (text);
    button.style = IconTextButton::faceplate;
    button.monoFont = true;
    button.icon = icon;
    button.setTooltip (tooltip);
}

/** The leading decimal digits of a field's text; none gives 0. Saturates far above any size. */
int leadingNumber (const juce::String& text)
{
    // The cap is applied after every digit, so the 64-bit product cannot overflow however long the
    // text is, and the result fits an int. "12a3" gives 12.
    juce::int64 value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        value = juce::jmin<juce::int64> (value * 10 + (*p - '0'), 1000000000);
    return (int) value;
}

int clampTo (int v, int lo, int hi) { return v < lo ? lo : juce::jmin (v, hi); }

/** Nearest integer, halves to even. */
int roundEven (double v)
{
    const double r = std::nearbyint (v);
    // A quotient by a tiny ratio, or a product with an infinite one, may not fit an int, so it is
    // bounded before the cast. NaN ends at the upper bound, since it is not below 0.
    if (! std::isfinite (r) || std::abs (r) > 1.0e9)
        return r < 0 ? -1000000000 : 1000000000;
    return (int) r;
}
} // namespace

//==============================================================================
bool EditBar::NumberField::keyPressed (const juce::KeyPress& key)
{
    // Up and Down are taken from the text editor when a nudge handler is set, and returning true
    // stops the key there. Other keys reach the editor as usual.
    if (onNudge)
    {
        const bool shift = key.getModifiers().isShiftDown();
        if (key.getKeyCode() == juce::KeyPress::upKey)
        {
            onNudge (shift ? 10 : 1);
            return true;
        }
        if (key.getKeyCode() == juce::KeyPress::downKey)
        {
            onNudge (shift ? -10 : -1);
            return true;
        }
    }
    return juce::TextEditor::keyPressed (key);
}

void EditBar::ToolButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (over || down)
    {
        g.setColour (juce::Colour (theme.segActive).withAlpha ((juce::uint8) (down ? 0xE6 : 0x80)));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 5.0f);
    }

    // The glyphs are drawn in a box 13 wide and 10 high, centred in the button.
    const float ox = w / 2.0f - 6.5f, oy = h / 2.0f - 5.0f;
    const float cx = w / 2.0f, cy = h / 2.0f;
    g.setColour (juce::Colour (theme.chromeIcon));
    switch (kind)
    {
        case 0:
            g.fillRect (ox, oy, 2.0f, 10.0f);
            g.fillRect (ox + 2.0f, oy, 8.0f, 3.0f);
            g.fillRect (ox + 2.0f, oy + 5.0f, 5.0f, 3.0f);
            break;
        case 1:
            g.fillRect (ox + 5.5f, oy, 2.0f, 10.0f);
            // The two bars are drawn after the centre line and in a dimmer colour, so they cover
            // it where they cross and it shows above, between and below them.
            g.setColour (juce::Colour (theme.textDim));
            g.fillRect (ox + 1.0f, oy + 1.0f, 11.0f, 3.0f);
            g.fillRect (ox + 3.0f, oy + 6.0f, 7.0f, 3.0f);
            break;
        case 2:
            g.fillRect (ox + 11.0f, oy, 2.0f, 10.0f);
            g.fillRect (ox + 3.0f, oy, 8.0f, 3.0f);
            g.fillRect (ox + 6.0f, oy + 5.0f, 5.0f, 3.0f);
            break;
        case 3:
            for (float dx : { 0.0f, 5.0f, 10.0f })
                g.fillRect (ox + dx, oy + 2.0f, 3.0f, 6.0f);
            break;
        case 4:
            // These bars stack to 13 px, from 6.5 above the centre to 6.5 below it, which is more
            // than the box's height, so they are placed from the centre.
            for (float dy : { -6.5f, -1.5f, 3.5f })
                g.fillRect (cx - 4.0f, cy + dy, 8.0f, 3.0f);
            break;
        default:
            break;
    }
}

//==============================================================================
EditBar::EditBar()
{
    styleCaption (arrangeCaption, "ARRANGE");
    addAndMakeVisible (arrangeCaption);

    const char* const tooltips[] = { "Align left", "Align centres", "Align right", "Distribute horizontally", "Distribute vertically" };
    // The kind is both the glyph that paintButton draws and the action: 0 to 2 go to onAlign as
    // they are, 3 and 4 go to onDistribute as axis 0 and 1. The tooltips follow the same order.
    for (int kind = 0; kind < 5; ++kind)
    {
        auto button = std::make_unique<ToolButton>();
        button->kind = kind;
        button->setTooltip (tooltips[kind]);
        button->onClick = [this, kind]
        {
            if (kind < 3)
            {
                if (onAlign)
                    onAlign (kind);
            }
            else if (onDistribute)
            {
                onDistribute (kind - 3);
            }
        };
        addAndMakeVisible (*button);
        toolButtons.push_back (std::move (button));
    }

    styleButton (tidyButton, "TIDY UP", IconTextButton::tidy, "Auto-arrange into a balanced grid");
    tidyButton.onClick = [this]
    { if (onTidyUp) onTidyUp(); };
    addAndMakeVisible (tidyButton);

    styleButton (snapButton, "SNAP", IconTextButton::snap, "Snap to grid + alignment guides");
    snapButton.onClick = [this]
    { toggleSnap(); };
    // The starting state is set directly, without toggleSnap, so no callback is involved. The
    // style has to agree with snapOn, as it does after a toggle.
    snapOn = true;
    snapButton.style = IconTextButton::accentOutline;
    addAndMakeVisible (snapButton);

    styleCaption (gridCaption, "GRID");
    addAndMakeVisible (gridCaption);

    gridSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    gridSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    gridSlider.setRange (8.0, 48.0, 1.0);
    // The start value is set silently, so the label below gets its matching "24px" by hand; from
    // then on onValueChange keeps the two in step.
    gridSlider.setValue (24.0, juce::dontSendNotification);
    gridSlider.onValueChange = [this]
    {
        const int px = (int) gridSlider.getValue();
        gridValueLabel.setText (juce::String (px) + "px", juce::dontSendNotification);
        if (onGridChanged)
            onGridChanged (px);
    };
    addAndMakeVisible (gridSlider);

    gridValueLabel.setText ("24px", juce::dontSendNotification);
    addAndMakeVisible (gridValueLabel);

    styleButton (addButton, "ADD WIDGET", IconTextButton::add, "Add a widget");
    addButton.onClick = [this]
    { if (onAddWidget) onAddWidget(); };
    addAndMakeVisible (addButton);

    styleCaption (ratioCaption, "RATIO");
    addAndMakeVisible (ratioCaption);

    styleButton (ratioButton, "Free", IconTextButton::none, utf8 ("Lock the window's shape so it always resizes in this aspect ratio \xe2\x80\x94 drag it to whatever size suits your screen and recordings stay in format."));
    ratioButton.dropDown = true;
    ratioButton.onClick = [this]
    { showRatioMenu(); };
    addAndMakeVisible (ratioButton);

    styleCaption (sizeCaption, "SIZE");
    addAndMakeVisible (sizeCaption);

    timesLabel.setText (utf8 ("\xc3\x97"), juce::dontSendNotification);
    timesLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (timesLabel);

    setUpField (widthField, true);
    setUpField (heightField, false);
    // Gives the children their first colours and fonts. parentHierarchyChanged repeats it once the
    // bar is put into a parent.
    applyLook();
}

EditBar::~EditBar() = default;

void EditBar::setUpField (NumberField& field, bool isWidth)
{
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setJustification (juce::Justification::centred);
    field.setInputRestrictions (kMaxDigits, "0123456789");
    field.setSelectAllWhenFocused (true);
    field.setTooltip (utf8 ("Window size, including the title bar \xe2\x80\x94 the rect a video take records. With a ratio locked the other side follows. Up/Down nudges, Shift+Up/Down by 10."));

    auto dropFocus = []
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    };
    // Return commits and then gives the focus away, which commits once more through onFocusLost;
    // that second pass reads the texts the first one wrote.
    field.onReturnKey = [this, isWidth, dropFocus]
    {
        commitResolution (isWidth);
        dropFocus();
    };
    field.onEscapeKey = [this, dropFocus]
    {
        // The stored numbers go back into the fields before the focus leaves, because onFocusLost
        // commits whatever text it finds. The other way round, the abandoned entry could be taken.
        refreshResolutionText (true);
        dropFocus();
    };
    field.onFocusLost = [this, isWidth]
    { commitResolution (isWidth); };
    field.onNudge = [this, &field, isWidth] (int step)
    {
        int value = leadingNumber (field.getText()) + step;
        // commitResolution reads 0 as no entry and goes back to the stored size, so nudging below
        // 1 restores the last committed number.
        if (value < 1)
            value = 0;
        field.setText (juce::String (value), false);
        commitResolution (isWidth);
    };
    addAndMakeVisible (field);
}

//==============================================================================
void EditBar::commitResolution (bool widthEdited)
{
    // Both fields are read, the edited side is limited, and with a locked ratio the other side is
    // computed from it, replacing its text. A ratio of 0 or less leaves the sides independent. An
    // empty field or a 0 falls back to the last committed value.
    int w = leadingNumber (widthField.getText());
    int h = leadingNumber (heightField.getText());
    if (w < 1)
        w = resolutionW;
    if (h < 1)
        h = resolutionH;

    if (widthEdited)
    {
        w = clampTo (w, minResolutionW, maxResolutionW);
        if (ratio > 0)
            h = roundEven (w / ratio);
    }
    else
    {
        h = clampTo (h, minResolutionH, maxResolutionH);
        if (ratio > 0)
            w = roundEven (h * ratio);
    }

    // Upper limits keep the ratio; lower limits do not, so a tiny locked window is still valid.
    if (ratio > 0)
    {
        // With a ratio of 2 and upper limits of 4000 by 1500, a typed width of 4000 first gives a
        // height of 2000; the height is then cut to 1500 and the width becomes 3000.
        if (w > maxResolutionW)
        {
            w = maxResolutionW;
            h = roundEven (maxResolutionW / ratio);
        }
        if (h > maxResolutionH)
        {
            h = maxResolutionH;
            w = roundEven (ratio * maxResolutionH);
        }
    }

    // The final clamp brings in the lower limits for the computed side too. The fields are then
    // rewritten even if one has the focus, so they show what was accepted, and the callback runs
    // even when the size did not change.
    resolutionW = clampTo (w, minResolutionW, maxResolutionW);
    resolutionH = clampTo (h, minResolutionH, maxResolutionH);
    refreshResolutionText (true);
    if (onResolutionCommitted)
        onResolutionCommitted (resolutionW, resolutionH);
}

void EditBar::refreshResolutionText (bool force)
{
    // Without force, a field that has the keyboard focus is left alone, so a refresh does not
    // overwrite what is being typed.
    if (force || ! widthField.hasKeyboardFocus (false))
        widthField.setText (juce::String (resolutionW), false);
    if (force || ! heightField.hasKeyboardFocus (false))
        heightField.setText (juce::String (resolutionH), false);
}

bool EditBar::ratiosMatch (double a, double b)
{
    // Infinities are compared directly, since the difference of two equal ones is NaN. A NaN
    // matches nothing, itself included.
    if (std::isinf (a) || std::isinf (b))
        return a == b;
    if (! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const double diff = std::abs (a - b);
    // The relative term allows for the rounding in the last bits of a computed ratio, and the
    // absolute one covers values next to 0, where a relative tolerance shrinks to nothing.
    return diff <= DBL_MIN || diff <= DBL_EPSILON * juce::jmax (std::abs (a), std::abs (b));
}

void EditBar::refreshRatioText()
{
    juce::String text = "Free";
    for (const auto& option : kAspectOptions)
        if (ratiosMatch (option.ratio, ratio))
        {
            text = option.label;
            break;
        }

    if (ratioButton.getButtonText() != text)
    {
        ratioButton.setButtonText (text);
        ratioButton.repaint();
    }
}

juce::PopupMenu EditBar::buildRatioMenu() const
{
    juce::PopupMenu menu;
    for (int i = 0; i < (int) kAspectOptions.size(); ++i)
    {
        // Item ids start at 1 because a popup menu reports 0 when it is dismissed; ratioMenuResult
        // subtracts the 1 again.
        menu.addItem (i + 1, kAspectOptions[(size_t) i].label, true, ratiosMatch (ratio, kAspectOptions[(size_t) i].ratio));
        if (i == 0)
            menu.addSeparator();
    }
    return menu;
}

void EditBar::showRatioMenu()
{
    // The menu answers later, when the bar may be gone. The safe pointer turns null in that case
    // and the result is dropped.
    const juce::Component::SafePointer<EditBar> safeThis (this);
    buildRatioMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&ratioButton),
                                    [safeThis] (int result)
                                    {
                                        if (safeThis != nullptr)
                                            safeThis->ratioMenuResult (result);
                                    });
}

void EditBar::ratioMenuResult (int result)
{
    if (result < 1 || result > (int) kAspectOptions.size())
        return;
    const double chosen = kAspectOptions[(size_t) (result - 1)].ratio;
    // Picking the current ratio again ends here, without a callback. A new one is stored and shown
    // before onRatioChanged runs, so a handler that commits a size gets the new ratio applied.
    if (ratiosMatch (chosen, ratio))
        return;
    ratio = chosen;
    refreshRatioText();
    if (onRatioChanged)
        onRatioChanged (chosen);
}

void EditBar::toggleSnap()
{
    snapOn = ! snapOn;
    snapButton.style = snapOn ? IconTextButton::accentOutline : IconTextButton::faceplate;
    snapButton.repaint();
    if (onSnapChanged)
        onSnapChanged (snapOn);
}

//==============================================================================
void EditBar::lookAndFeelChanged()
{
    applyLook();
    // The button widths come from getIdealWidth, so the layout asks for them again after the look
    // has changed.
    resized();
}

void EditBar::parentHierarchyChanged()
{
    applyLook();
}

void EditBar::applyLook()
{
    const auto& look = LookContext::of (*this);
    const juce::Colour faint (look.theme().textFaint);
    for (auto* label : { &arrangeCaption, &gridCaption, &gridValueLabel, &ratioCaption, &sizeCaption, &timesLabel })
        label->setColour (juce::Label::textColourId, faint);

    for (auto* caption : { &arrangeCaption, &gridCaption, &ratioCaption, &sizeCaption })
        caption->setFont (look.uiMonoFont (10.0f, 500).withExtraKerningFactor (0.14f));
    for (auto* label : { &gridValueLabel, &timesLabel })
        label->setFont (look.uiMonoFont (11.5f, 400));
    for (auto* field : { &widthField, &heightField })
    {
        field->setFont (look.uiMonoFont (11.5f, 400));
        // setFont on a text editor applies to text added later; the text already in the field has
        // to be changed separately.
        field->applyFontToAllText (field->getFont());
    }
}

void EditBar::resized()
{
    const int width = getWidth();
    const int height = juce::jmax (0, getHeight());
    auto centredY = [height] (int h)
    { return (height - h) / 2; };

    // 12 px are kept free at both ends. From here on a slot or gap takes at most what remains, so
    // remaining does not go below 0 on a narrow bar.
    int remaining = juce::jmax (width - 24, 0);

    // ADD WIDGET first, 12 px from the right edge.
    {
        int preferred = addButton.getIdealWidth();
        if (roomyButtons && preferred < kRoomyAddWidth)
            preferred = kRoomyAddWidth;
        const int slot = juce::jmin (remaining, preferred);
        // At a width of 1000 and a preferred 120, 976 px remain, the button starts at 868 and ends
        // at 988. The items placed later share the 846 px left after its 10 px gap.
        addButton.setBounds (12 + (remaining - slot) + (slot - preferred) / 2, centredY (kButtonHeight), preferred, kButtonHeight);
        remaining -= slot;
        remaining -= juce::jmin (remaining, 10);
    }

    int x = 12;
    // A squeezed item keeps its size and overhangs its slot on both sides.
    auto place = [&] (juce::Component& c, int preferred, int h)
    {
        // With 60 px left for an item that wants 84, the slot is 60 and the item starts 12 px
        // before it and ends 12 px after. x and remaining change by the same amount, so their sum
        // keeps marking the end of the free space.
        const int slot = juce::jmin (remaining, preferred);
        c.setBounds (x + (slot - preferred) / 2, centredY (h), preferred, h);
        x += slot;
        remaining -= slot;
    };
    auto gap = [&] (int g)
    {
        const int taken = juce::jmin (remaining, g);
        x += taken;
        remaining -= taken;
    };

    if (showArrangeCaption)
    {
        place (arrangeCaption, 60, 14);
        gap (4);
    }

    {
        const int slot = juce::jmin (remaining, kToolGroupWidth);
        const int groupX = x + (slot - kToolGroupWidth) / 2;
        // Kept as a member because paint draws the plate and the divider from it.
        toolGroupBounds = { groupX, (height - kToolGroupHeight) / 2, kToolGroupWidth, kToolGroupHeight };
        for (size_t i = 0; i < toolButtons.size(); ++i)
        {
            // Tools beyond the table of offsets would follow the last one at a step of one tool
            // width.
            const int bx = i < kToolOffsets.size() ? groupX + kToolOffsets[i] : groupX + kToolOffsets.back() + (int) (i - kToolOffsets.size() + 1) * kToolW;
            toolButtons[i]->setBounds (bx, height / 2 - 12, kToolW, kToolH);
        }
        x += slot;
        remaining -= slot;
        gap (10);
    }

    place (tidyButton, tidyButton.getIdealWidth(), kButtonHeight);
    gap (10);

    {
        int preferred = snapButton.getIdealWidth();
        if (roomyButtons && preferred < kRoomySnapWidth)
            preferred = kRoomySnapWidth;
        place (snapButton, preferred, kButtonHeight);
        gap (10);
    }

    if (showGridControls)
    {
        place (gridCaption, 34, 14);
        gap (2);
        place (gridSlider, 84, 20);
        gap (8);
        place (gridValueLabel, 38, 16);
        gap (10);
    }

    juce::Component* sizeGroup[] = { &sizeCaption, &widthField, &timesLabel, &heightField };
    if (! showWindowControls)
    {
        // Nobody else hides them, and stale window controls would still take clicks.
        ratioCaption.setVisible (false);
        ratioButton.setVisible (false);
        for (auto* c : sizeGroup)
            c->setVisible (false);
        return;
    }

    const int ratioWidth = juce::jmax (ratioButton.getIdealWidth(), kMinRatioWidth);
    // The window controls give way in steps. With a ratio button of 72 px, the caption needs 114
    // px to appear and the button 72; below that neither is shown, so unlike the items before them
    // they are not squeezed.
    const bool captionFits = remaining >= ratioWidth + kRatioCaptionSlot;
    ratioCaption.setVisible (captionFits);
    ratioButton.setVisible (remaining >= ratioWidth);
    if (captionFits)
    {
        ratioCaption.setBounds (x, centredY (14), 38, 14);
        x += kRatioCaptionSlot;
        remaining -= kRatioCaptionSlot;
    }
    if (ratioButton.isVisible())
    {
        place (ratioButton, ratioWidth, kButtonHeight);
        gap (10);
    }

    // The size group is shown complete or hidden complete, judged by what the ratio controls have
    // left over.
    const bool sizeFits = remaining >= kSizeGroupWidth;
    for (auto* c : sizeGroup)
        c->setVisible (sizeFits);
    if (sizeFits)
    {
        sizeCaption.setBounds (x, centredY (14), 30, 14);
        widthField.setBounds (x + 34, centredY (26), 52, 26);
        timesLabel.setBounds (x + 86, centredY (14), 14, 14);
        heightField.setBounds (x + 100, centredY (26), 52, 26);
    }
}

void EditBar::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (theme.chromeBar));
    if (w > 0)
    {
        g.setColour (juce::Colour (theme.chromeHairline));
        g.fillRect (0, h - 1, w, 1);
    }

    // The plate lies under the tool buttons, since a component paints before its children. The
    // border is inset by half a pixel so its 1 px stroke stays within the plate.
    const auto plate = toolGroupBounds.toFloat();
    g.setColour (juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (juce::Colour (theme.faceplateBorder));
    g.drawRoundedRectangle (plate.getX() + 0.5f, plate.getY() + 0.5f, juce::jmax (plate.getWidth() - 1.0f, 0.0f), juce::jmax (plate.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);

    // The size test guards the index below. The third tool ends at 84 in the group and the fourth
    // starts at 90, so the line at 87 stands in the gap between them.
    if (toolButtons.size() == 5)
    {
        g.setColour (juce::Colour (theme.chromeDivider));
        g.fillRect (toolButtons[2]->getRight() + 3, toolGroupBounds.getY() + toolGroupBounds.getHeight() / 2 - 7, 1, 15);
    }
}
