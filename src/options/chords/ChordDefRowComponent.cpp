/*
 * Lays out, paints and hit-tests one row of the list. show() keeps a copy of the definition and
 * sets up the child keyboard, while resized() stores the areas that paint() and mouseUp() both
 * read, so what is drawn and what can be clicked stay in step. Paint builds the two text lines
 * from the definition and passes each through fitLine. A click runs the matching callback and
 * changes nothing in the row directly.
 */
#include "options/chords/ChordDefRowComponent.h"

#include "look/LookContext.h"
#include "look/ToggleSwitch.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"

namespace
{
constexpr float kOffAlpha = 0.42f; // a switched-off definition's keyboard and texts
constexpr int kKeyboardOctaves = 3;
constexpr int kSwitchW = 38, kSwitchH = 21, kKeysW = 196, kKeysH = 30, kGap = 12;
constexpr int kDeleteW = 56, kEditW = 40, kPillW = 78, kPillH = 20;
constexpr int kMinTextW = 120, kMinKeysW = 126; // a row's texts, and the narrowest keyboard still read (6 px a white key)
constexpr juce::uint32 kSessionText = 0xFFEAB308, kSessionOutline = 0x61EAB308, kSessionFill = 0x1AEAB308;
const juce::String kRowEllipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
const juce::String kRowDegreeSeparator (juce::CharPointer_UTF8 (" \xc2\xb7 ")); // as the degree summary joins them

/** Takes a column of width w from the left (or right) of what is left, as far as it reaches. */
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int w) { return r.removeFromLeft (juce::jmin (w, r.getWidth())); }
juce::Rectangle<int> takeRight (juce::Rectangle<int>& r, int w) { return r.removeFromRight (juce::jmin (w, r.getWidth())); }
} // namespace

ChordDefRowComponent::ChordDefRowComponent()
{
    keys.octaves = kKeyboardOctaves;
    // Lets clicks on the keyboard fall through to the row, which handles them all in mouseUp.
    keys.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (keys);
}

void ChordDefRowComponent::show (const ChordDefinition& d)
{
    // Painting uses this copy, so the row does not depend on the list's vector staying in place.
    // After an edit, show() has to be called again.
    definition = d;
    keys.setVoicing (keysFor (d));
    // Fades the child keyboard only; paint() applies the same factor to the texts it draws itself.
    keys.setAlpha (d.on ? 1.0f : kOffAlpha);
    repaint();
}

std::vector<int> ChordDefRowComponent::keysFor (const ChordDefinition& d)
{
    if (! d.voicing.empty())
        return d.voicing;
    std::vector<int> bits;
    // Bit i becomes key i in rising order, so a mask of 145 (bits 0, 4 and 7) lights keys 0, 4 and
    // 7. An empty mask lights none.
    for (int i = 0; i < 12; ++i)
        if ((d.mask >> i) & 1)
            bits.push_back (i);
    return bits;
}

juce::String ChordDefRowComponent::symbolText (const ChordDefinition& d)
{
    auto text = ChordDetector::buildSuffix (d.quality, d.intervals, ChordDetector::SuffixStyle::Full, &d.spelling);
    const int r = IntervalSet::reduce (d.root);
    if (d.slash && r != 0)
    {
        // The mask counts from the bass and this counts from the root, so the distance is turned
        // round: a root 8 above the bass puts the bass 4 above the root within the octave. r = 0
        // is ruled out above, as the bass is then the root.
        const int bass = 12 - r; // the lowest note seen from the root
        auto withBass = d.intervals;
        // The bass goes into a copy, so its degree is named with it among the intervals while the
        // definition stays as it was.
        withBass.insert (bass);
        text << "/" << ChordDetector::intervalDegreeName (bass, d.quality, withBass, &d.spelling);
    }
    return text;
}

// Tries the gentlest change first: a smaller font, then fewer pieces, then fewer characters. The
// returned font must be used with the returned text, since the fit was measured with that pair.
ChordDefRowComponent::FittedLine ChordDefRowComponent::fitLine (const juce::String& text, juce::Font font, float width, float smallestHeight, const juce::String& separator, const juce::String& ellipsis)
{
    constexpr float kStep = 0.5f; // points the font gives up at a time
    // Captures the font by reference, so the measurement follows each step the loop below takes.
    const auto fits = [&font, width] (const juce::String& s)
    { return font.getStringWidthFloat (s) <= width; };

    // Tests the next size before taking it, so the height does not pass below smallestHeight. From
    // 14 down to 11 that is at most six steps.
    while (! fits (text) && font.getHeight() - kStep >= smallestHeight)
        font = font.withHeight (font.getHeight() - kStep);
    if (fits (text))
        return { text, font };

    // Whole pieces from the front, as many as fit before the ellipsis.
    juce::StringArray pieces;
    for (auto rest = text;;)
    {
        // An empty separator makes the whole text one piece. Searching for it would match at 0
        // without shortening rest, and the loop would not end.
        const int at = separator.isEmpty() ? -1 : rest.indexOf (separator);
        if (at < 0)
        {
            pieces.add (rest);
            break;
        }
        pieces.add (rest.substring (0, at));
        rest = rest.substring (at + separator.length());
    }
    juce::String kept;
    // Starts one short of the full count, as the whole text has already failed to fit. For "a/b/c"
    // it tries "a/b" and then "a", each with the ellipsis, and stops at the first that fits. A
    // single piece skips the loop.
    for (int n = pieces.size() - 1; n >= 1 && kept.isEmpty(); --n)
    {
        juce::StringArray front;
        for (int i = 0; i < n; ++i)
            front.add (pieces[i]);
        const auto candidate = front.joinIntoString (separator) + ellipsis;
        if (fits (candidate))
            kept = candidate;
    }
    if (kept.isNotEmpty())
        return { kept, font };

    // Not one piece fits: the characters that do.
    const auto trimmedEllipsis = ellipsis.trimStart();
    // Only the first piece is cut. The ellipsis loses its leading space here because it now
    // follows part of a piece.
    auto chars = pieces.isEmpty() ? text : pieces[0];
    // When no character fits, the ellipsis alone is returned, even if it is wider than the line.
    while (chars.isNotEmpty() && ! fits (chars + trimmedEllipsis))
        chars = chars.dropLastCharacters (1);
    return { chars.trimEnd() + trimmedEllipsis, font };
}

