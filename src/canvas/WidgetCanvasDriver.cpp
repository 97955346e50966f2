// The per-frame driver of the canvas: own-source music states, wheels, ticks, headroom and the
// effects. Runs once per frame on the message thread, called by the main window's frame loop.

#include "canvas/WidgetCanvas.h"

#include "engine/midi/MidiTrack.h"

#include <algorithm>
#include <cmath>

bool WidgetCanvas::canvasShows()
{
    // Component::isShowing() asks the window system whether the window is minimised on every
    // call, a round trip to the display server; X11 says nothing when a window is minimised, so
    // the canvas asks again now and then while it shows, and every frame while it does not.
    const juce::Component* top = this;
    for (; top->getParentComponent() != nullptr; top = top->getParentComponent())
        if (! top->isVisible())
            return false;
    auto* peer = top->getPeer();
    if (! top->isVisible() || peer == nullptr)
        return false;

    const auto now = highResMs();
    if (minimisedWhenAsked || minimisedAskedMs <= 0.0 || now - minimisedAskedMs >= kMinimisedRecheckMs || now < minimisedAskedMs)
    {
        minimisedWhenAsked = windowMinimised (*peer);
        minimisedAskedMs = now;
    }
    return ! minimisedWhenAsked;
}

std::vector<VizWidget*> WidgetCanvas::showingOnCanvas()
{
    std::vector<VizWidget*> showing;
    if (! canvasShows())
        return showing;

    for (auto* frame : frames)
    {
        auto* widget = frame->widget.get();
        if (frame->poppedOut || widget == nullptr)
            continue;
        const juce::Component* c = widget;
        while (c != nullptr && c != this && c->isVisible())
            c = c->getParentComponent();
        if (c == this)
            showing.push_back (widget);
    }
    return showing;
}

void WidgetCanvas::pushAudioFrame()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto showing = showingOnCanvas();
    for (auto* frame : frames)
    {
        auto* widget = frame->widget.get();
        if (widget == nullptr)
            continue;
        // A popped-out widget shows in its own window.
        if (frame->poppedOut ? ! widget->isShowing() : std::find (showing.begin(), showing.end(), widget) == showing.end())
            continue;

        if (widget->deviceId.isNotEmpty())
        {
            feedOwnSource (*widget);
            widget->setWheels (widget->midiInput.bend.load (std::memory_order_relaxed),
                               widget->midiInput.mod.load (std::memory_order_relaxed));
        }
        else
        {
            widget->setWheels (mainBend, mainMod);
        }
        widget->audioTick();
    }

    runDeveloperSwitches();
    updateHeadroom (showing);
    feedEffects (showing);
    particles.step();
}

void WidgetCanvas::feedOwnSource (VizWidget& widget)
{
    auto& input = widget.midiInput;
    const auto* track = input.track;

    // The generation is read before the velocities: a change landing during the scan moves it
    // again, and the next frame rebuilds.
    const auto generation = track != nullptr ? track->generation.load (std::memory_order_acquire)
                                             : input.generation.load (std::memory_order_acquire);
    const auto nowMs = highResMs();

    const auto rebuilt = generation != widget.lastGeneration;
    if (rebuilt)
    {
        widget.lastGeneration = generation;
        widget.ownNotes.clear();
        widget.ownHeld.clear();
        for (int note = 0; note < 128; ++note)
        {
            const auto velocity = track != nullptr ? track->velocity[(size_t) note].load (std::memory_order_relaxed)
                                                   : input.velocity[(size_t) note].load (std::memory_order_relaxed);
            if (velocity == 0)
                continue;
            widget.ownNotes.push_back (note);
            const auto held = track == nullptr || (track->held[(size_t) note].load (std::memory_order_relaxed) & 1) != 0;
            if (held)
                widget.ownHeld.push_back (note);
        }
    }

    const auto& chords = providedLookContext().chordDisplay();
    const auto kept = widget.bassKeep.apply (widget.ownNotes, widget.ownHeld, nowMs, chords.hold);
    const auto wasKept = widget.bassWasKept;
    if (wasKept && ! kept)
        widget.chordHold.resetPending = true;

    const auto latched = widget.followsChordHold() && (widget.isChordHoldLabel() || ! chords.hold.labelOnly);
    if (latched)
    {
        widget.bassWasKept = kept;
        const auto changed = widget.chordHold.update (widget.ownNotes, widget.ownHeld, nowMs, chords.hold);
        if (changed || wasKept != kept)
        {
            auto state = makeMusicState (widget.chordHold.shownNotes, widget.chordHold.shownHeld, 0, *chords.definitions);
            state.chordHeld = widget.chordHold.holding;
            state.chordLatched = widget.chordHold.latched;
            state.bassKept = kept;
            widget.setMusicState (state);
        }
        return;
    }

    if (rebuilt || wasKept != kept)
    {
        widget.bassWasKept = kept;
        auto state = makeMusicState (widget.ownNotes, widget.ownHeld, 0, *chords.definitions);
        state.bassKept = kept;
        widget.setMusicState (state);
    }
}

