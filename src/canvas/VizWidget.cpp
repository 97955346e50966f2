/*
 * Settles what a widget paints with and listens to: its own settings win, and outside values fill
 * in where it has none. setDevice() rebinds the MIDI source and marks its notes stale, while
 * setAccentOverride() stores the accent that effectiveAccent() ranks above the track colours. The
 * palette and track paints are cached in mutable members, so const getters here do write state.
 */
#include "canvas/VizWidget.h"

#include "look/ReadableText.h"

#include "engine/midi/MidiTrack.h"
#include "engine/midi/MidiTracks.h"
#include "music/NoteNames.h"

VizWidget::VizWidget (WidgetMidiHub& midiHub)
    : midiInput (midiHub)
{
}

VizWidget::~VizWidget() = default;

void VizWidget::setDevice (const juce::String& id, const juce::String& name)
{
    if (id == deviceId && name == deviceName)
        return;

    deviceId = id;
    deviceName = name;

    // Closes what was open, clears notes and wheels, then binds the track or opens the device;
    // an absent device is opened by the hub's rescan once it appears.
    midiInput.setSource (deviceId, deviceName);

    // One behind the source's counter, so the per-frame driver rebuilds the notes next frame.
    const auto generation = midiInput.track != nullptr ? midiInput.track->generation.load()
                                                       : midiInput.generation.load();
    // Unsigned arithmetic keeps this valid at zero: a counter of 0 stores 4294967295, which still
    // differs from it.
    lastGeneration = generation - 1u;

    accentPaintChanged();
    repaint();
}

std::unique_ptr<juce::Component> VizWidget::createSettingsEditor (std::function<void()>)
{
    return nullptr;
}

void VizWidget::setAccentOverride (const juce::String& text)
{
    if (text == accentText)
        return;

    accentText = text;
    accentPaint = AccentPaint::fromString (text, AccentPaint {});
    accentPaintChanged();
}

bool VizWidget::effectiveGlowOn (bool applicationGlowOn) const
{
    return glowMode < 0 ? applicationGlowOn : glowMode == 1;
}

float VizWidget::effectiveGlowAmount (float applicationGlowAmount) const
{
    return glowMode < 0 ? applicationGlowAmount : glowAmount;
}

int VizWidget::namingStyle() const
{
    return NoteNames::effectiveStyle (noteNames, lookContext().chordDisplay().noteNameStyle);
}

const AccentPaint& VizWidget::effectiveAccent (const AccentPaint& applicationAccent) const
{
    // The text decides, not the paint, so an unreadable override still wins over the track
    // colours.
    if (accentText.isNotEmpty())
        return accentPaint;

    if (const auto* bound = midiInput.track; bound != nullptr && bound->getStyle().isNotEmpty())
        return boundTrackPaint.of (*bound);

    if (shownTrack != nullptr && shownTrack->getStyle().isNotEmpty() && ! coloursTrackNotesItself())
        return shownTrackPaint.of (*shownTrack);

    return applicationAccent;
}

const LookContext& VizWidget::providedLookContext() const
{
    const auto* parent = getParentComponent();
    const auto& base = parent != nullptr ? LookContext::of (*parent) : LookContext::defaults();
    const auto* canvas = base.backdrop().canvas;
    // A widget outside this canvas does not stand over its backdrop, so it takes the base palette
    // unchanged.
    if (canvas == nullptr || ! canvas->isParentOf (this))
        return base;

    const auto area = canvas->getLocalArea (this, getLocalBounds());
    // The generation catches a change inside the same base, the area a move or resize over the
    // backdrop. The refill happens in place, so references returned earlier show the new palette
    // too.
    if (inkedBase != &base || inkedGeneration != base.generation() || inkedArea != area)
    {
        inkedBase = &base;
        inkedGeneration = base.generation();
        inkedArea = area;
        inked.viewOf (base, ReadableText::themeOver (base.theme(), base.backdropBehind (area)));
    }
    return inked;
}
