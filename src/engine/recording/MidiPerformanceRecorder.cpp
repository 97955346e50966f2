/*
 * Records a take of MIDI events and saves it as a MIDI file. The audio thread queues events with
 * sample times; a timer tick moves them into a sequence timed in beats, which is turned into ticks
 * and written when the take ends. The two ring indices and the recording flag link the threads
 * without a lock, while the lock guards only the folder. Starting a take resets the ring and
 * sequence, so tempo and rate hold for the whole take.
 */
#include "engine/recording/MidiPerformanceRecorder.h"

#include "engine/recording/Recorder.h"

namespace
{
constexpr int kFileStreamBufferBytes = 16384;
}

MidiPerformanceRecorder::MidiPerformanceRecorder()
    : ring ((size_t) kCapacity)
    , folder (Recorder::defaultSaveFolder())
{
}

MidiPerformanceRecorder::~MidiPerformanceRecorder()
{
    stopTimer(); // waits for a running tick
}

juce::File MidiPerformanceRecorder::getFolder() const
{
    const juce::ScopedLock sl (lock);
    return folder;
}

void MidiPerformanceRecorder::startTake (const TakeSettings& settings)
{
    if (settings.saveFolder.getFullPathName().isNotEmpty())
    {
        const juce::ScopedLock sl (lock);
        folder = settings.saveFolder;
    }

    if (recording.load())
        return;

    // The ring, tempo and rate are set before the flag and the timer, because drainRing divides by
    // them from its first tick.
    writeIndex = 0;
    readIndex = 0;
    sequence.clear();
    bpm = settings.bpm > 0 ? settings.bpm : 120.0;
    sampleRate = settings.sampleRate > 0 ? settings.sampleRate : 48000.0;
    numerator = settings.numerator >= 1 ? settings.numerator : 4;
    denominator = settings.denominator >= 1 ? settings.denominator : 4;
    recording = true;
    startTimer (kDrainIntervalMs);
}

bool MidiPerformanceRecorder::push (juce::int64 sampleTime, const juce::uint8* bytes, int numBytes) noexcept
{
    if (! recording.load (std::memory_order_relaxed) || numBytes < 1 || numBytes > 3)
        return false;

    const int w = writeIndex.load (std::memory_order_relaxed);
    int free = readIndex.load (std::memory_order_acquire) - w;

    // Zero means an empty ring, so it counts as all 16384 entries free. One entry stays unused,
    // since equal indices could not tell full from empty: with read 0 and write 16383, free is 1
    // and the event is dropped.
    if (free <= 0)
        free += capacity;

    if (free < 2)
        return false;

    auto& e = ring[(size_t) w];
    e.sampleTime = sampleTime;
    e.size = (juce::uint8) numBytes;
    std::copy (bytes, bytes + numBytes, e.data);
    // Release order publishes the entry's contents before drainRing can see the new index.
    writeIndex.store ((w + 1) % capacity, std::memory_order_release);
    return true;
}

void MidiPerformanceRecorder::drainRing()
{
    const double samplesPerBeat = sampleRate * 60.0 / bpm;
    const int r = readIndex.load (std::memory_order_relaxed);
    // Adding the capacity handles a wrapped write index: read 16380 and write 4 give 8 pending.
    const int pending = (writeIndex.load (std::memory_order_acquire) - r + capacity) % capacity;

    for (int k = 0; k < pending; ++k)
    {
        const auto& e = ring[(size_t) ((r + k) % capacity)];
        sequence.addEvent (juce::MidiMessage (e.data, (int) e.size, (double) e.sampleTime / samplesPerBeat));
    }

    // Entries go back to push only after they are copied, so none is overwritten while being read.
    readIndex.exchange ((r + pending) % capacity, std::memory_order_release);
}

MidiPerformanceRecorder::TakeResult MidiPerformanceRecorder::finishTake()
{
    using Outcome = TakeResult::Outcome;

    if (! recording.exchange (false))
        return {};

    // The timer must have stopped before the last drain, as the ring allows one consumer at a
    // time.
    stopTimer();
    drainRing();
    sequence.updateMatchedPairs();

    if (sequence.getNumEvents() == 0)
    {
        sequence.clear();
        return { Outcome::empty, {}, getFolder() };
    }

    juce::MidiMessageSequence track;

    for (const auto* holder : sequence)
    {
        auto message = holder->message;
        // Beats become ticks: at 120 bpm and 48000 Hz, sample 36000 is beat 1.5, hence tick 720.
        message.setTimeStamp (message.getTimeStamp() * kTicksPerQuarterNote);
        track.addEvent (message);
    }

    // Added after the events already at tick 0, which therefore stay first.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / bpm)));
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator));
    track.sort();
    track.updateMatchedPairs();
    sequence.clear();

    const auto saveFolder = getFolder();
    if (! saveFolder.createDirectory())
        return { Outcome::writeFailed, {}, saveFolder };

    // Never replaces an earlier take: two takes within one second get "_2", "_3" and so on.
    const auto name = "Tonarium Performance " + now().formatted ("%Y-%m-%d %H.%M.%S");
    const auto file = saveFolder.getNonexistentChildFile (name, ".mid", false);

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (kTicksPerQuarterNote);
    midiFile.addTrack (track);

    bool written = false;
    {
        juce::FileOutputStream out (file, kFileStreamBufferBytes);
        written = out.openedOk() && midiFile.writeTo (out, 1);
        // Buffered bytes reach the disk here, so a full disk shows in the status checked next.
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! written)
    {
        // The stream closed with its scope, so the partial file is no longer held open when
        // deleted.
        file.deleteFile();
        return { Outcome::writeFailed, {}, saveFolder };
    }

    return { Outcome::written, file, saveFolder };
}
