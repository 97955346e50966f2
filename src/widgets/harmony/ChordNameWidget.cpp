/*
 * Shows the current chord as text that can be clicked to rename it. A music state stores the
 * reading and notes, refreshText turns them into strings and repaints if one differs, and paint
 * sizes those strings to the widget. Paint also leaves the clickable rectangle in glyphBox, which
 * hovering, clicking and the popover's position read, so they follow the last paint rather than
 * the newest state. The popover's callbacks reach the widget through weak references, since it may
 * be gone before they run.
 */
#include "ChordNameWidget.h"

#include "AlternatesPopover.h"
#include "ChordNaming.h"

#include "base/SettingText.h"
#include "canvas/SettingsStack.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "music/RomanNumeral.h"

#include <cmath>

namespace
{
constexpr int kSideMargin = 12; // maxWidth leaves this much of the width free
constexpr int kHitGrowX = 6;    // the clickable text's hit area reaches this far sideways
constexpr int kHitGrowY = 4;    // and this far up and down
constexpr juce::uint8 kUnderlineAlpha = 0xBF;
constexpr float kMeasureSlack = 1.0f / 1024.0f; // float noise, so that a 60 px font is 60 px tall

// The slack comes off before rounding up: a measured 60.0003 stays 60, while 60.2 still becomes
// 61.
int ceilMeasured (float v) { return (int) std::ceil (v - kMeasureSlack); }

/** a when v is below a, else the smaller of v and b. */
float clampSize (float v, float a, float b) { return v < a ? a : juce::jmin (v, b); }

juce::Colour colourOf (juce::uint32 argb) { return juce::Colour (argb); }
} // namespace

// A text's position is its mode number, which the settings choice passes to setMode and
// writeSettings saves, so the order has to follow the Mode enum.
juce::StringArray ChordNameWidget::modeChoices()
{
    return { "Chord symbol", "Roman numeral", "Both", "Symbol + alternates" };
}

WidgetType ChordNameWidget::widgetType()
{
    return { .id = "chordName",
             .title = "Chord Name",
             .caption = "Chord Name",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 2,
             .defaultW = 4,
             .defaultH = 2,
             .minW = 2,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<ChordNameWidget> (context.midiHub); } };
}

ChordNameWidget::ChordNameWidget (WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
{
}

ChordNameWidget::~ChordNameWidget() = default;

void ChordNameWidget::setMusicState (const MusicState& state)
{
    chord = state.chord;
    notes = state.notes;
    refreshText();
}

void ChordNameWidget::writeSettings (juce::XmlElement& element) const
{
    element.setAttribute (kModeAttribute, zirovUzielMode);
}

void ChordNameWidget::readSettings (const juce::XmlElement& element)
{
    // Saturating, so the clamp in setMode sees the sign the user wrote.
    setMode (SettingText::readInt (element, kModeAttribute, zirovUzielMode));
}

void ChordNameWidget::setMode (int mode)
{
    // Clamped before the comparison, so a 9 arriving in mode 3 becomes 3 and causes no repaint.
    mode = juce::jlimit (0, kNumModes - 1, mode);
    if (mode == zirovUzielMode)
        return;

    zirovUzielMode = mode;
    repaint();
}

std::unique_ptr<juce::Component> ChordNameWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // Undo or a layout switch may delete the widget while the inspector still shows this editor.
    stack->watchSubject (this);
    stack->addGroup ("Display");

    juce::Component::SafePointer<ChordNameWidget> self (this);
    stack->addChoice ("Label", modeChoices(), zirovUzielMode, [self, onChanged] (int index)
                      {
                          if (self == nullptr)
                              return;
                          self->setMode (index);
                          if (onChanged)
                              onChanged(); });
    return stack;
}

void ChordNameWidget::refreshText()
{
    // These start empty, so a reading that is no chord clears all the texts and paint falls back
    // to the placeholder.
    juce::String symbol, numeral;
    juce::StringArray others;

    if (chord.isChord())
    {
        const auto style = namingStyle();
        symbol = ChordNaming::symbolFor (chord, style, keyIndex);
        numeral = RomanNumeral::chordNumeral (chord, keyIndex);

        if (zirovUzielMode == alternatesMode)
        {
            // Asks for three ranked readings and skips the first, whose place the symbol takes,
            // which leaves two names when three come back. symbolFor gives empty text for a
            // reading that is no chord, so such a one is listed by its own name.
            const auto readings = ChordDetector::detectRanked (notes, 3);
            for (size_t i = 1; i < readings.size(); ++i)
                others.add (readings[i].isChord() ? ChordNaming::symbolFor (readings[i], style, keyIndex) : readings[i].name());
        }
    }

    // Comparing the finished strings rather than the notes also catches a changed key or naming
    // style, and lets a repeated chord pass without a repaint.
    if (symbol == symbolText && numeral == numeralText && others == alternates)
        return;

    symbolText = symbol;
    numeralText = numeral;
    alternates = others;
    repaint();
}

