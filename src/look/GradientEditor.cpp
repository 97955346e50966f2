/*
 * Edits gradient stops by mouse and keyboard on a working copy, which callers receive through
 * onChange and onSave. open() fills the copy, layoutInto() turns its stops into handle rectangles,
 * and the mouse methods hit-test those and edit the stops. Handles and stops correspond by index,
 * so edits that add, move or remove a stop end in changed(), which rebuilds the handles. The
 * selection is an index as well, and sortKeepingSelection() carries it across a reordering.
 * Recolouring arrives later, from a colour selector that its presenter owns.
 */
#include "look/GradientEditor.h"

#include "look/HarmoFonts.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "look/paint/AccentPaint.h"
#include "look/paint/GradientLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const GradientStop kFallbackStops[] = { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFFFF5B5B } };

/** Equal within float rounding: exact for non-finite values. */
bool samePosition (float a, float b)
{
    // Infinity minus itself is NaN, which would fail the test below. NaN matches nothing here, not
    // even itself.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    // The tolerance scales with the values, about 0.00000006 at 0.5; the first test covers
    // positions at or next to 0, where a scaled tolerance vanishes.
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}

// Darker scales a channel towards 0 and lighter shrinks its distance to 255, so neither can
// overflow: 200 becomes 125 or 215. Alpha is kept.
juce::uint32 scaleChannels (juce::uint32 argb, bool darker)
{
    const juce::Colour c (argb);
    auto f = [darker] (juce::uint8 v)
    {
        return (juce::uint8) (int) (darker ? (float) v * 0.625f : 255.0f - (255.0f - (float) v) * 0.7142857f);
    };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha()).getARGB();
}

// Maps an x coordinate to a stop position: with the strip at 12 and 256 wide, x = 140 gives 0.5.
// Points beyond the ends clamp, so a drag may leave the strip.
float clampedPosition (float x, juce::Rectangle<int> strip)
{
    if (strip.getWidth() <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (x - (float) strip.getX()) / (float) strip.getWidth());
}

// Wraps the stops in an AccentPaint so that the editor takes its colours from the same at() as
// accents do.
AccentPaint paintOf (const SavedGradient& g)
{
    AccentPaint p;
    p.stops = g.stops;
    return p;
}
} // namespace

GradientEditor::GradientEditor()
{
    saveButton.icon = IconTextButton::save;
    saveButton.style = IconTextButton::filled;
    cancelButton.icon = IconTextButton::none;
    cancelButton.style = IconTextButton::outline;
    removeButton.icon = IconTextButton::trash;
    removeButton.style = IconTextButton::accentOutline;

    nameField.setJustification (juce::Justification::centredLeft);
    // The presenter takes ownership of the selector. With no parent component the call-out sits on
    // the desktop, so the area must be in screen coordinates.
    showColourBox = [] (std::unique_ptr<juce::ColourSelector> box, juce::Rectangle<int> screenArea)
    { juce::CallOutBox::launchAsynchronously (std::move (box), screenArea, nullptr); };

    for (auto* c : std::initializer_list<juce::Component*> { &nameField, &saveButton, &cancelButton, &removeButton })
        addAndMakeVisible (c);

    saveButton.onClick = [this]
    { save(); };
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
    };
    removeButton.onClick = [this]
    { removeSelected(); };

    setWantsKeyboardFocus (true);
    applyLook();
}

GradientEditor::~GradientEditor()
{
    // Whoever shows an open selector owns it and may outlive us: stop it from calling back.
    if (selector != nullptr)
        selector->removeChangeListener (this);
}

void GradientEditor::open (const SavedGradient* g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (g != nullptr)
    {
        gradient.id = g->id;
        gradient.name = g->name;
        gradient.stops = g->stops;
    }
    else
    {
        // A new gradient starts from the current accent: a gradient accent lends its stops, and a
        // plain colour is spread into a darker and a lighter end.
        gradient = {};
        gradient.id = GradientLibrary::newId();
        gradient.name = "My gradient";
        const auto& accent = theme.accentPaint;
        if (accent.isGradient())
            gradient.stops = accent.stops;
        else
            gradient.stops = { { 0.0f, scaleChannels (accent.colour, true) },
                               { 1.0f, scaleChannels (accent.colour, false) } };
    }

    // Two stops are the least the editor works with, and removeSelected() keeps to the same limit.
    if (gradient.stops.size() < 2)
        gradient.stops.assign (std::begin (kFallbackStops), std::end (kFallbackStops));

    selected = 0;
    dragging = false;
    nameField.setText (gradient.name, juce::dontSendNotification);
    resized();
    repaint();
}