void WidgetCanvas::runDeveloperSwitches()
{
    if (! switches.has_value())
        switches = FxDeveloperSwitches::read (environment);

    if (switches->stress > 0)
    {
        const auto area = FxDeveloperSwitches::stressArea (particles.getLocalBounds(), switches->bottom);
        const auto request = FxDeveloperSwitches::stressRequest (switches->stress, particles.particleCount());
        if (! particles.getLocalBounds().isEmpty() && request > 0)
            for (int burst = 0; burst < (request + 19) / 20; ++burst)
                particles.addStressBurst (area);
    }

    // The layer follows the canvas's look; the demo's forced style wins over it, for this canvas only.
    const auto& look = LookContext::of (*this).values();
    const bool forced = switches->demo && switches->forced >= 0;
    particles.setParticleStyle (forced ? switches->forced : look.particleStyle);
    particles.setDeviceEffects (look.gpuEffects);
    // Switched off, particles go at once rather than fly on until they die.
    if (! look.particles)
        particles.clearParticles();

    if (switches->demo)
    {
        const auto seconds = std::fmod (highResMs() / 1000.0, 9.6);
        emitEffects (FxDeveloperSwitches::demoState (FxDeveloperSwitches::demoNotes (seconds)));
    }
}

void WidgetCanvas::updateHeadroom (const std::vector<VizWidget*>& widgets)
{
    std::vector<juce::Rectangle<int>> areas;
    for (auto* widget : widgets)
        areas.push_back (getLocalArea (widget, widget->getLocalBounds()));

    std::vector<juce::Rectangle<int>> others;
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        others.assign (areas.begin(), areas.end());
        others.erase (others.begin() + (std::ptrdiff_t) i);
        widgets[i]->headroom = FxDeveloperSwitches::headroom (areas[i], others);
    }
}

void WidgetCanvas::feedEffects (const std::vector<VizWidget*>& showing)
{
    particles.beginFeeding();

    const auto style = particles.getParticleStyle();
    const auto particlesOn = LookContext::of (*this).values().particles;
    // The layer covers the canvas only: widgets in pop-out windows make no particles here.
    for (auto* widget : showing)
    {
        const auto offset = getLocalPoint (widget, juce::Point<float>());
        fxBursts.clear();
        if (particlesOn)
        {
            if (! fxNewNotes.empty())
                widget->effectBursts (fxState, fxNewNotes, style, fxBursts);
            widget->effectSustain (fxState, style, fxBursts);
        }
        for (const auto& burst : fxBursts)
            particles.addBurst (burst, offset);

        Fx::HitLineSpec line;
        if (widget->effectHitLine (fxState, style, line))
            particles.feedHitLine (widget, line, offset);
    }
    fxNewNotes.clear();
}

void WidgetCanvas::emitEffects (const MusicState& state)
{
    if (&state != &fxState)
        fxState = state;

    // Keys held now and not in the previous state; both lists ascend.
    std::vector<int> struck;
    std::set_difference (fxState.held.begin(), fxState.held.end(), fxPrevNotes.begin(), fxPrevNotes.end(), std::back_inserter (struck));

    // Collected until the next feeding, so a frame's demo and live calls both make their bursts.
    std::vector<int> merged;
    std::set_union (fxNewNotes.begin(), fxNewNotes.end(), struck.begin(), struck.end(), std::back_inserter (merged));
    fxNewNotes = std::move (merged);

    fxPrevNotes = fxState.held;
    fxPrevRoot = fxState.rootPc;
}
