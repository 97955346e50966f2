/*
 * Lists the possible names of the sounding chord in a pop-up panel and reports what the user
 * picks. The rows are built beforehand from the user's definitions and the detector's readings,
 * and the panel keeps them unchanged. One layout calculation serves both painting and hit testing,
 * so what is drawn and what reacts stay aligned. Clicks and digit keys become an index, where rows
 * count from 0 and the buttons are negative; that index becomes an action, the surrounding
 * call-out box is dismissed, and the pick is delivered later from the message loop.
 */
#include "AlternatesPopover.h"

#include "ChordNaming.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"

#include <cmath>

namespace
{
constexpr int kMinWidth = 210;
constexpr int kWidthExtra = 52; // number column, gaps and badge margin around name and badge
constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 27;
constexpr int kStripHeight = 32;
constexpr int kChordChrome = 60;  // header, strip and border around the rows
constexpr int kEmptyHeight = 102; // header, message and link without a chord
constexpr int kMessageHeight = 42;
constexpr int kNumberColumn = 24;
constexpr int kNameRightSpace = 88; // kept free for the badge right of the name
constexpr int kBadgeRightInset = 9;
constexpr int kTextInset = 11;
constexpr int kMaxReadings = 3;

// The text holds a character outside ASCII, so its bytes must be passed as UTF-8 explicitly; a
// plain literal given to juce::String is taken as ASCII. The string is built once, at first use.
const juce::String& editGlyphText()
{
    static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x9c\x8e EDIT LABEL"));
    return text;
}

const juce::String& linkText()
{
    static const juce::String text (juce::CharPointer_UTF8 ("GO TO CHORD DEFINITIONS \xe2\x86\x92"));
    return text;
}

juce::Font nameFont (const LookContext& look) { return look.uiMonoFont (13.5f, 400); }
juce::Font badgeFont (const LookContext& look) { return look.uiMonoFont (9.5f, 400); }

// Rounded up, so that a fraction of a pixel does not leave the text too little room.
int ceilWidth (const juce::Font& font, const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); }
} // namespace

struct AlternatesPopover::Geometry
{
    juce::Rectangle<int> inner, header, rest;
    std::vector<juce::Rectangle<int>> rowAreas;
    juce::Rectangle<int> strip, addArea, editArea; // with a chord
    juce::Rectangle<int> message, link;            // without
};

// Puts the user's matching definitions first, in their given order, and then the detector's
// readings whose names are not listed yet. Without a chord, or with fewer than two notes, the
// contents stay empty and the panel shows its message instead; the same check keeps the search for
// the lowest note off an empty list.
AlternatesPopover::Contents AlternatesPopover::buildContents (const ChordResult& chord, const std::vector<int>& notes, const juce::String& shownName, int style, int keyIndex, const std::vector<ChordDefinition>& definitions)
{
    Contents contents;
    if (! chord.isChord() || notes.size() < 2)
        return contents;

    const auto lowest = *std::min_element (notes.begin(), notes.end());
    // The bass is the lowest note's pitch class: note 52 gives 4.
    const auto bassPc = lowest % 12;
    const auto mask = ChordDictionary::maskFor (notes);

    // Looks at the rows through a reference, so it also sees those added while the readings are
    // being listed.
    const auto alreadyListed = [&contents] (const juce::String& name)
    {
        return std::any_of (contents.rows.begin(), contents.rows.end(), [&name] (const Row& r)
                            { return r.name == name; });
    };

    if (mask != 0)
    {
        for (const auto& d : definitions)
        {
            if (d.mask != mask)
                continue;

            // A definition that is switched off is listed as well, dimmed, and can be picked; it
            // neither counts as the user's own nor becomes the current row, even if its name is
            // the one shown.
            Row row;
            row.name = ChordDictionary::labelFor (d, bassPc, style, keyIndex);
            row.badge = d.on ? "YOURS" : "OFF";
            row.ownBadge = d.on;
            row.definition = d;
            row.action = Action::adoptReading;
            row.off = ! d.on;
            row.current = d.on && row.name == shownName;
            contents.hasOwn = contents.hasOwn || d.on;
            contents.rows.push_back (std::move (row));
        }
    }

    const auto readings = ChordDetector::detectRanked (notes, kMaxReadings);
    // The index is the detector's rank, not the row's place. If the first reading is skipped
    // because a definition already bears its name, the second one is listed without the "DETECTED"
    // badge and still adopts when picked.
    for (size_t i = 0; i < readings.size(); ++i)
    {
        const auto& reading = readings[i];
        const auto name = reading.isChord() ? ChordNaming::symbolFor (reading, style, keyIndex) : reading.name();
        if (alreadyListed (name))
            continue;

        Row row;
        row.name = name;
        row.badge = i == 0 ? "DETECTED" : "";
        row.definition = ChordDictionary::fromReading (reading, notes);
        // The top reading sends the switch-off action, the others are adopted like a definition.
        // If its name is already the one shown, the row is current and a click on it sends
        // nothing.
        row.action = i == 0 ? Action::switchOff : Action::adoptReading;
        row.current = name == shownName;
        contents.rows.push_back (std::move (row));
    }

    contents.hasChord = true;
    return contents;
}

