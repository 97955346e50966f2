/*
 * Runs a modal card around one embedded chord editor. show loads the editor, makes the dialog
 * visible and takes the focus; save and cancel hide it and then call the owner. resized asks the
 * editor for its height at the card's width, keeps the result in cardHeight and places the editor
 * by cardBounds and headerBand, which paint and mouseDown read as well. A change in the editor's
 * content therefore has to lead back to resized.
 */
#include "widgets/harmony/ZirovUzielDialog.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

namespace
{
constexpr int kMinSide = 384, kMaxSide = 684, kSideAllowance = 64;
constexpr int kHeaderBand = 38, kEditorInset = 4;
constexpr int kTallEnough = 269, kShortCardHeight = 220, kVerticalAllowance = 48;
constexpr float kCardRadius = 10.0f;
} // namespace

ZirovUzielDialog::ZirovUzielDialog()
{
    // Squares off the chips, the add box and the panel inside the editor; the card keeps its own
    // rounding.
    if (editor.roundedCorners)
    {
        editor.roundedCorners = false;
        editor.repaint();
    }
    editor.onCancel = [this]
    { cancel(); };
    editor.onSave = [this]
    { save(); };
    editor.onRecapture = [this]
    {
        if (onRecapture)
            onRecapture();
    };
    // The editor's height follows its chips and open panel, so the card is measured and centred
    // again. The editor's own resized doesn't raise this callback, so the two can't chase each
    // other.
    editor.onLayoutChanged = [this]
    {
        resized();
        repaint();
    };

    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (editor);
    setVisible (false);
}

ZirovUzielDialog::~ZirovUzielDialog() = default;

void ZirovUzielDialog::show (const std::vector<int>& capturedNotes, const std::optional<ChordDefinition>& stored, int nameStyle, int keyIndex)
{
    editingExisting = stored.has_value();
    // Naming goes in first, so setCapture builds the new chips with the right note names.
    editor.setNaming (nameStyle, keyIndex);
    editor.setCapture (capturedNotes, stored);

    setVisible (true);
    toFront (false);
    resized();
    if (isShowing()) // an owner not on screen yet (or a headless host) has no focus to give
        grabKeyboardFocus();

    // The rest of the event that opened the dialog may move the focus away again.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ZirovUzielDialog> (this)]
                                     {
                                         // The weak reference covers a dialog deleted before this
                                         // message runs, isShowing one dismissed in the meantime.
                                         if (weak != nullptr && weak->isShowing())
                                             weak->grabKeyboardFocus(); });
}

void ZirovUzielDialog::save()
{
    // Copies everything before the call: the callback may show the dialog again, which overwrites
    // the editor's definition, or replace onSave itself.
    const auto definition = editor.definition;
    const bool sessionOnly = editor.sessionOnly;
    const auto callback = onSave;
    setVisible (false);
    if (callback)
        callback (definition, sessionOnly);
}

void ZirovUzielDialog::cancel()
{
    const auto callback = onCancel;
    setVisible (false);
    if (callback)
        callback();
}

juce::Rectangle<int> ZirovUzielDialog::cardBounds() const
{
    const int W = getWidth(), H = getHeight();
    // A 1000 by 600 window with cardHeight 420 gives a 620 by 420 card at (190, 90). Below a
    // height of 269 the room is held at 220, so a window lower than that is overrun evenly at top
    // and bottom.
    const int cw = juce::jlimit (kMinSide, kMaxSide, W) - kSideAllowance;
    const int ch = juce::jmin (H >= kTallEnough ? H - kVerticalAllowance : kShortCardHeight, cardHeight);
    return { (W - cw) / 2, (H - ch) / 2, cw, ch };
}

juce::Rectangle<int> ZirovUzielDialog::headerBand() const
{
    const auto card = cardBounds();
    return card.withHeight (juce::jmin (card.getHeight(), kHeaderBand));
}

void ZirovUzielDialog::resized()
{
    // Repeats the width from cardBounds, which can't be called yet because it needs the cardHeight
    // measured here. The false argument measures without moving anything in the editor.
    const int cw = juce::jlimit (kMinSide, kMaxSide, getWidth()) - kSideAllowance;
    cardHeight = editor.layoutInto (cw - 2 * kEditorInset, false) + kHeaderBand;
    const auto card = cardBounds();
    const int hb = headerBand().getHeight();
    editor.setBounds (card.getX() + kEditorInset, card.getY() + hb, card.getWidth() - 2 * kEditorInset, juce::jmax (card.getHeight() - hb, 0));
}

void ZirovUzielDialog::mouseDown (const juce::MouseEvent& e)
{
    if (! cardBounds().contains (e.getPosition()))
        cancel();
}

bool ZirovUzielDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // With a modifier held the key is reported as unused, so JUCE can offer it to the parent.
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        save();
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return false;
}

void ZirovUzielDialog::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    g.fillAll (juce::Colour ((juce::uint32) 0xC8000000));

    const auto card = cardBounds();
    const auto band = headerBand();
    g.setColour (juce::Colour (theme.bgSurface));
    g.fillRoundedRectangle (card.toFloat(), kCardRadius);
    g.setColour (juce::Colour (theme.accent).withAlpha ((juce::uint8) 0x73));
    // Half a pixel inward keeps the one-pixel stroke inside the card.
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), kCardRadius, 1.0f);

    g.setColour (juce::Colour (theme.accent));
    g.fillRect (card.getX() + 14, card.getY() + (band.getHeight() - 7) / 2, 7, 7);

    // The text starts 31 pixels in, clear of the square; the width gives up 45, which leaves 14 on
    // the right.
    const juce::Rectangle<int> titleArea (card.getX() + 31, card.getY(), card.getWidth() - 45, band.getHeight());
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (LookContext::of (*this).uiMonoFont (11.5f, 600).withExtraKerningFactor (0.05f));
    g.drawText (editingExisting ? "EDITING YOURS" : "NEW LABEL", titleArea, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (theme.textFaint));
    g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 400));
    g.drawText ("ESC", titleArea, juce::Justification::centredRight, false);

    // The hairline stops where the rounded corner begins, so it stays inside the card.
    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (card.getX() + 17, band.getBottom(), juce::jmax (card.getWidth() - 17 - (int) kCardRadius, 0), 1);
}