// The order of the takes sets the priority in a narrow row. The fixed columns, gaps and margins
// use 268 px of the width, and the keyboard and texts share the rest.
ChordDefRowComponent::Areas ChordDefRowComponent::areasFor (juce::Rectangle<int> row)
{
    auto inner = row.reduced (10, 5);
    Areas a;
    a.toggle = takeLeft (inner, kSwitchW).withSizeKeepingCentre (kSwitchW, kSwitchH);
    takeLeft (inner, kGap);
    a.remove = takeRight (inner, kDeleteW);
    takeRight (inner, 4);
    a.edit = takeRight (inner, kEditW);
    takeRight (inner, 10);
    const auto scopeColumn = takeRight (inner, kPillW);
    a.scope = scopeColumn.withSizeKeepingCentre (scopeColumn.getWidth(), kPillH);
    takeRight (inner, 10);

    // The texts are what a row is read by: the keyboard narrows to leave them room, and goes
    // where it would be too small to read.
    const int keysW = juce::jmin (kKeysW, inner.getWidth() - kGap - kMinTextW);
    // A row 600 wide leaves 332: the keyboard gets its full 196 and the texts 124. A row 500 wide
    // leaves 232, so keysW is only 100, the keyboard is dropped and the texts take all 232.
    if (keysW >= kMinKeysW)
    {
        a.keyboard = takeLeft (inner, keysW).withSizeKeepingCentre (keysW, kKeysH);
        takeLeft (inner, kGap);
    }
    a.text = inner;
    return a;
}

void ChordDefRowComponent::resized()
{
    laidOut = areasFor (getLocalBounds());
    keys.setBounds (laidOut.keyboard);
    keys.setVisible (! laidOut.keyboard.isEmpty());
}

void ChordDefRowComponent::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A copy is called: deleting a row may refresh the list and delete this component with it.
    auto call = [] (std::function<void()> f)
    {
        if (f)
            f();
    };
    // The switch answers 4 px beyond its drawn edge, which stays inside the 12 px gap beside it.
    if (laidOut.toggle.expanded (4).contains (p))
        call (onSwitchToggled);
    else if (laidOut.scope.contains (p))
        call (onScopeToggled);
    else if (laidOut.edit.contains (p))
        call (onEditClicked);
    else if (laidOut.remove.contains (p))
        call (onDeleteClicked);
}

void ChordDefRowComponent::paint (juce::Graphics& g)
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    const float fade = definition.on ? 1.0f : kOffAlpha;

    ToggleSwitch::paintSwitch (g, laidOut.toggle.toFloat(), definition.on, theme);

    // A working copy: removeFromTop below takes the symbol's 19 px off it, and the degrees get
    // what remains.
    auto text = laidOut.text;
    g.setColour (juce::Colour (theme.textPrimary).withMultipliedAlpha (fade));
    const auto width = (float) text.getWidth();
    const auto symbol = fitLine (symbolText (definition), look.uiMonoFont (14.0f, 500), width, 11.0f, "/", kRowEllipsis);
    g.setFont (symbol.font);
    g.drawText (symbol.text, text.removeFromTop (juce::jmin (text.getHeight(), 19)), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (theme.textTertiary).withMultipliedAlpha (fade));
    // The ellipsis carries the separator in front, so dropped degrees read as one more item in the
    // list.
    const auto degrees = fitLine (ChordDictionary::degreeSummary (definition), look.uiMonoFont (10.5f, 400), width, 9.0f, kRowDegreeSeparator, kRowDegreeSeparator + kRowEllipsis);
    g.setFont (degrees.font);
    g.drawText (degrees.text, text, juce::Justification::centredLeft, false);

    const auto pill = laidOut.scope.toFloat();
    const float pillCorner = pill.getHeight() / 2.0f;
    if (definition.session)
    {
        g.setColour (juce::Colour (kSessionFill));
        g.fillRoundedRectangle (pill, pillCorner);
        g.setColour (juce::Colour (kSessionOutline));
    }
    else
    {
        g.setColour (juce::Colour (theme.border));
    }
    // Pulled in by half the stroke's width so the 1 px outline is not clipped at the pill's edge.
    // The pill, "Edit" and "Delete" are not faded, as they still work on a switched-off
    // definition.
    g.drawRoundedRectangle (pill.reduced (0.5f), pillCorner, 1.0f);
    g.setColour (definition.session ? juce::Colour (kSessionText) : juce::Colour (theme.textDim));
    g.setFont (look.uiFont (10.0f, 400));
    g.drawText (definition.session ? "This session" : "Always", laidOut.scope, juce::Justification::centred, false);

    g.setFont (look.uiFont (11.5f, 400));
    g.setColour (juce::Colour (theme.textSecondary));
    g.drawText ("Edit", laidOut.edit, juce::Justification::centred, false);
    g.setColour (juce::Colour (theme.danger));
    g.drawText ("Delete", laidOut.remove, juce::Justification::centred, false);
}