namespace
{
/** A clear margin around the panel with the panel's shadow in it. */
class PopoverShadow final : public juce::Component
{
public:
    explicit PopoverShadow (std::unique_ptr<juce::Component> panelToHold)
        : panel (std::move (panelToHold))
    {
        setOpaque (false);
        addAndMakeVisible (*panel);
        // The panel may have its size before it is added, and adding it reports no change of
        // bounds, so the first fit is made by hand.
        childBoundsChanged (panel.get());
    }

    void paint (juce::Graphics& g) override
    {
        juce::DropShadow (juce::Colours::black.withAlpha (0.4f), AlternatesPopover::kShadowMargin, { 0, 3 }).drawForRectangle (g, panel->getBounds());
    }

    // Wraps the frame around the panel: with a margin of m, the frame is 2m wider and 2m higher.
    // Moving the panel calls this again, but the second call finds it in place and goes no deeper.
    void childBoundsChanged (juce::Component*) override
    {
        constexpr int m = AlternatesPopover::kShadowMargin;
        panel->setTopLeftPosition (m, m);
        setSize (panel->getWidth() + 2 * m, panel->getHeight() + 2 * m);
    }

private:
    std::unique_ptr<juce::Component> panel;
};
} // namespace

juce::Colour AlternatesPopover::accentInk (const Theme& theme, float brighter)
{
    // On the light theme's white panel a white (or pale) accent would write nothing.
    return ReadableText::markOn (juce::Colour (theme.accent).brighter (brighter), juce::Colour (theme.panelFloat));
}

// The clear margin needs a desktop that shows through it. If the test is not set or says no, the
// popover is returned bare; either way the caller owns the result.
std::unique_ptr<juce::Component> AlternatesPopover::framed (std::unique_ptr<AlternatesPopover> popover)
{
    if (seeThroughDesktop != nullptr && seeThroughDesktop())
        return std::make_unique<PopoverShadow> (std::move (popover));
    return popover;
}

AlternatesPopover::AlternatesPopover (Contents contents)
    : rows (std::move (contents.rows))
    , hasOwn (contents.hasOwn)
    , hasChord (contents.hasChord)
{
    // Needed for the digit keys, which reach only a component that can take the focus.
    setWantsKeyboardFocus (true);
    // It fills its rectangle to the edge: without a compositor it is the whole window, whose
    // clear pixels would show black, a box around the panel in the light theme.
    setOpaque (true);
}

// Runs whichever way the popover goes, after a pick as well as after a plain dismissal.
AlternatesPopover::~AlternatesPopover()
{
    if (onDismiss)
        onDismiss();
}

// Three rows give a height of 60 + 3 × 30 = 150. A name of 100 pixels with a badge of 60 needs 212
// in width; shorter ones stay at the minimum of 210.
juce::Rectangle<int> AlternatesPopover::preferredBounds() const
{
    int width = kMinWidth;
    for (const auto& row : rows)
        width = juce::jmax (width, ceilWidth (nameFont (LookContext::of (*this)), row.name) + ceilWidth (badgeFont (LookContext::of (*this)), row.badge) + kWidthExtra);

    const auto height = hasChord ? kChordChrome + kRowHeight * (int) rows.size() : kEmptyHeight;
    return { width, height };
}

