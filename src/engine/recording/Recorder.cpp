/*
 * Brings sound from the audio thread into WAV files, either as a take written while it runs or as
 * a clip cut from the ring afterwards. In a take, writeBlock fills one FIFO per track, a
 * time-slice client drains them to disk, and stopRecording takes the writers away, drains the rest
 * and closes the files. drainLock keeps the two draining sides apart and writerLock guards the
 * swap of the writers; where both are held, drainLock is taken first. The first write error
 * becomes the take's reason and keeps its files from being listed as the last ones.
 */
#include "engine/recording/Recorder.h"

#include "base/TonariumLog.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kStreamBufferBytes = 32768;

// With several tracks, index 2 gives "_T3"; a lone track gets no suffix.
juce::String trackSuffix (int trackIndex, int numTracks)
{
    return numTracks == 1 ? juce::String() : "_T" + juce::String (trackIndex + 1);
}

// Returns null when the file cannot be opened or the format refuses the settings; the stream is
// then destroyed here and streamOut stays untouched. On success the pointer put into streamOut
// lives only as long as the returned writer.
std::unique_ptr<juce::AudioFormatWriter> makeWavWriter (const juce::File& file, double sampleRate, int bitsPerSample, juce::FileOutputStream** streamOut = nullptr)
{
    // A file-size limit would otherwise end the application with SIGXFSZ; ignored, the write
    // fails and the take ends with the reason.
    std::signal (SIGXFSZ, SIG_IGN);

    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so a leftover would get the new data
    // appended.
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file, kStreamBufferBytes);

    if (stream->failedToOpen())
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, bitsPerSample, {}, 0));

    if (writer != nullptr)
    {
        if (streamOut != nullptr)
            *streamOut = stream.get();
        stream.release(); // the writer owns it now
    }

    return writer;
}

/** Makes a WAV file whose writing broke off say how much it holds: the RIFF and data sizes are
    set from the file's length, cut to whole frames, so every player reads what reached the disk. */
void sealBrokenWav (const juce::File& file)
{
    juce::MemoryBlock head;
    // 44 bytes is the shortest usable header: 12 for the RIFF head, 24 for the format chunk and 8
    // for the head of the data chunk.
    if (! file.createInputStream() || file.createInputStream()->readIntoMemoryBlock (head, 4096) < 44)
        return;
    const auto* bytes = static_cast<const juce::uint8*> (head.getData());
    const auto u32 = [bytes] (size_t at)
    { return (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + at); };
    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return;

    const auto fileSize = (juce::uint64) file.getSize();
    juce::uint32 blockAlign = 0;
    // Walks the chunks from the first one behind the RIFF head. A data chunk that starts beyond
    // the bytes read is not found, and the file then stays as it is.
    for (size_t at = 12; at + 8 <= head.getSize();)
    {
        const auto size = u32 (at + 4);
        if (std::memcmp (bytes + at, "fmt ", 4) == 0 && at + 22 <= head.getSize())
            blockAlign = juce::ByteOrder::littleEndianShort (bytes + at + 20);
        if (std::memcmp (bytes + at, "data", 4) == 0)
        {
            if (blockAlign == 0)
                return;
            const auto start = (juce::uint64) at + 8;
            // At 6 bytes a frame, 1000 bytes behind the data head hold 166 whole frames, so 996 is
            // stored.
            const auto held = fileSize > start ? (fileSize - start) / blockAlign * blockAlign : 0;
            // The RIFF size leaves out its own first 8 bytes. Both sizes are 32-bit fields, so a
            // longer file gets the highest value rather than a wrapped one.
            const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) juce::jmin<juce::uint64> (0xffffffffu, start + held - 8));
            const auto dataSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) juce::jmin<juce::uint64> (0xffffffffu, held));
            // Opened without truncation: only the two size fields are overwritten and the sound
            // stays in place.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            const bool sealed = ::pwrite (fd, &riffSize, 4, 4) == 4 && ::pwrite (fd, &dataSize, 4, (off_t) at + 4) == 4;
            ::close (fd);
            if (! sealed)
                TonariumLog::write ("Audio take: could not mend the header of " + file.getFullPathName());
            return;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + (size_t) size + (size & 1);
    }
}

