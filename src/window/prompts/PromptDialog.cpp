/*
 * Runs one card in two modes, with infoMode choosing the layout, the callbacks and whether the
 * text field takes part. show and showInfo set the mode and the texts first and then call
 * openCard, because the layout reads both. The buttons, the Return and Escape keys and a click
 * beside the card all end in confirm or cancel, which hide the card and call the callback of the
 * current mode. In text mode the card also holds on to the keyboard through takeTypingFocus, right
 * after opening and again whenever keepTypingFocus finds the focus outside.
 */
#include "window/prompts/PromptDialog.h"

#include "look/HarmoFonts.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "window/prompts/TypingFocus.h"

#include <cmath>

namespace
{
constexpr int kTextCardHeight = 200;
constexpr int kTextCardMaxWidth = 420;
constexpr int kInfoCardMaxWidth = 460;
constexpr int kCardMinWidth = 240;
constexpr float kCardCorner = 10.0f;

// Shared by applyLook and wrappedHeight: the message must be measured in the font it is drawn in,
// or the info card gets the wrong height.
juce::Font messageFont (const LookContext& look)
{
    return look.uiFont (13.0f, 400);
}

/** The height of a message wrapped at a width: whole lines of the message font, so the label
    that draws it gives it as many lines. Squeezing it onto fewer lines would make it unreadable. */
int wrappedHeight (const LookContext& look, const juce::String& text, int width)
{
    if (text.isEmpty())
        return 0;
    const auto font = messageFont (look);
    juce::GlyphArrangement glyphs;
    // Lays the text out as the label will. A width below 1 is raised to 1.
    glyphs.addJustifiedText (font, text, 0.0f, 0.0f, (float) juce::jmax (1, width), juce::Justification::centredTop);
    int lines = 1;
    // Counts a new line wherever the baseline drops from one glyph to the next; the half pixel
    // keeps rounding differences within a line from counting. Three lines at a font height of 15.2
    // make 45.6, rounded up to 46 so that the last line fits.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        if (glyphs.getGlyph (i).getBaselineY() > glyphs.getGlyph (i - 1).getBaselineY() + 0.5f)
            ++lines;
    return (int) std::ceil ((float) lines * font.getHeight());
}
} // namespace

PromptDialog::PromptDialog()
{
    setVisible (false);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setInterceptsMouseClicks (false, false);
    // No horizontal squeezing, and one pixel of border above and below: layoutInfo measures the
    // text at full width and adds 2 to its height for this border.
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageLabel.setBorderSize ({ 1, 0, 1, 0 });
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setInterceptsMouseClicks (false, false);

    textField.setMultiLine (false);
    textField.setJustification (juce::Justification::centredLeft);
    textField.setIndents (10, 8);
    // The focused field handles Return and Escape itself, so they need these hooks as well as
    // keyPressed.
    textField.onReturnKey = [this]
    { confirm(); };
    textField.onEscapeKey = [this]
    { cancel(); };

    cancelButton.style = IconTextButton::faceplate;
    confirmButton.style = IconTextButton::filled;
    cancelButton.onClick = [this]
    { cancel(); };
    confirmButton.onClick = [this]
    { confirm(); };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (textField);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (confirmButton);
    applyLook();
}

void PromptDialog::applyLook()
{
    const auto& look = LookContext::of (*this);
    titleLabel.setFont (look.uiFont (17.0f, 600));
    messageLabel.setFont (messageFont (look));
    textField.setFont (look.uiFont (14.0f, 400));
    // setFont alone applies to text typed from now on; this restyles what the field already holds.
    textField.applyFontToAllText (textField.getFont());

    const auto& theme = look.theme();
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (theme.textPrimary));
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    HarmoLookAndFeel::applyFieldColours (textField, theme);
}

void PromptDialog::lookAndFeelChanged()
{
    applyLook();
    repaint();
}

void PromptDialog::parentHierarchyChanged()
{
    applyLook();
}

void PromptDialog::openCard()
{
    setVisible (true);
    // Asks for the focus only when the card is really on screen, since a component that isn't
    // showing cannot take it.
    toFront (isShowing());
    // Called directly because a new text or mode changes the layout even when the card's size
    // stays the same, and then JUCE sends no resize.
    resized();
}

void PromptDialog::show (const juce::String& title, const juce::String& message, const juce::String& text, const juce::String& confirmLabel)
{
    infoMode = false;
    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    confirmButton.setButtonText (confirmLabel);
    cancelButton.setButtonText ("Cancel");
    cancelButton.setVisible (true);
    textField.setText (text, false);
    textField.setVisible (true);
    openCard();

    takeTypingFocus();
    // The event that opened the card may still move the focus; take it back once it has passed.
    // A menu that hands the focus back later still is caught by keepTypingFocus.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PromptDialog> (this)]
                                     {
                                         // The card may be deleted before this message runs, and
                                         // the weak reference is null then. If it was only
                                         // dismissed or turned into an info card, takeTypingFocus
                                         // returns early.
                                         if (weak != nullptr)
                                             weak->takeTypingFocus(); });
}

void PromptDialog::keepTypingFocus()
{
    // The buttons on the card may keep the focus.
    if (TypingFocus::isOutside (*this))
        takeTypingFocus();
}

void PromptDialog::takeTypingFocus()
{
    if (! isShowing() || infoMode || ! textField.isVisible())
        return;

    TypingFocus::claimWindow (*this);

    // Only when the field lacks the focus. This can run every frame, and selecting the text again
    // during typing would make the next key replace all of it.
    if (! textField.hasKeyboardFocus (false))
    {
        textField.grabKeyboardFocus();
        textField.selectAll();
    }
}