// Cuts the areas from top to bottom inside a border of one pixel. Each cut is limited to what is
// left, so a panel that is too small ends in empty areas and not in ones outside it. At the
// preferred height for two rows, 120, the inside is 118: 27 for the header, 60 for the rows and
// the remaining 31 for the strip.
AlternatesPopover::Geometry AlternatesPopover::geometry() const
{
    Geometry g;
    g.inner = { 1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2) };
    g.rest = g.inner;
    g.header = g.rest.removeFromTop (juce::jmin (kHeaderHeight, g.rest.getHeight()));

    auto remaining = g.rest;
    if (hasChord)
    {
        // One area a row, even an empty one, because painting reads the areas by row index.
        for (size_t i = 0; i < rows.size(); ++i)
            g.rowAreas.push_back (remaining.removeFromTop (juce::jmin (kRowHeight, remaining.getHeight())));

        g.strip = remaining.removeFromTop (juce::jmin (kStripHeight, remaining.getHeight()));
        auto strip = g.strip;
        g.addArea = strip.removeFromLeft (juce::jmin (strip.getWidth(), strip.getWidth() / 2));
        g.editArea = strip;
    }
    else
    {
        g.message = remaining.removeFromTop (juce::jmin (kMessageHeight, remaining.getHeight()));
        g.link = remaining;
    }
    return g;
}

int AlternatesPopover::hitAt (juce::Point<int> point) const
{
    const auto g = geometry();

    if (! hasChord)
        return g.link.contains (point) ? definitionsLink : nothing;

    for (size_t i = 0; i < g.rowAreas.size(); ++i)
        if (g.rowAreas[i].contains (point))
            return (int) i;

    if (g.strip.contains (point))
    {
        // The same halving as in the layout: a strip 209 wide gives the left button 104 pixels and
        // the right one 105. The edit button answers only if there is a label to edit, so without
        // one it gets neither a hover nor the hand cursor.
        if (point.x < g.strip.getX() + g.strip.getWidth() / 2)
            return addLabelButton;
        return hasOwn ? editLabelButton : nothing;
    }
    return nothing;
}

// Takes an index from the mouse or the keyboard. Negative ones are the buttons, the rest are rows,
// checked against their number before use.
void AlternatesPopover::fire (int index)
{
    if (index == nothing)
        return;

    if (index < 0)
    {
        if (index == addLabelButton)
            send (Action::newLabel, {});
        else if (index == editLabelButton)
        {
            if (hasOwn)
                send (Action::editLabel, {});
        }
        else
            send (Action::openDefinitions, {});
        return;
    }

    if (index >= (int) rows.size())
        return;

    const auto& row = rows[(size_t) index];
    // This name is already shown, so there is nothing to change: the box closes and no action is
    // sent.
    if (row.current)
    {
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        return;
    }
    send (row.action, row.definition);
}

// The definition may refer to one of this popover's own rows. The posted call therefore carries
// copies of it and of the callback, and uses nothing of the popover when it runs.
void AlternatesPopover::send (Action action, const ChordDefinition& definition)
{
    // Copied first: dismissing the box leads to this popover's deletion.
    auto pick = onPick;

    // Searches upwards through all parents, so the box is found with or without the shadow frame
    // in between.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();

    // Without a message loop nothing could deliver the call, so the pick is dropped.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    juce::MessageManager::callAsync ([pick = std::move (pick), action, definition]
                                     {
                                         if (pick)
                                             pick (action, definition); });
}

void AlternatesPopover::setHoverIndex (int index)
{
    // Mouse moves come in a stream; only a change of target costs a repaint.
    if (index == hoverIndex)
        return;

    hoverIndex = index;
    setMouseCursor (index != nothing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void AlternatesPopover::mouseMove (const juce::MouseEvent& e) { setHoverIndex (hitAt (e.getPosition())); }

void AlternatesPopover::mouseExit (const juce::MouseEvent&) { setHoverIndex (nothing); }

// The release position decides, wherever the press was.
void AlternatesPopover::mouseUp (const juce::MouseEvent& e) { fire (hitAt (e.getPosition())); }

bool AlternatesPopover::keyPressed (const juce::KeyPress& key)
{
    if (! hasChord)
        return false;

    const auto c = key.getTextCharacter();
    // Key '3' stands for index 2 and needs at least three rows. The test against '1' comes first,
    // as a smaller character would wrap round in the unsigned comparison. Keys that match no row
    // are passed on.
    if (c >= '1' && (size_t) (c - '1') < rows.size())
    {
        fire ((int) (c - '1'));
        return true;
    }
    return false;
}

// The hover fill covers the whole area, the text keeps its inset. A disabled action is drawn at 30
// % and takes no hover fill.
void AlternatesPopover::paintAction (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool enabled, bool isHovered) const
{
    const auto& theme = LookContext::of (*this).theme();
    if (enabled && isHovered)
    {
        g.setColour (juce::Colour (theme.bgHover));
        g.fillRect (area);
    }

    g.setColour (accentInk (theme, 0.4f).withAlpha (enabled ? 1.0f : 0.3f));
    g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 400).withExtraKerningFactor (0.1f));
    g.drawText (text, area.reduced (kTextInset, 0), juce::Justification::centredLeft, false);
}