// A file can turn out short without the stream reporting an error, hence the fallback text.
juce::String reasonOf (const juce::FileOutputStream& stream)
{
    const auto status = stream.getStatus();
    return status.failed() && status.getErrorMessage().isNotEmpty() ? status.getErrorMessage() : juce::String ("the disk took only part of it");
}
} // namespace

void Recorder::WriterThread::run()
{
    // Must run on the new thread, as the call names its caller; "Tonarium Recorder" becomes
    // "Tonarium Record".
    setCurrentThreadName (getThreadName().substring (0, 15));
    juce::TimeSliceThread::run();
}

Recorder::TrackWriter::TrackWriter (std::unique_ptr<juce::AudioFormatWriter> w, juce::FileOutputStream& s, juce::File f)
    : writer (std::move (w))
    , stream (s)
    , file (std::move (f))
{
    // Fresh storage from the system is mapped on its first write: made here, not by the audio
    // thread on a take's first pass, one page fault a block for each track.
    buffer.clear();
}

Recorder::Recorder (const RecordRing& clipSource)
    : recSaveDir (defaultSaveFolder())
    , ring (clipSource)
{
}

Recorder::~Recorder()
{
    TonariumLog::ScopedTeardownTimer timer ("recorder", 100);
    // Comes before the thread is stopped: it takes the drain off the thread and finishes the files
    // itself.
    stopRecording();
    thread.stopThread (kStopWaitMs);
}

juce::File Recorder::makeOutputFile (const juce::String& prefix, const juce::String& suffix, juce::Time moment) const
{
    // The time goes down to the second; a name already taken within it gets a number from
    // getNonexistentChildFile.
    const auto name = prefix + " " + moment.formatted ("%Y-%m-%d %H-%M-%S") + suffix;
    return recSaveDir.getNonexistentChildFile (name, ".wav", false);
}

bool Recorder::startRecording (double sampleRate, const std::array<int, kMaxTracks>& tracks, int numTracks)
{
    stopRecording();

    if (sampleRate <= 0)
        return false;

    // Started by the first take and then kept running between takes until the destructor.
    if (! thread.isThreadRunning())
        thread.startThread();

    const int n = juce::jlimit (1, kMaxTracks, numTracks);
    std::array<std::unique_ptr<TrackWriter>, kMaxTracks> made;
    juce::Array<juce::File> files;
    const auto started = now(); // one moment names every track's file

    for (int d = 0; d < n; ++d)
    {
        const auto file = makeOutputFile ("Tonarium Recording", trackSuffix (tracks[(size_t) d], n), started);
        files.add (file);
        juce::FileOutputStream* stream = nullptr;
        auto writer = makeWavWriter (file, sampleRate, recBitDepth, &stream);

        if (writer == nullptr)
        {
            // The writers hold their files open, so they go before the deletion. The list also
            // includes the file whose writer has just failed.
            for (auto& w : made)
                w.reset();
            for (const auto& f : files)
                f.deleteFile();
            return false;
        }

        made[(size_t) d] = std::make_unique<TrackWriter> (std::move (writer), *stream, file);
    }

    {
        // The files are already open here, so the audio thread can miss blocks only for the short
        // moment of the move, not for disk work.
        const juce::ScopedLock dl (drainLock);
        failureReason.clear();
        writeFailed = false;
        const juce::SpinLock::ScopedLockType sl (writerLock);
        writers = std::move (made);
        numWriters = n;
    }
    thread.addTimeSliceClient (&drainer);

    takeFiles = files;
    lastFailure.clear();
    // Until this is set writeBlock turns every block away, even though the writers are already in
    // place.
    takeActive = true;
    return true;
}