void GradientEditor::layoutInto (int width, bool apply)
{
    if (! apply)
        return;

    // Below kMinWidth the layout stops shrinking and runs past the right edge instead.
    const int W = juce::jmax (width, kMinWidth);
    const int C = W - 24;
    strip = { 12, 12, C, 54 };
    handleRow = { 12, 66, C, 22 };

    handles.clear();
    for (const auto& stop : gradient.stops)
    {
        // Positions from outside may be out of range; keep handles near the strip.
        const float pos = std::isfinite (stop.pos) ? juce::jlimit (-1.0f, 2.0f, stop.pos) : 0.0f;
        const int p = (int) std::nearbyint (pos * (float) C);
        // The 14-pixel handle is centred on its position: with C = 300, a stop at 0.5 gives p =
        // 150 and a left edge of 155, so its centre is at 162, the middle of the strip.
        handles.emplace_back (12 + p - 7, 68, 14, 18);
    }

    const int N = juce::jmin (C / 2, 220);
    nameField.setBounds (12, 100, N, 26);

    const int R = C - N;
    const int A = juce::jmin (R, 120);
    const int removeWidth = juce::jmin (R - A, 120);
    juce::Rectangle<int> removeSlot (W - 12 - A, 100, A, 26);
    removeButton.setBounds (removeSlot.withSizeKeepingCentre (removeWidth, 26));

    // Buttons are cut from the right: save, an 8-pixel gap, then cancel. Each cut is limited to
    // the width that remains.
    juce::Rectangle<int> row (12, 163, C, 28);
    const auto saveSlot = row.removeFromRight (juce::jmin (row.getWidth(), 96));
    saveButton.setBounds (saveSlot.withSizeKeepingCentre (96, 28));
    row.removeFromRight (juce::jmin (row.getWidth(), 8));
    const auto cancelSlot = row.removeFromRight (juce::jmin (row.getWidth(), 88));
    cancelButton.setBounds (cancelSlot.withSizeKeepingCentre (88, 28));
}

void GradientEditor::resized()
{
    layoutInto (getWidth(), true);
    // Follows the rule in removeSelected(), which refuses to go below two stops.
    removeButton.setEnabled (gradient.stops.size() >= 3);
}

void GradientEditor::applyLook()
{
    const auto& look = LookContext::of (*this);
    nameField.setFont (look.uiFont (13.0f, 400));
    // setFont() affects text entered from then on, so the text already in the field needs the font
    // applied separately.
    nameField.applyFontToAllText (nameField.getFont());
    HarmoLookAndFeel::applyFieldColours (nameField, look.theme());
}

void GradientEditor::lookAndFeelChanged()
{
    applyLook();
    resized();
}

void GradientEditor::parentHierarchyChanged()
{
    applyLook();
}

void GradientEditor::sortKeepingSelection()
{
    if (selected < 0 || selected >= (int) gradient.stops.size())
        return;
    // Sorting moves the stops, so the selected one is remembered by value and looked up
    // afterwards. With stops at 0, 0.5 and 1, dragging the first to 0.7 moves the selection from
    // index 0 to 1. If two stops share position and colour, the first is selected.
    const GradientStop remembered = gradient.stops[(size_t) selected];
    std::stable_sort (gradient.stops.begin(), gradient.stops.end(), [] (const GradientStop& a, const GradientStop& b)
                      { return a.pos < b.pos; });
    for (size_t i = 0; i < gradient.stops.size(); ++i)
        if (samePosition (gradient.stops[i].pos, remembered.pos) && gradient.stops[i].argb == remembered.argb)
        {
            selected = (int) i;
            return;
        }
}

void GradientEditor::changed()
{
    // The handles must be rebuilt before the repaint, and before a listener that might look at
    // this component runs.
    resized();
    if (onChange)
        onChange (gradient);
    repaint();
}

void GradientEditor::removeSelected()
{
    if (gradient.stops.size() <= 2 || selected < 0 || selected >= (int) gradient.stops.size())
        return;
    gradient.stops.erase (gradient.stops.begin() + selected);
    // The index now points at the stop that followed the removed one; after removing the last of
    // three, it drops from 2 to 1.
    selected = juce::jlimit (0, (int) gradient.stops.size() - 1, selected);
    changed();
}

void GradientEditor::save()
{
    // The typed name enters the gradient here, not while typing, so onChange still carries the
    // earlier name.
    const auto name = nameField.getText().trim();
    gradient.name = name.isEmpty() ? juce::String ("Gradient") : name;
    if (onSave)
        onSave (gradient);
}

int GradientEditor::handleAt (juce::Point<int> p) const
{
    for (size_t i = 0; i < handles.size() && i < gradient.stops.size(); ++i)
        if (handles[i].expanded (3, 4).contains (p))
            return (int) i;
    return -1;
}

void GradientEditor::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    const auto p = e.getPosition();
    if (const int hit = handleAt (p); hit >= 0)
    {
        selected = hit;
        dragging = true;
        repaint();
        return;
    }

    if (strip.contains (p) && gradient.stops.size() < (size_t) kMaxStops)
    {
        const float t = clampedPosition (e.position.x, strip);
        // The new stop takes the colour the gradient already has at that point, sampled before the
        // stop is added. dragging stays false, so moving it takes another press.
        gradient.stops.push_back ({ t, paintOf (gradient).at (t) });
        selected = (int) gradient.stops.size() - 1;
        sortKeepingSelection();
        changed();
    }
}

void GradientEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || selected < 0 || selected >= (int) gradient.stops.size())
        return;
    gradient.stops[(size_t) selected].pos = clampedPosition (e.position.x, strip);
    // Sorting on every move lets a stop be dragged past its neighbours while selected keeps
    // following it.
    sortKeepingSelection();
    changed();
}

void GradientEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto& theme = LookContext::of (*this).theme();
    const int hit = handleAt (e.getPosition());
    if (hit < 0)
        return;

    const auto stop = gradient.stops[(size_t) hit];
    auto chooser = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showSliders
                                                           | juce::ColourSelector::showColourspace);
    chooser->setSize (280, 300);
    chooser->setColour (juce::ColourSelector::backgroundColourId, juce::Colour (theme.panelFloat));
    chooser->setColour (juce::ColourSelector::labelTextColourId, juce::Colour (theme.textPrimary));
    chooser->setCurrentColour (juce::Colour (stop.argb), juce::dontSendNotification);

    // The stop is remembered by position and colour rather than by index, since the list can be
    // reordered while the selector is open.
    recolourTarget = stop;
    recolourPending = true;
    // The earlier selector may still be open; without this its changes would recolour the newly
    // chosen stop.
    if (selector != nullptr)
        selector->removeChangeListener (this);
    chooser->addChangeListener (this);
    // The pointer is taken before the move below, which leaves chooser empty.
    selector = chooser.get();

    if (showColourBox)
        showColourBox (std::move (chooser), localAreaToGlobal (handles[(size_t) hit]));
}

void GradientEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* chooser = dynamic_cast<juce::ColourSelector*> (source);
    if (chooser == nullptr || ! recolourPending)
        return;

    // Stops coloured here are always opaque, whatever alpha the selector reports.
    const auto colour = chooser->getCurrentColour().withAlpha ((juce::uint8) 0xFF).getARGB();
    for (auto& stop : gradient.stops)
        if (samePosition (stop.pos, recolourTarget.pos) && stop.argb == recolourTarget.argb)
        {
            stop.argb = colour;
            // The target takes the new colour too, otherwise the selector's next change would no
            // longer find the stop. If the stop has been moved or removed meanwhile, nothing
            // matches and the stops stay as they are.
            recolourTarget.argb = colour;
            break;
        }
    // No position changed, so the handles are still right and changed() is not needed.
    if (onChange)
        onChange (gradient);
    repaint();
}

bool GradientEditor::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const bool modified = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) && ! modified)
    {
        removeSelected();
        // The key counts as used even when the two-stop limit prevents removal; with a modifier
        // held it is passed on.
        return true;
    }
    return false;
}

void GradientEditor::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (strip.getWidth() < 1 || strip.getHeight() < 1)
        return;

    const auto paint = paintOf (gradient);
    const int sw = strip.getWidth();
    // Dividing by the width less one makes the last column sample exactly 1.0: at 300 pixels,
    // column 299 gives 299 / 299. A one-pixel strip would otherwise divide by zero.
    const float span = sw < 3 ? 1.0f : (float) (sw - 1);
    for (int x = 0; x < sw; ++x)
    {
        g.setColour (juce::Colour (paint.at ((float) x / span)));
        g.fillRect (strip.getX() + x, strip.getY(), 1, strip.getHeight());
    }
    g.setColour (juce::Colour (theme.border));
    g.drawRect (strip, 1);

    for (size_t i = 0; i < handles.size() && i < gradient.stops.size(); ++i)
    {
        const auto h = handles[i].toFloat();
        const bool isSelected = (int) i == selected;
        g.setColour (juce::Colour (isSelected ? theme.textPrimary : theme.textFaint));
        // The line ties the handle to its place in the gradient, reaching 6 pixels up into the
        // strip.
        g.drawLine (h.getCentreX(), (float) strip.getBottom() - 6.0f, h.getCentreX(), h.getY(), isSelected ? 1.6f : 1.0f);

        g.setColour (juce::Colour (gradient.stops[i].argb));
        g.fillRoundedRectangle (h, 3.0f);
        // The half-pixel inset centres a one-pixel stroke inside the handle's edge.
        const juce::Rectangle<float> outline (h.getX() + 0.5f, h.getY() + 0.5f, juce::jmax (h.getWidth() - 1.0f, 0.0f), juce::jmax (h.getHeight() - 1.0f, 0.0f));
        g.setColour (juce::Colour (isSelected ? theme.textPrimary : theme.border));
        g.drawRoundedRectangle (outline, 3.0f, isSelected ? 2.0f : 1.0f);
    }

    g.setColour (juce::Colour (theme.textFaint));
    g.setFont (LookContext::of (*this).uiFont (11.0f, 400));
    g.drawText (juce::CharPointer_UTF8 ("Drag a stop to move it \xc2\xb7 double-click to recolour \xc2\xb7 click the strip "
                                        "to add one"),
                12,
                handleRow.getBottom() + 38,
                getWidth() - 24,
                22,
                juce::Justification::centredLeft,
                false);
}