juce::Rectangle<int> ChordNameWidget::hitArea() const
{
    // Without this test an empty box would still grow to 12 by 8 pixels and make a blank spot
    // clickable.
    if (glyphBox.getWidth() < 1 || glyphBox.getHeight() < 1)
        return {};
    return glyphBox.expanded (kHitGrowX, kHitGrowY);
}

AlternatesPopover* ChordNameWidget::openPopover() const { return dynamic_cast<AlternatesPopover*> (popover.getComponent()); }

float ChordNameWidget::shrinkToWidth (const juce::Font& font, const juce::String& text, float size, float maxWidth)
{
    if (size <= 0.0f || maxWidth <= 0.0f || text.isEmpty())
        return size;

    // Text width grows about in proportion to font size, so one division is enough: size 60
    // measuring 200 px wide with 100 px allowed gives 30.
    const auto width = font.getStringWidthFloat (text);
    return width > 0.0f && width > maxWidth ? size * maxWidth / width : size;
}

juce::Rectangle<int> ChordNameWidget::glyphBoxIn (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    if (text.isEmpty())
        return {};

    // A 40.3 px wide text in a 100 px area becomes 41 wide and starts at 29. A text wider than the
    // area gets a negative offset and sticks out on both sides.
    const auto w = juce::jmax (1, ceilMeasured (font.getStringWidthFloat (text)));
    const auto h = juce::jmax (1, ceilMeasured (font.getHeight()));
    const auto x = (area.getWidth() - w) / 2;
    int y = (area.getHeight() - h) / 2;
    if (justification.testFlags (juce::Justification::bottom))
        y = area.getHeight() - h;
    else if (justification.testFlags (juce::Justification::top))
        y = 0;

    return { area.getX() + x, area.getY() + y, w, h };
}

juce::Font ChordNameWidget::fontFor (float size, int weight) const
{
    return LookContext::of (*this).widgetFont (fontFamily, size, weight);
}

void ChordNameWidget::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    glyphBox = {};

    const auto bounds = getLocalBounds();
    const auto w = bounds.getWidth();
    const auto h = (float) bounds.getHeight();
    // Half of kSideMargin falls on each side of centred text. The floor of 1 matters in a very
    // narrow widget, as shrinkToWidth leaves the size alone for a width of zero or less.
    const auto maxWidth = (float) juce::jmax (1, w - kSideMargin);
    const auto& shown = zirovUzielMode == numeralMode ? numeralText : symbolText;

    const auto drawFitted = [&] (const juce::String& text, float size, int weight, juce::uint32 colour, juce::Rectangle<int> area, juce::Justification just)
    {
        // The text is measured at the wanted size, then the font is built again at the size that
        // fits, and the returned box is measured with that second font. Width wins over the lower
        // size limits, so a long name can go below them.
        const auto font = fontFor (shrinkToWidth (fontFor (size, weight), text, size, maxWidth), weight);
        g.setFont (font);
        g.setColour (colourOf (colour));
        g.drawText (text, area, just, false);
        return glyphBoxIn (font, text, area, just);
    };

    juce::Rectangle<int> box;

    if (shown.isEmpty())
    {
        const juce::String placeholder ("--");
        const auto font = fontFor (clampSize (0.6f * h, 14.0f, 320.0f), 400);
        g.setFont (font);
        g.setColour (colourOf (theme.textTertiary));
        g.drawText (placeholder, bounds, juce::Justification::centred, false);
        // The placeholder gets a box as well, so a click can open the popover when no chord is
        // shown.
        box = glyphBoxIn (font, placeholder, bounds, juce::Justification::centred);
    }
    else if (zirovUzielMode == symbolMode || zirovUzielMode == numeralMode)
    {
        box = drawFitted (shown, clampSize (0.6f * h, 18.0f, 320.0f), 600, theme.textPrimary, bounds, juce::Justification::centred);
    }
    else
    {
        // At a height of 100, bothMode gives the symbol a 58 px band and size 45, with the numeral
        // at 28 below; alternatesMode gives it 52 px and size 40.
        const auto bandShare = zirovUzielMode == bothMode ? 0.58f : 0.52f;
        const auto bandHeight = juce::jmin (bounds.getHeight(), juce::roundToInt (bandShare * h));
        auto rest = bounds;
        const auto band = rest.removeFromTop (bandHeight);
        const auto symbolSize = zirovUzielMode == bothMode ? clampSize (0.45f * h, 16.0f, 320.0f) : clampSize (0.4f * h, 16.0f, 320.0f);

        box = drawFitted (symbolText, symbolSize, 600, theme.textPrimary, band, juce::Justification::centredBottom);

        if (zirovUzielMode == bothMode)
        {
            // The returned box is not kept, so the symbol alone is clickable.
            drawFitted (numeralText, clampSize (0.28f * h, 12.0f, 200.0f), 500, theme.textSecondary, rest, juce::Justification::centredTop);
        }
        else
        {
            const auto n = alternates.size();
            // With 48 px left and two alternates, a row is 24 px high and its text size 14.88.
            // With none, the divisor of 1 gives the whole rest to the one notice line.
            const auto rowHeight = juce::jmax (1, rest.getHeight() / juce::jmax (1, n));
            const auto rowSize = clampSize (0.62f * (float) rowHeight, 10.0f, 200.0f);
            const auto count = juce::jmax (1, n);

            for (int i = 0; i < count; ++i)
            {
                const auto row = rest.removeFromTop (juce::jmin (rest.getHeight(), rowHeight));
                const auto text = n == 0 ? juce::String ("(no other reading)") : alternates[i];
                drawFitted (text, rowSize, 500, i == 0 ? theme.textSecondary : theme.textTertiary, row, juce::Justification::centred);
            }
        }
    }

    glyphBox = box;

    if ((hovered || popoverOpen) && ! box.isEmpty())
    {
        // The extra half pixel centres the 1 px stroke on a pixel row, which keeps it crisp at a
        // scale of 1.
        const auto y = (float) box.getBottom() + 1.5f;
        juce::Path line;
        line.startNewSubPath ((float) box.getX(), y);
        line.lineTo ((float) box.getRight(), y);

        const float dashes[] { 3.0f, 3.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (colourOf (theme.accent).withAlpha (kUnderlineAlpha));
        g.fillPath (dashed);
    }
}