// The caller must hold drainLock. A broken track is emptied too, its frames thrown away, so true
// means that frames were taken from the FIFO, not that they reached the disk.
bool Recorder::drain (TrackWriter& track)
{
    // The scope gives the space back to the audio thread when it is destroyed, so it has to
    // outlive both writes below.
    const auto scope = track.fifo.read (track.fifo.getNumReady());
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    const auto write = [this, &track] (int start, int count)
    {
        if (count <= 0 || track.broken)
            return;
        const float* pair[] { track.buffer.getReadPointer (0, start), track.buffer.getReadPointer (1, start) };
        if (! track.writer->writeFromFloatArrays (pair, 2, count) || track.stream.getStatus().failed())
            noteFailure (track, reasonOf (track.stream));
    };
    // Two parts, because the frames may wrap: 1000 frames from place 65000 are 536 up to the end
    // of the buffer and 464 from its start.
    write (scope.startIndex1, scope.blockSize1);
    write (scope.startIndex2, scope.blockSize2);
    return true;
}

bool Recorder::drainAll()
{
    const juce::ScopedLock dl (drainLock);
    bool wrote = false;
    // drain stands left of the || so that it still runs for the later tracks once one has returned
    // true.
    for (auto& track : writers)
        if (track != nullptr)
            wrote = drain (*track) || wrote;
    return wrote;
}

// Called with drainLock held, which guards failureReason. Each failing track is marked broken, but
// only the first failure words the reason and is logged.
void Recorder::noteFailure (TrackWriter& track, const juce::String& reason)
{
    track.broken = true;
    if (failureReason.isEmpty())
    {
        // A full stop at the end of the system's text is cut, as the sentence adds its own.
        failureReason = "Recording stopped: writing " + track.file.getFullPathName() + " failed: " + reason.trimCharactersAtEnd (".")
                        + ". What was recorded up to then is kept.";
        TonariumLog::write ("Audio take: " + failureReason);
    }
    writeFailed = true;
}

juce::String Recorder::takeFailure() const
{
    return lastFailure;
}

void Recorder::stopRecording()
{
    // Done before drainLock is taken: the call waits for a time slice in progress, and that slice
    // needs the lock to finish.
    thread.removeTimeSliceClient (&drainer);

    std::array<std::unique_ptr<TrackWriter>, kMaxTracks> taken;
    juce::String failure;
    {
        const juce::ScopedLock dl (drainLock);
        {
            // Once this is released writeBlock finds no writers, so the FIFOs stop filling and the
            // drain loop below comes to an end.
            const juce::SpinLock::ScopedLockType sl (writerLock);
            numWriters = 0;
            taken = std::move (writers);
        }

        // What the audio thread handed over up to the stop goes into the files, then each header
        // is finished; a file shorter than what was written to it did not reach the disk whole.
        for (auto& track : taken)
        {
            if (track == nullptr)
                continue;
            while (drain (*track))
            {
            }
            if (track->broken)
                continue;
            const auto end = track->stream.getPosition();
            track->writer->flush();
            if (track->stream.getStatus().failed() || track->file.getSize() < end)
                noteFailure (*track, reasonOf (track->stream));
        }
        failure = failureReason;
        failureReason.clear();
        writeFailed = false;
    }

    for (auto& track : taken)
    {
        if (track == nullptr)
            continue;
        // Both are copied out because the reset destroys their owner. The sealing has to follow
        // it, since the WAV writer writes its own header once more when it is destroyed.
        const bool broken = track->broken;
        const auto file = track->file;
        track.reset(); // closes the file
        if (broken)
            sealBrokenWav (file);
    }

    // A stop without a running take skips this, so the files and the failure of the last take stay
    // as they were.
    if (takeActive.exchange (false) && ! takeFiles.isEmpty())
    {
        // A take that could not be written whole is kept but never announced as saved.
        lastFailure = failure;
        if (failure.isEmpty())
        {
            const juce::ScopedLock sl (listLock);
            lastTakeFiles = takeFiles;
        }
    }

    takeFiles.clear();
}

