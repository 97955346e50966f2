#include "engine/recording/Recorder.h"

#include "base/TonariumLog.h"

namespace
{
constexpr int kStreamBufferBytes = 32768;

juce::String trackSuffix (int trackIndex, int numTracks)
{
    return numTracks == 1 ? juce::String() : "_T" + juce::String (trackIndex + 1);
}

std::unique_ptr<juce::AudioFormatWriter> makeWavWriter (const juce::File& file, double sampleRate, int bitsPerSample)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file, kStreamBufferBytes);

    if (stream->failedToOpen())
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, bitsPerSample, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}
} // namespace

void Recorder::WriterThread::run()
{
    setCurrentThreadName (getThreadName().substring (0, 15));
    juce::TimeSliceThread::run();
}

Recorder::Recorder (const RecordRing& clipSource)
    : recSaveDir (defaultSaveFolder())
    , ring (clipSource)
{
}

Recorder::~Recorder()
{
    TonariumLog::ScopedTeardownTimer timer ("recorder", 100);
    stopRecording();
    thread.stopThread (kStopWaitMs);
}

juce::File Recorder::makeOutputFile (const juce::String& prefix, const juce::String& suffix) const
{
    const auto name = prefix + " " + now().formatted ("%Y-%m-%d %H-%M-%S") + suffix;
    return recSaveDir.getNonexistentChildFile (name, ".wav", false);
}

bool Recorder::startRecording (double sampleRate, const std::array<int, kMaxTracks>& tracks, int numTracks)
{
    stopRecording();

    if (sampleRate <= 0)
        return false;

    if (! thread.isThreadRunning())
        thread.startThread();

    const int n = juce::jlimit (1, kMaxTracks, numTracks);
    std::array<std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter>, kMaxTracks> made;
    juce::Array<juce::File> files;

    for (int d = 0; d < n; ++d)
    {
        const auto file = makeOutputFile ("Tonarium Recording", trackSuffix (tracks[(size_t) d], n));
        files.add (file);
        auto writer = makeWavWriter (file, sampleRate, recBitDepth);

        if (writer == nullptr)
        {
            for (auto& w : made)
                w.reset();
            for (const auto& f : files)
                f.deleteFile();
            return false;
        }

        made[(size_t) d] = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), thread, kFifoFrames);
    }

    {
        const juce::ScopedLock sl (writerLock);
        writers = std::move (made);
        numWriters = n;
    }

    takeFiles = files;
    takeActive = true;
    return true;
}

void Recorder::stopRecording()
{
    std::array<std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter>, kMaxTracks> taken;

    {
        const juce::ScopedLock sl (writerLock);
        numWriters = 0;
        taken = std::move (writers);
    }

    // Destroying a threaded writer flushes its FIFO and finishes the WAV header.
    for (auto& w : taken)
        w.reset();

    if (takeActive.exchange (false) && ! takeFiles.isEmpty())
    {
        const juce::ScopedLock sl (listLock);
        lastTakeFiles = takeFiles;
    }

    takeFiles.clear();
}

void Recorder::writeBlock (const float* const* trackChannels, int numTrackChannels, int numFrames) noexcept
{
    if (! takeActive.load (std::memory_order_relaxed) || numWriters.load (std::memory_order_relaxed) == 0
        || numFrames <= 0)
        return;

    const juce::ScopedLock sl (writerLock);
    const int count = juce::jmin (numTrackChannels / 2, numWriters.load (std::memory_order_relaxed));

    for (int w = 0; w < count; ++w)
        if (auto& writer = writers[(size_t) w])
            writer->write (trackChannels + 2 * w, numFrames);
}

juce::Array<juce::File> Recorder::clip (double seconds, const std::array<int, kMaxTracks>& tracks, int numTracks)
{
    const double rate = ring.sampleRate;

    if (rate <= 0)
        return {};

    const auto wanted = (juce::int64) std::llround (seconds * rate);
    const int n = (int) juce::jmin (wanted, (juce::int64) ring.totalFrames, (juce::int64) ring.capacity);

    if (n < 1)
        return {};

    const int t = juce::jlimit (1, kMaxTracks, numTracks);
    juce::AudioBuffer<float> audio (2 * t, n);
    audio.clear();

    // Read without a lock: the audio thread keeps writing after writeIndex, never before it.
    const int start = ((int) ring.writeIndex - n) & ring.mask;
    const int first = juce::jmin (n, ring.capacity - start);

    for (int c = 0; c < juce::jmin (ring.numChannels, 2 * t); ++c)
    {
        const float* channel = ring.data.data() + (size_t) c * (size_t) ring.capacity;
        audio.copyFrom (c, 0, channel + start, first);
        if (n > first)
            audio.copyFrom (c, first, channel, n - first);
    }

    juce::Array<juce::File> result;

    for (int j = 0; j < t; ++j)
    {
        const auto file = makeOutputFile ("Tonarium Clip", trackSuffix (tracks[(size_t) j], t));
        bool written = false;

        if (auto writer = makeWavWriter (file, rate, recBitDepth))
        {
            const float* pair[] = { audio.getReadPointer (2 * j), audio.getReadPointer (2 * j + 1) };
            written = writer->writeFromFloatArrays (pair, 2, n);
            writer.reset(); // closes the file
        }

        if (written)
            result.add (file);
        else
            file.deleteFile();
    }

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
    const juce::ScopedLock sl (listLock);
    return lastTakeFiles;
}