void ChordNameWidget::setHovered (bool shouldHover)
{
    if (shouldHover == hovered)
        return;

    hovered = shouldHover;
    setMouseCursor (hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ChordNameWidget::mouseMove (const juce::MouseEvent& e)
{
    setHovered (hitArea().contains (e.getPosition()));
}

void ChordNameWidget::mouseExit (const juce::MouseEvent&)
{
    setHovered (false);
}

void ChordNameWidget::mouseDown (const juce::MouseEvent& e)
{
    // On Linux isPopupMenu() means the right button only; a control-click is the canvas's too.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;
    // With no receiver set a pick would have nowhere to go, so the popover does not open.
    if (! hitArea().contains (e.getPosition()) || ! onZirovUzielRequest)
        return;

    openAlternates();
}

void ChordNameWidget::openAlternates()
{
    auto content = std::make_unique<AlternatesPopover> (AlternatesPopover::buildContents (chord, notes, symbolText, namingStyle(), keyIndex, *lookContext().chordDisplay().definitions));
    // Sized before it is handed on, because a CallOutBox fits itself round the size its content
    // already has.
    content->setBounds (content->preferredBounds());

    juce::WeakReference<ChordNameWidget> weak (this);
    content->onDismiss = [weak]
    {
        if (auto* widget = weak.get())
        {
            widget->popoverOpen = false;
            widget->repaint();
        }
    };
    // The notes are copied into the callback, so a pick applies to the chord the rows were built
    // for even if other keys are down by then.
    content->onPick = [weak, sounding = notes] (AlternatesPopover::Action action, const ChordDefinition& definition)
    {
        auto* widget = weak.get();
        if (widget == nullptr || ! widget->onZirovUzielRequest)
            return;

        VizWidget::ZirovUzielRequest request;
        request.action = action;
        request.notes = sounding;
        request.definition = definition;
        widget->onZirovUzielRequest (request);
    };

    // The canvas's context, not the widget's view of it: the box sits on the desktop, over no
    // backdrop, and may outlive the widget.
    content->setLookContext (getParentComponent() != nullptr ? LookContext::of (*getParentComponent()) : LookContext::defaults());
    // Taken before the unique_ptr is moved into `framed`, after which content is null.
    popover = content.get();
    popoverOpen = true;
    repaint();

    // No arrow: the box's window is what `framed` gives, a shadow margin only where it is seen
    // through. The box was placed for its default arrow, whose room stays a clear (black) frame
    // until it is placed again.
    auto& box = juce::CallOutBox::launchAsynchronously (AlternatesPopover::framed (std::move (content)), localAreaToGlobal (glyphBox), nullptr);
    box.setArrowSize (0.0f);
    box.childBoundsChanged (nullptr);
}