void Recorder::writeBlock (const float* const* trackChannels, int numTrackChannels, int numFrames) noexcept
{
    if (! takeActive.load (std::memory_order_relaxed) || numWriters.load (std::memory_order_relaxed) == 0
        || numFrames <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType sl (writerLock);
    if (! sl.isLocked())
        return;
    // Read again under the lock, as a stop may have set it to 0 since the first check. Five
    // channels with three writers make 5 / 2 = 2 pairs, and the third writer gets nothing.
    const int count = juce::jmin (numTrackChannels / 2, numWriters.load (std::memory_order_relaxed));

    for (int w = 0; w < count; ++w)
    {
        auto* track = writers[(size_t) w].get();
        if (track == nullptr || track->fifo.getFreeSpace() < numFrames)
            continue;
        // The frames become visible to the drain when this scope ends, after both channels are
        // filled.
        const auto scope = track->fifo.write (numFrames);
        for (int c = 0; c < 2; ++c)
        {
            // A missing channel is written as silence; the FIFO's old samples would otherwise go
            // into the file.
            if (trackChannels[2 * w + c] == nullptr)
            {
                track->buffer.clear (c, scope.startIndex1, scope.blockSize1);
                track->buffer.clear (c, scope.startIndex2, scope.blockSize2);
                continue;
            }
            track->buffer.copyFrom (c, scope.startIndex1, trackChannels[2 * w + c], scope.blockSize1);
            track->buffer.copyFrom (c, scope.startIndex2, trackChannels[2 * w + c] + scope.blockSize1, scope.blockSize2);
        }
    }
}

juce::Array<juce::File> Recorder::clip (double seconds, const std::array<int, kMaxTracks>& tracks, int numTracks)
{
    const double rate = ring.sampleRate;

    if (rate <= 0)
        return {};

    const auto wanted = (juce::int64) std::llround (seconds * rate);
    const auto held = ring.totalFrames.load (std::memory_order_acquire);
    // At 48000 Hz, 15 seconds are 720000 frames; with 300000 held, n is 300000. The running total
    // can exceed the capacity, hence the third limit. A negative length ends in the return below.
    const int n = (int) juce::jmin (wanted, held, (juce::int64) ring.capacity);

    if (n < 1)
        return {};

    const int t = juce::jlimit (1, kMaxTracks, numTracks);
    juce::AudioBuffer<float> audio (2 * t, n);

    // Read without a lock while the audio thread goes on writing: the oldest frames it overwrites
    // meanwhile come as silence.
    ring.read (held - n, n, audio.getArrayOfWritePointers(), audio.getNumChannels(), 1);

    juce::Array<juce::File> result;
    const auto grabbed = now(); // one moment names every track's file, however long the writes take

    // A track no switched-on source fed over the clip is silence padding: left out, unless no
    // track had a source, when the first still gives the grab its file.
    juce::Array<int> fed;
    for (int j = 0; j < t; ++j)
        if (ring.fedWithin (j, n))
            fed.add (j);
    if (fed.isEmpty())
        fed.add (0);

    for (const int j : fed)
    {
        // j counts channel pairs while tracks[j] names the track: with tracks 0 and 2, pair 1 is
        // channels 2 and 3 and gets "_T3". The suffix depends on t, so it stays even when only one
        // pair was fed.
        const auto file = makeOutputFile ("Tonarium Clip", trackSuffix (tracks[(size_t) j], t), grabbed);
        bool written = false;

        if (auto writer = makeWavWriter (file, rate, recBitDepth))
        {
            const float* pair[] = { audio.getReadPointer (2 * j), audio.getReadPointer (2 * j + 1) };
            written = writer->writeFromFloatArrays (pair, 2, n);
            writer.reset(); // closes the file
        }

        // A failed track loses its file, but the others are still written and returned.
        if (written)
            result.add (file);
        else
            file.deleteFile();
    }

    // When nothing was written, the former list stays.
    if (! result.isEmpty())
    {
        const juce::ScopedLock sl (listLock);
        lastTakeFiles = result;
    }

    return result;
}

juce::File Recorder::defaultSaveFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Tonarium Recordings");
}

juce::Array<juce::File> Recorder::lastFiles() const
{
    // The copy is made under the lock, so it stays whole when a stop or a clip replaces the list.
    const juce::ScopedLock sl (listLock);
    return lastTakeFiles;
}
