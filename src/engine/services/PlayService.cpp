/*
 * Links the window with the audio thread for live playing: reads load values the audio side
 * publishes or counts, and commands store flags or settings it picks up later. Changes to sustain
 * and synth volume also move the stored revision, which marks the session state as changed.
 * Readers that need notes, keys and pedal to match go through takeMusicState, which repeats the
 * read until the video take accepts its stamp or the tries run out.
 */
#include "engine/services/PlayService.h"

#include "engine/PluginProcessor.h"

namespace
{
// Bounds the retry loop in takeMusicState so the message thread cannot spin without end.
constexpr int kNoteReadTries = 100;
} // namespace

juce::MidiKeyboardState& PlayService::keyboardState() noexcept
{
    return processor.keyboardState;
}

const AudioTap& PlayService::audioTap() const noexcept
{
    return processor.audioTap;
}

std::vector<int> PlayService::activeNotes() const
{
    return processor.noteState.getActiveNotes();
}

int PlayService::notesReleased() const noexcept
{
    return processor.notesReleased.load (std::memory_order_relaxed);
}

int PlayService::blocksProcessed() const noexcept
{
    return processor.blocksProcessed.load (std::memory_order_relaxed);
}

int PlayService::deviceStarts() const noexcept
{
    return processor.deviceStarts.load (std::memory_order_relaxed);
}

// Raises two flags because the MIDI file player keeps its own flush request beside the processor's
// panic request.
void PlayService::panic() noexcept
{
    processor.panicRequest.store (true, std::memory_order_relaxed);
    processor.midiFilePlayer.transport().flushRequest.store (true, std::memory_order_relaxed);
}

void PlayService::setSustain (bool on) noexcept
{
    // The value is stored before the revision moves, so whoever reacts to the new revision finds
    // the new value.
    processor.settings.play.sustainEnabled = on;
    processor.storedRevision.bump();
}

bool PlayService::sustain() const noexcept
{
    return processor.settings.play.sustainEnabled.load();
}

float PlayService::synthVolume() const noexcept
{
    return processor.synth.synthVolume.load (std::memory_order_relaxed);
}

void PlayService::setSynthVolume (float gain) noexcept
{
    processor.synth.synthVolume.store (gain, std::memory_order_relaxed);
    processor.storedRevision.bump();
}

std::vector<InternalInstrument> PlayService::availableInstruments() const
{
    return processor.getAvailableInstruments();
}

void PlayService::applyInternalInstrument()
{
    processor.applyInternalInstrument();
}

void PlayService::setInstrumentLoaded (std::function<void (const juce::String& id, bool ok)> onLoaded)
{
    processor.sampledInstrument.onLoaded = std::move (onLoaded);
}

bool PlayService::instrumentLoading() const noexcept
{
    return processor.sampledInstrument.loading.load (std::memory_order_relaxed);
}

// Loads a different mask from heldKeys, so a block may publish between the two calls; use
// takeMusicState when they must agree.
void PlayService::soundingNotes (std::vector<int>& notes) const
{
    NoteState::notesOf (processor.noteState.published().soundingMask, notes);
}

void PlayService::heldKeys (std::vector<int>& notes) const
{
    NoteState::notesOf (processor.noteState.published().heldMask, notes);
}

void PlayService::takeMusicState (std::vector<int>& sounding, std::vector<int>& held, bool& pedal) noexcept
{
    // A block publishes every few milliseconds and a read takes microseconds: a second try is
    // rare, and a reader that never gets a whole read keeps the notes it has.
    for (int tries = 0; tries < kNoteReadTries; ++tries)
    {
        // The stamp must be read before the notes: musicStateTaken checks against it, and a stamp
        // taken later would miss a block published during the reads.
        const auto stamp = processor.videoTake.notesStamp();
        soundingNotes (sounding);
        heldKeys (held);
        pedal = pedalDown();
        if (processor.videoTake.musicStateTaken (stamp))
            return;
    }
}

bool PlayService::pedalDown() const noexcept
{
    return processor.noteState.published().pedalDown.load (std::memory_order_relaxed);
}

int PlayService::heldCount() const noexcept
{
    return processor.noteState.published().heldCount.load (std::memory_order_relaxed);
}

int PlayService::notesPlayed() const noexcept
{
    return processor.noteState.published().notesPlayed.load (std::memory_order_relaxed);
}

int PlayService::pitchBend() const noexcept
{
    return processor.noteState.published().pitchBend.load (std::memory_order_relaxed);
}

int PlayService::modWheel() const noexcept
{
    return processor.noteState.published().modWheel.load (std::memory_order_relaxed);
}

// The range check is a debug assertion only, so callers must keep note within 0 to 127.
int PlayService::velocityOf (int note) const noexcept
{
    jassert (note >= 0 && note < 128);
    return processor.noteState.published().noteVelocity[(size_t) note].load (std::memory_order_relaxed);
}

PlayService::Meter PlayService::meter() const noexcept
{
    const auto& controls = processor.metronome.controls();
    return { controls.bpm.load(), controls.numerator.load(), controls.denominator.load() };
}

void PlayService::toggleMetronome() noexcept
{
    auto& controls = processor.metronome.controls();
    const bool wasRunning = controls.running.load();
    // The exchange tells whether another thread switched it on since the load. If two callers both
    // read false, both store true; the first gets false back and requests the reset, the second
    // gets true and leaves the count alone.
    const bool exchangedOut = controls.running.exchange (! wasRunning);

    if (! wasRunning && ! exchangedOut)
        controls.resetRequest.store (true);
}

Metronome& PlayService::metronome() noexcept
{
    return processor.metronome;
}

juce::String PlayService::midiOutName() const
{
    return processor.hardwareMidiOut.getOpenDeviceName();
}

void PlayService::openMidiOut (const juce::String& identifier, const juce::String& name)
{
    processor.hardwareMidiOut.openDevice (identifier, name);
}