void AlternatesPopover::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const auto accent = accentInk (theme, 0.0f);
    const auto hairline = juce::Colour (theme.chromeHairline);
    const auto geo = geometry();

    // Moved in by half a pixel, so that the one-pixel outline falls on whole pixels at the edge.
    const auto panel = getLocalBounds().toFloat().reduced (0.5f);
    // An opaque component has to cover all its pixels, so the ground is a full rectangle and the
    // rounded outline lies on top of it.
    g.fillAll (juce::Colour (theme.panelFloat));
    g.setColour (accent.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (panel, 3.0f, 1.0f);

    g.setColour (accentInk (theme, 0.4f));
    g.setFont (LookContext::of (*this).uiMonoFont (9.5f, 500).withExtraKerningFactor (0.14f));
    g.drawText (hasChord ? "ALTERNATE READINGS" : "NOTHING SOUNDING", geo.header.reduced (kTextInset, 0), juce::Justification::centredLeft, false);
    g.setColour (hairline);
    g.fillRect (geo.inner.getX(), geo.header.getBottom(), geo.inner.getWidth(), 1);

    if (! hasChord)
    {
        g.setColour (juce::Colour (theme.textDim));
        g.setFont (LookContext::of (*this).uiFont (11.5f, 400));
        g.drawFittedText ("Play a chord to see alternate readings.", geo.message.reduced (kTextInset, 6), juce::Justification::topLeft, 3, 1.0f);
        paintAction (g, geo.link, linkText(), true, hoverIndex == definitionsLink);
        return;
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto area = geo.rowAreas[i];

        // The current row gets no hover fill, since a click there only closes the panel; it has
        // the accent bar at its left edge instead.
        if (hoverIndex == (int) i && ! row.current)
        {
            g.setColour (juce::Colour (theme.bgHover));
            g.fillRect (area);
        }
        if (row.current)
        {
            g.setColour (accent);
            g.fillRect (area.withWidth (2));
        }

        auto rest = area;
        const auto number = rest.removeFromLeft (juce::jmin (kNumberColumn, area.getWidth()));
        g.setColour (juce::Colour (theme.textFaint));
        g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 400));
        g.drawText (juce::String ((int) i + 1), number, juce::Justification::centred, false);

        // An alpha of 0x8C is 140 of 255, about 55 %, for definitions that are switched off.
        const auto nameColour = row.current ? accentInk (theme, 0.35f) : juce::Colour (theme.textPrimary).withAlpha ((juce::uint8) (row.off ? 0x8C : 0xFF));
        g.setColour (nameColour);
        g.setFont (nameFont (LookContext::of (*this)));
        // In a panel 210 wide the row has 208 pixels; less 24 for the number and 88 for the badge,
        // the name gets 96.
        g.drawText (row.name, rest.withWidth (juce::jmax (0, area.getWidth() - number.getWidth() - kNameRightSpace)), juce::Justification::centredLeft, false);

        g.setColour (juce::Colour (row.ownBadge ? kOwnBadgeColour : theme.textFaint));
        g.setFont (badgeFont (LookContext::of (*this)).withExtraKerningFactor (0.1f));
        g.drawText (row.badge, rest.withRight (area.getRight() - kBadgeRightInset), juce::Justification::centredRight, false);

        g.setColour (hairline);
        g.fillRect (number.getRight(), area.getBottom(), getWidth() - number.getRight(), 1);
    }

    g.setColour (hairline);
    g.fillRect (geo.strip.getX(), geo.strip.getY(), geo.strip.getWidth(), 1);
    paintAction (g, geo.addArea, "+ ADD LABEL", true, hoverIndex == addLabelButton);
    g.setColour (hairline);
    // The divider stops 6 pixels short of the strip at both ends: in a strip 31 high it is 19
    // long.
    g.fillRect (geo.addArea.getRight(), geo.strip.getY() + 6, 1, juce::jmax (0, geo.strip.getHeight() - 12));
    paintAction (g, geo.editArea, editGlyphText(), hasOwn, hoverIndex == editLabelButton);
}