void PromptDialog::showInfo (const juce::String& title, const juce::String& message, const juce::String& primaryLabel, const juce::String& secondaryLabel)
{
    infoMode = true;
    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centredTop);
    confirmButton.setButtonText (primaryLabel);
    cancelButton.setButtonText (secondaryLabel);
    cancelButton.setVisible (secondaryLabel.isNotEmpty()); // a card that only tells has one button
    textField.setVisible (false);
    openCard();
}

void PromptDialog::confirm()
{
    if (infoMode)
    {
        // Works on a copy because the callback may set up the card again and so assign to the very
        // member that is being called.
        auto callback = onPrimary;
        setVisible (false);
        if (callback)
            callback();
        return;
    }
    // A field with nothing but spaces gives an empty string, which still goes to onConfirm; the
    // receiver has to deal with it.
    const auto text = textField.getText().trim();
    auto callback = onConfirm;
    setVisible (false);
    if (callback)
        callback (text);
}

void PromptDialog::cancel()
{
    // The mode is read before the callback runs, as that may reopen the card in the other mode.
    // With no callback set the card just closes.
    auto callback = infoMode ? onSecondary : onCancel;
    setVisible (false);
    if (callback)
        callback();
}

juce::Rectangle<int> PromptDialog::cardBounds() const
{
    const int w = getWidth(), h = getHeight();
    // Keeps 32 pixels free on both sides between the limits. A window 400 wide gives a card of
    // 336, one 1000 wide gives 420 in text mode or 460 in info mode, and one 280 wide still gives
    // 240.
    const int cw = juce::jlimit (kCardMinWidth, infoMode ? kInfoCardMaxWidth : kTextCardMaxWidth, w - 64);
    const int ch = infoMode ? infoHeight : kTextCardHeight;
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void PromptDialog::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xC8));
    const auto card = cardBounds().toFloat();
    g.setColour (juce::Colour (theme.bgSurface));
    g.fillRoundedRectangle (card, kCardCorner);
    g.setColour (juce::Colour (theme.panelFloatBorder));
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // filled shape.
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f), juce::jmax (0.0f, card.getHeight() - 1.0f), kCardCorner, 1.0f);
}

void PromptDialog::resized()
{
    if (infoMode)
    {
        layoutInfo();
        return;
    }
    const auto card = cardBounds();
    const int x = card.getX(), y = card.getY(), cw = card.getWidth();
    titleLabel.setBounds (x + 24, y + 22, cw - 48, 26);
    messageLabel.setBounds (x + 24, y + 54, cw - 48, 20);
    textField.setBounds (x + 24, y + 90, cw - 48, 38);
    confirmButton.setBounds (x + cw - 120, y + 142, 96, 34);
    // Narrows Cancel on small cards so that it starts at the 24-pixel left inset. A card 240 wide
    // gives 86, and from 250 on the full 96 fits.
    const int cancelWidth = cw + 64 < 314 ? cw + 64 - 218 : 96;
    cancelButton.setBounds (confirmButton.getX() - 10 - cancelWidth, y + 142, cancelWidth, 34);
}

void PromptDialog::layoutInfo()
{
    const int w = getWidth();
    // The width the label will get: a window 500 wide gives 388, which is its card of 436 less 24
    // on both sides.
    const int d = wrappedHeight (LookContext::of (*this), messageLabel.getText(), juce::jlimit (312, 524, w) - 112);
    // Must be set before cardBounds, which reads it. The 140 is 22 above and 22 below, 26 for the
    // title, 10 and 22 for the gaps, 2 for the label's border and 36 for the buttons.
    infoHeight = d + 140;

    const auto card = cardBounds();
    const int cw = card.getWidth(), cx = card.getX() + 24, t = card.getY() + 22;
    // b is the height still to hand out, and each part takes its share from the top. With d at 45
    // the card is 185 high, so b starts at 141 and falls to 115, 105 and 58; the second gap then
    // leaves 36 for the buttons.
    int b = juce::jmax (infoHeight, 44) - 44;
    const int th = juce::jmin (b, 26);
    titleLabel.setBounds (cx, t, cw - 48, th);
    b -= th;
    const int g1 = juce::jmin (b, 10);
    b -= g1;
    const int mh = juce::jmin (b, d + 2);
    messageLabel.setBounds (cx, t + th + g1, cw - 48, mh);
    b -= mh;
    const int g2 = juce::jmin (b, 22);
    const int row = t + th + g1 + mh + g2;
    const int bh = juce::jmin (b - g2, 36);
    confirmButton.setBounds (cx + cw - 180, row, 132, bh);
    // Shrinks like Cancel in text mode: a card 240 wide leaves 50, and from 314 on the full 124
    // fits.
    const int secondaryWidth = juce::jmin (cw - 190, 124);
    cancelButton.setBounds (confirmButton.getX() - 10 - secondaryWidth, row, secondaryWidth, bh);
}

bool PromptDialog::keyPressed (const juce::KeyPress& key)
{
    // Plain keys only. Shift+Return, for example, is left for others to handle.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return false;
}

void PromptDialog::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the title and message also arrive here, because those labels let the mouse
    // through; they lie within the card and do nothing.
    if (! cardBounds().contains (e.getPosition()))
        cancel();
}

std::unique_ptr<juce::ComponentTraverser> PromptDialog::createKeyboardFocusTraverser()
{
    return focusMark.makeTraverser();
}
