#include "platform/video/FfmpegMovieWriter.h"

#include "platform/video/VideoTakeTexts.h"

#include "support/MovieProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kChunk = 480; // 10 ms, as the recorder's pulls come

struct WriterCase
{
    MovieWriter::Container container;
    bool alpha;
    int fps;
    const char* extension;
    const char* codec;
    const char* pixelFormat;
};

const WriterCase kCases[] {
    { MovieWriter::Container::mpeg4, false, 30, ".mp4", "h264", "yuv420p" },
    { MovieWriter::Container::quickTime, false, 60, ".mov", "h264", "yuv420p" },
    { MovieWriter::Container::quickTime, true, 30, ".mov", "prores", "yuva444p12le" }, // as the decoder gives it
};

MovieWriter::Settings settingsFor (const juce::File& file, const WriterCase& c, int width = 64, int height = 48)
{
    MovieWriter::Settings s;
    s.file = file;
    s.container = c.container;
    s.width = width;
    s.height = height;
    s.fps = c.fps;
    s.alpha = c.alpha;
    s.audioTracks = 2;
    s.sampleRate = kRate;
    s.trackTitles = { "Tonarium T1", "Tonarium T2" };
    return s;
}

struct Rgba
{
    int r, g, b, a;
};

Rgba pixelAt (const juce::MemoryBlock& rgba, int width, int x, int y)
{
    const auto* p = static_cast<const juce::uint8*> (rgba.getData()) + ((size_t) y * (size_t) width + (size_t) x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

/** A writer opened on a scratch movie of the case's container and codec, without sound. */
struct PicturesOnly
{
    explicit PicturesOnly (const WriterCase& c, int width = 64, int height = 48)
        : temp (c.extension)
        , settings (settingsFor (temp.getFile(), c, width, height))
    {
        settings.audioTracks = 0;
        opened = writer.open (settings, error);
    }

    juce::File file() const { return temp.getFile(); }

    /** Writes the pictures as slots 0, 1, ... and finishes the movie; false with the sentence in
        error at the first failure. */
    bool writeAll (const std::vector<juce::Image>& slots)
    {
        for (size_t n = 0; n < slots.size(); ++n)
            if (! writer.writeVideoFrame (slots[n], (juce::int64) n, error))
                return false;
        return writer.finish (error);
    }

    /** The pixel at (x, y) of each of the first frames of the finished movie, decoded to 8-bit
        RGBA; a frame that does not decode at the movie's size fails the test and ends the list. */
    std::vector<Rgba> pixelsAt (int x, int y, int frames) const
    {
        std::vector<Rgba> pixels;
        for (int n = 0; n < frames; ++n)
        {
            const auto rgba = MovieProbe::rgbaFrame (file(), n);
            if (rgba.getSize() != (size_t) (settings.width * settings.height * 4))
            {
                ADD_FAILURE() << "frame " << n << " decoded to " << rgba.getSize() << " bytes";
                break;
            }
            pixels.push_back (pixelAt (rgba, settings.width, x, y));
        }
        return pixels;
    }

    juce::TemporaryFile temp;
    MovieWriter::Settings settings;
    FfmpegMovieWriter writer;
    juce::String error;
    bool opened = false;
};

/** Calls test (c, movie) with a pictures-only movie opened for each case, the case named in any
    failure. */
template <typename Test>
void forEachCase (Test&& test)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + c.codec);
        PicturesOnly movie (c);
        ASSERT_TRUE (movie.opened) << movie.error;
        test (c, movie);
    }
}

/** The ids of this process's threads. */
std::set<int> threadIds()
{
    std::set<int> ids;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        ids.insert (entry.getFile().getFileName().getIntValue());
    return ids;
}

/** A thread's nice value, from its stat line (the 19th field, the 17th after the name). */
int niceOf (int threadId)
{
    const auto stat = juce::File ("/proc/self/task/" + juce::String (threadId) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    return fields[17].getIntValue();
}

/** Frame n is red when n is even, blue when odd; with alpha its right half is transparent. */
juce::Image picture (int width, int height, juce::int64 n, bool alpha)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (n % 2 == 0 ? juce::Colours::red : juce::Colours::blue);
    g.fillRect (0, 0, alpha ? width / 2 : width, height);
    return image;
}

juce::Image noise (int width, int height, juce::Random& random)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (1.0f));
    return image;
}

/** A 440 Hz tone on track 0 and 660 Hz on track 1, frames [start, start + count). */
std::vector<float> tone (int track, juce::int64 start, int count)
{
    std::vector<float> samples ((size_t) count * 2);
    const double hz = track == 0 ? 440.0 : 660.0;
    for (int i = 0; i < count; ++i)
        samples[(size_t) i * 2] = samples[(size_t) i * 2 + 1] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (start + i) / kRate);
    return samples;
}

/** Writes seconds of pictures and tone as the recorder would, frame by frame with the audio due. */
bool writeTake (MovieWriter& writer, const MovieWriter::Settings& s, double seconds, juce::String& error)
{
    const auto frames = (juce::int64) std::ceil (seconds * s.fps);
    const auto samples = (juce::int64) std::llround (seconds * kRate);
    juce::int64 audioDone = 0;
    for (juce::int64 n = 0; n < frames; ++n)
    {
        if (! writer.writeVideoFrame (picture (s.width, s.height, n, s.alpha), n, error))
            return false;
        const auto due = juce::jmin (samples, (juce::int64) std::llround ((double) (n + 1) * kRate / s.fps));
        for (; audioDone < due; audioDone += kChunk)
        {
            const int count = (int) juce::jmin ((juce::int64) kChunk, due - audioDone);
            for (int t = 0; t < s.audioTracks; ++t)
                if (! writer.writeAudio (t, tone (t, audioDone, count).data(), count, audioDone, error))
                    return false;
        }
    }
    return true;
}

/** Opens, writes seconds of the take and finishes; false with the sentence at the first failure. */
bool recordWhole (MovieWriter& writer, const MovieWriter::Settings& s, double seconds, juce::String& error)
{
    return writer.open (s, error) && writeTake (writer, s, seconds, error) && writer.finish (error);
}

class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() { setrlimit (RLIMIT_FSIZE, &saved); }

private:
    rlimit saved {};
};
} // namespace

namespace
{
/** Whether a shared library whose file name starts with `prefix` is mapped into this process. */
bool libraryMapped (const juce::String& prefix)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
    for (const auto& line : lines)
        if (line.fromLastOccurrenceOf ("/", false, false).startsWith (prefix))
            return true;
    return false;
}
} // namespace

TEST (FfmpegMovieWriter, FfmpegIsLoadedByTheFirstMovieNotByTheProgramsStart)
{
    // ctest runs each test in a process of its own: nothing has opened a movie here yet.
    ASSERT_TRUE (juce::File ("/proc/self/maps").existsAsFile());
    EXPECT_FALSE (libraryMapped ("libavcodec.so"));
    EXPECT_FALSE (libraryMapped ("libx264.so"));
    {
        FfmpegMovieWriter notOpened; // making and dropping a writer loads nothing
    }
    EXPECT_FALSE (libraryMapped ("libavformat.so"));

    const auto folder = juce::File::createTempFile ("ffmpeg-load");
    folder.createDirectory();
    FfmpegMovieWriter writer;
    juce::String error;
    ASSERT_TRUE (writer.open (settingsFor (folder.getChildFile ("first.mp4"), kCases[0]), error)) << error;
    EXPECT_TRUE (libraryMapped ("libavcodec.so"));
    EXPECT_TRUE (libraryMapped ("libavformat.so"));
    writer.finish (error);
    folder.deleteRecursively();
}

TEST (FfmpegMovieWriter, WritesConstantRateVideoAndTitledStereoTracksAsPainted)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + c.codec);
        const juce::TemporaryFile temp (c.extension);
        FfmpegMovieWriter writer;
        const auto s = settingsFor (temp.getFile(), c);
        juce::String error;
        constexpr double kSeconds = 1.3;
        ASSERT_TRUE (recordWhole (writer, s, kSeconds, error)) << error;
        EXPECT_EQ (writer.bytesWritten(), temp.getFile().getSize());

        const auto probe = MovieProbe::of (temp.getFile());
        const auto* video = probe.video();
        ASSERT_NE (video, nullptr);
        EXPECT_EQ (video->codec, c.codec);
        EXPECT_EQ (video->pixelFormat, c.pixelFormat);
        EXPECT_EQ (video->frameRate, juce::String (c.fps) + "/1");
        EXPECT_EQ (video->frames, (juce::int64) std::ceil (kSeconds * c.fps));

        const auto audio = probe.audio();
        ASSERT_EQ (audio.size(), 2u);
        for (size_t t = 0; t < audio.size(); ++t)
        {
            EXPECT_EQ (audio[t].codec, "aac");
            EXPECT_EQ (audio[t].channels, 2);
            EXPECT_EQ (audio[t].sampleRate, 48000);
            EXPECT_EQ (audio[t].title, "Tonarium T" + juce::String ((int) t + 1));
            EXPECT_NEAR (audio[t].endSeconds(), video->endSeconds(), 1.0 / c.fps);
        }

        // The pictures come back as painted, with alpha where asked.
        for (int n : { 0, 1 })
        {
            SCOPED_TRACE (n);
            const auto rgba = MovieProbe::rgbaFrame (temp.getFile(), n);
            ASSERT_EQ (rgba.getSize(), (size_t) (s.width * s.height * 4));
            const auto left = pixelAt (rgba, s.width, s.width / 4, s.height / 2);
            const bool red = n % 2 == 0;
            EXPECT_NEAR (left.r, red ? 255 : 0, 24);
            EXPECT_NEAR (left.b, red ? 0 : 255, 24);
            EXPECT_NEAR (left.a, 255, 2);
            const auto right = pixelAt (rgba, s.width, s.width * 3 / 4, s.height / 2);
            EXPECT_NEAR (right.a, c.alpha ? 0 : 255, 2);
            if (! c.alpha)
                EXPECT_NEAR (right.r, left.r, 24);
        }
    }
}

TEST (FfmpegMovieWriter, GreysComeBackAtTheirOwnLevels)
{
    // A level read with the wrong range drifts the further it lies from mid-grey: 64 would come
    // back as 56, 192 as 205.
    const auto greysComeBack = [] (const WriterCase&, PicturesOnly& movie)
    {
        const auto& s = movie.settings;
        const int greys[] { 64, 128, 192 };
        std::vector<juce::Image> slots;
        for (const auto level : greys)
        {
            juce::Image grey (juce::Image::ARGB, s.width, s.height, false);
            grey.clear (grey.getBounds(), juce::Colour::greyLevel ((float) level / 255.0f));
            slots.push_back (grey);
        }
        ASSERT_TRUE (movie.writeAll (slots)) << movie.error;

        const auto pixels = movie.pixelsAt (s.width / 2, s.height / 2, (int) slots.size());
        ASSERT_EQ (pixels.size(), slots.size());
        for (size_t n = 0; n < pixels.size(); ++n)
        {
            const auto& p = pixels[n];
            EXPECT_NEAR (p.r, greys[n], 3) << greys[n];
            EXPECT_NEAR (p.g, greys[n], 3) << greys[n];
            EXPECT_NEAR (p.b, greys[n], 3) << greys[n];
            EXPECT_NEAR (p.a, 255, 2);
        }
    };
    forEachCase (greysComeBack);
}

TEST (FfmpegMovieWriter, EveryRowComesBackAsPaintedFromEitherPictureFormat)
{
    // The conversion runs in slices on several threads: a slice left out, or rows read with the
    // wrong stride, pixel size or channel order, shows as blocks of another colour. The window
    // paints RGB pictures for a take without alpha and ARGB with it. A grid of greys of many
    // levels, each a little warm (red above blue, few enough that the decoder's colour matrix
    // does not matter), the second picture's rows upside down, so rows a second conversion
    // missed cannot pass with the first one's pixels.
    constexpr int kWidth = 320, kHeight = 240, kBlock = 20, kRowStep = 9, kColumnStep = 8, kWarmth = 12; // greys 20 to 239
    const auto levelOf = [] (int frame, int x, int y)
    {
        const int band = frame == 0 ? y / kBlock : kHeight / kBlock - 1 - y / kBlock;
        return 20 + band * kRowStep + (x / kBlock) * kColumnStep;
    };
    for (const auto& c : kCases)
        for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        {
            if (c.alpha && format == juce::Image::RGB)
                continue;
            SCOPED_TRACE (juce::String (c.extension) + " " + c.codec + (format == juce::Image::RGB ? " RGB" : " ARGB"));
            PicturesOnly movie (c, kWidth, kHeight);
            ASSERT_TRUE (movie.opened) << movie.error;
            std::vector<juce::Image> slots;
            for (int n = 0; n < 2; ++n)
            {
                juce::Image blocks (format, kWidth, kHeight, false, juce::SoftwareImageType());
                for (int y = 0; y < kHeight; y += kBlock)
                    for (int x = 0; x < kWidth; x += kBlock)
                    {
                        const auto level = (juce::uint8) levelOf (n, x, y);
                        blocks.clear ({ x, y, kBlock, kBlock }, juce::Colour ((juce::uint8) (level + kWarmth), level, (juce::uint8) (level - kWarmth)));
                    }
                slots.push_back (blocks);
            }
            ASSERT_TRUE (movie.writeAll (slots)) << movie.error;

            for (int n = 0; n < 2; ++n)
            {
                const auto rgba = MovieProbe::rgbaFrame (movie.file(), n);
                ASSERT_EQ (rgba.getSize(), (size_t) (kWidth * kHeight * 4));
                int wrong = 0;
                // Each block's middle, away from the edges the encoder softens.
                for (int y = kBlock / 2; y < kHeight; y += kBlock)
                    for (int x = kBlock / 2; x < kWidth; x += kBlock)
                    {
                        const auto p = pixelAt (rgba, kWidth, x, y);
                        const int level = levelOf (n, x, y);
                        const bool right = std::abs (p.g - level) <= kColumnStep / 2 && p.r - p.b > kWarmth;
                        if (! right && ++wrong <= 4)
                            ADD_FAILURE() << "frame " << n << " at " << x << ", " << y << ": " << p.r << " " << p.g << " " << p.b << ", painted " << level + kWarmth << " " << level << " " << level - kWarmth;
                    }
                EXPECT_EQ (wrong, 0) << "frame " << n;
            }
        }
}

TEST (FfmpegMovieWriter, AnAlphaMovieGivesBackEveryLevelOfAlphaExactly)
{
    // Every level from 0 to 255 across, over a colour that changes down the picture: the window's
    // pixels are premultiplied and the movie's straight, and neither the conversion nor the
    // encoder may move a level of the alpha. Read at the decoder's own depth and scaled back to
    // eight bits, each level must be the one painted (a conversion to 8-bit RGBA by shifting
    // would move some by one on its own).
    constexpr int kLevels = 256, kRows = 16;
    PicturesOnly movie (kCases[2], kLevels, kRows);
    ASSERT_TRUE (movie.opened) << movie.error;
    juce::Image levels (juce::Image::ARGB, kLevels, kRows, true, juce::SoftwareImageType());
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kLevels; ++x)
            levels.setPixelAt (x, y, juce::Colour ((juce::uint8) (y * 16), (juce::uint8) (255 - y * 16), 90, (juce::uint8) x));
    ASSERT_TRUE (movie.writeAll ({ levels, levels })) << movie.error;

    constexpr int kPlane = kLevels * kRows;
    for (int n = 0; n < 2; ++n)
    {
        const auto planes = MovieProbe::rgbaFrame (movie.file(), n, "yuva444p12le");
        ASSERT_EQ (planes.getSize(), (size_t) kPlane * 2 * 4);
        const auto* alpha = static_cast<const juce::uint16*> (planes.getData()) + 3 * kPlane;
        int wrong = 0;
        for (int i = 0; i < kPlane; ++i)
            if (const auto a = (int) std::lround (alpha[i] * 255.0 / 4095.0); a != i % kLevels && ++wrong <= 4)
                ADD_FAILURE() << "frame " << n << " at " << i % kLevels << ", " << i / kLevels << ": alpha " << a << " (" << alpha[i] << " of 4095)";
        EXPECT_EQ (wrong, 0) << "frame " << n;
    }
}

TEST (FfmpegMovieWriter, RepeatedSlotsShowThePictureBeforeInEveryCodec)
{
    // A slot written with the picture already written repeats it: ProRes copies its packet, which
    // comes out of the threaded encoder frames later, so the copies must still land in order.
    const auto repeatsLandInOrder = [] (const WriterCase& c, PicturesOnly& movie)
    {
        const auto& s = movie.settings;
        const auto red = picture (s.width, s.height, 0, c.alpha), blue = picture (s.width, s.height, 1, c.alpha);
        const std::vector<juce::Image> slots { red, red, red, blue, blue, red, blue, blue };
        ASSERT_TRUE (movie.writeAll (slots)) << movie.error;

        const auto probe = MovieProbe::of (movie.file());
        ASSERT_NE (probe.video(), nullptr);
        EXPECT_EQ (probe.video()->frames, (juce::int64) slots.size());
        EXPECT_TRUE (MovieProbe::playsThrough (movie.file()));
        const auto left = movie.pixelsAt (s.width / 4, s.height / 2, (int) slots.size());
        ASSERT_EQ (left.size(), slots.size());
        for (size_t n = 0; n < left.size(); ++n)
        {
            EXPECT_NEAR (left[n].r, slots[n] == red ? 255 : 0, 24) << n;
            EXPECT_NEAR (left[n].b, slots[n] == red ? 0 : 255, 24) << n;
        }
    };
    forEachCase (repeatsLandInOrder);
}

/** Blocks of eight pixels in colours of the seed's own, which an encoder keeps close. */
juce::Image patchwork (int width, int height, int seed)
{
    juce::Random random (seed);
    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Graphics g (image);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8)
        {
            g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha (1.0f));
            g.fillRect (x, y, 8, 8);
        }
    return image;
}

TEST (FfmpegMovieWriter, AnH264RepeatIsAFrameOfSkipsThatCopiesThePictureBeforeExactlyAndNumbersOn)
{
    // A still window gives the same picture slot after slot; the encoder must not spend a whole
    // picture on each, yet the track stays one frame per slot, a keyframe still comes every two
    // seconds for seeking, and the frames around the copies are numbered as one stream.
    for (const auto& c : kCases)
    {
        if (c.alpha)
            continue;
        SCOPED_TRACE (c.extension);
        PicturesOnly movie (c);
        ASSERT_TRUE (movie.opened) << movie.error;
        const auto& s = movie.settings;
        // Three pictures that stay a while, then a new picture a slot, each written once the
        // writer is ready for it: a keyframe encoded in a repeat's slot is no picture the caller
        // queued, so it must not count as one taken off the queue.
        std::vector<juce::Image> shown;
        std::vector<int> changes { 0, 100, 151 };
        for (int n = 152; n < 168; ++n)
            changes.push_back (n);
        for (int p = 0; p < (int) changes.size(); ++p)
            shown.push_back (patchwork (s.width, s.height, p + 1));
        const int slots = 168;
        std::vector<int> pictureOf;
        for (int n = 0, p = -1; n < slots; ++n)
        {
            if (p + 1 < (int) changes.size() && changes[(size_t) p + 1] == n)
                ++p;
            pictureOf.push_back (p);
            if (n >= 152)
            {
                const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
                while (! movie.writer.readyForVideo() && juce::Time::getMillisecondCounter() < giveUp)
                    juce::Thread::sleep (5);
                ASSERT_TRUE (movie.writer.readyForVideo()) << "slot " << n;
            }
            ASSERT_TRUE (movie.writer.writeVideoFrame (shown[(size_t) p], n, movie.error)) << movie.error;
        }
        ASSERT_TRUE (movie.writer.finish (movie.error)) << movie.error;

        const auto probe = MovieProbe::of (movie.file());
        ASSERT_NE (probe.video(), nullptr);
        EXPECT_EQ (probe.video()->frames, slots);
        EXPECT_EQ (probe.video()->frameRate, juce::String (s.fps) + "/1");
        EXPECT_TRUE (MovieProbe::playsThrough (movie.file()));

        int maxFrameNumber = 0;
        const auto packets = MovieProbe::h264Packets (movie.file(), maxFrameNumber);
        ASSERT_EQ ((int) packets.size(), slots);
        ASSERT_GT (maxFrameNumber, 0);
        int smallestPicture = std::numeric_limits<int>::max(), lastKey = -1, expected = 0;
        for (int n = 0; n < slots; ++n)
        {
            const auto& packet = packets[(size_t) n];
            ASSERT_FALSE (packet.frameNumbers.empty()) << n;
            if (packet.key)
            {
                EXPECT_LE (n - lastKey, 2 * s.fps) << n;
                // A repeat is a keyframe only where one is due: a still take of keyframes is a
                // whole picture a slot.
                if (n > 0 && pictureOf[(size_t) n] == pictureOf[(size_t) n - 1])
                    EXPECT_GE (n - lastKey, 2 * s.fps) << "slot " << n << " repeats its picture as a keyframe before one was due";
                lastKey = n;
            }
            if (packet.idr)
                expected = 0;
            for (const auto number : packet.frameNumbers)
                EXPECT_EQ (number, expected) << "slot " << n;
            expected = (expected + 1) % maxFrameNumber;
            if (n == 0 || pictureOf[(size_t) n] != pictureOf[(size_t) n - 1])
                smallestPicture = juce::jmin (smallestPicture, packet.bytes);
        }
        EXPECT_TRUE (packets.front().key);
        EXPECT_GT (lastKey, 0) << "no keyframe after the first in a still stretch";
        EXPECT_LE (slots - lastKey, 2 * s.fps);
        for (int n = 1; n < slots; ++n)
            if (! packets[(size_t) n].key && pictureOf[(size_t) n] == pictureOf[(size_t) n - 1])
                EXPECT_LT (packets[(size_t) n].bytes * 10, smallestPicture) << "slot " << n << " encoded its picture again";

        const auto frames = MovieProbe::rgbaFrames (movie.file());
        const auto frameBytes = (size_t) (s.width * s.height * 4);
        ASSERT_EQ (frames.getSize(), frameBytes * (size_t) slots);
        const auto* data = static_cast<const juce::uint8*> (frames.getData());
        for (int n = 0; n < slots; ++n)
        {
            const auto* frame = data + frameBytes * (size_t) n;
            if (n > 0 && ! packets[(size_t) n].key && pictureOf[(size_t) n] == pictureOf[(size_t) n - 1])
                EXPECT_EQ (std::memcmp (frame, frame - frameBytes, frameBytes), 0) << "slot " << n << " is no copy of the one before";
            const auto& source = shown[(size_t) pictureOf[(size_t) n]];
            double error = 0.0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                {
                    const auto* p = frame + ((size_t) y * (size_t) s.width + (size_t) x) * 4;
                    const auto want = source.getPixelAt (x, y);
                    error += std::abs (p[0] - want.getRed()) + std::abs (p[1] - want.getGreen()) + std::abs (p[2] - want.getBlue());
                }
            EXPECT_LT (error / (3.0 * s.width * s.height), 12.0) << "slot " << n << " does not show its picture";
        }
    }
}

TEST (FfmpegMovieWriter, EveryThreadThatEncodesPicturesGivesWayToTheSound)
{
    // Where the audio device's thread is not real-time, encoders at its priority on a loaded
    // machine make it skip whole periods of the input: the writer's thread and the codec's run
    // below the caller's, which stays as it was.
    const auto self = (int) ::syscall (SYS_gettid);
    const auto callerNice = niceOf (self);
    // A suite run at the lowest priority there is (nice 19) leaves the encoders nowhere lower to
    // go: their threads are still counted and the caller kept as it was, but not compared.
    constexpr int kLowest = 19;
    const bool roomBelow = callerNice < kLowest;
    // ThreadSanitizer's runtime starts a thread of its own, at the caller's priority, with the
    // process's first thread: made here, it is not counted among the writer's.
    std::thread ([] {}).join();
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + c.codec);
        const auto before = threadIds();
        PicturesOnly movie (c, 320, 240);
        ASSERT_TRUE (movie.opened) << movie.error;
        std::vector<int> made;
        for (const auto id : threadIds())
            if (before.count (id) == 0)
                made.push_back (id);
        EXPECT_GE (made.size(), 2u) << "the writer's own thread and the codec's";
        for (const auto id : made)
            if (roomBelow)
                EXPECT_GT (niceOf (id), callerNice) << "thread " << id << " " << juce::File ("/proc/self/task/" + juce::String (id) + "/comm").loadFileAsString();
        EXPECT_EQ (niceOf (self), callerNice);
        ASSERT_TRUE (movie.writer.finish (movie.error)) << movie.error;
    }
    if (! roomBelow)
        GTEST_SKIP() << "run at nice " << callerNice << ": no thread can run below it";

    // An application started niced past the encoders' own lowering still has them below it.
    std::thread ([callerNice]
                 {
                     const auto opener = (int) ::syscall (SYS_gettid);
                     ::setpriority (PRIO_PROCESS, (id_t) opener, juce::jmin (kLowest - 1, callerNice + 12));
                     const auto openerNice = niceOf (opener);
                     const auto before = threadIds();
                     PicturesOnly movie (kCases[0], 320, 240);
                     ASSERT_TRUE (movie.opened) << movie.error;
                     for (const auto id : threadIds())
                         if (before.count (id) == 0)
                             EXPECT_GT (niceOf (id), openerNice) << "thread " << id;
                     ASSERT_TRUE (movie.writer.finish (movie.error)) << movie.error; })
        .join();
}

TEST (FfmpegMovieWriter, RowsOfTwoColoursMeetInTheirChromaOnEveryRow)
{
    // Rows alternate warm and cool grey; the movie keeps one colour for each pair of rows, their
    // mean, so every row comes back neutral. A conversion that takes a pair's colour from one of
    // its rows (as FFmpeg's conversion of RGB pictures in slices does at each slice's edge) shows
    // a warm or cool line there.
    constexpr int kWidth = 320, kHeight = 240, kTint = 32;
    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        SCOPED_TRACE (format == juce::Image::RGB ? "RGB" : "ARGB");
        const juce::TemporaryFile temp (".mp4");
        FfmpegMovieWriter writer;
        auto s = settingsFor (temp.getFile(), kCases[0], kWidth, kHeight);
        s.audioTracks = 0;
        juce::String error;
        ASSERT_TRUE (writer.open (s, error)) << error;
        juce::Image stripes (format, kWidth, kHeight, false, juce::SoftwareImageType());
        for (int y = 0; y < kHeight; ++y)
        {
            const int tint = y % 2 == 0 ? kTint : -kTint;
            stripes.clear ({ 0, y, kWidth, 1 }, juce::Colour ((juce::uint8) (128 + tint), (juce::uint8) 128, (juce::uint8) (128 - tint)));
        }
        ASSERT_TRUE (writer.writeVideoFrame (stripes, 0, error)) << error;
        ASSERT_TRUE (writer.finish (error)) << error;

        const auto rgba = MovieProbe::rgbaFrame (temp.getFile(), 0);
        ASSERT_EQ (rgba.getSize(), (size_t) (kWidth * kHeight * 4));
        int tinted = 0;
        for (int y = 2; y < kHeight - 2; ++y) // the picture's own top and bottom pairs have no neighbour to blend with
        {
            const auto p = pixelAt (rgba, kWidth, kWidth / 2, y);
            if (std::abs (p.r - p.b) > kTint / 2 && ++tinted <= 4)
                ADD_FAILURE() << "row " << y << ": " << p.r << " " << p.g << " " << p.b;
        }
        EXPECT_EQ (tinted, 0);
    }
}

TEST (FfmpegMovieWriter, EverySampleWrittenIsInTheTrack)
{
    // Lengths just past the codec's frame of 1024 samples and just short of the next.
    for (const auto& c : { kCases[0], kCases[2] })
        for (const juce::int64 samples : { (juce::int64) 1024 * 50 + 1, (juce::int64) 1024 * 51 - 1 })
        {
            SCOPED_TRACE (juce::String (c.extension) + " " + c.codec + " " + juce::String (samples));
            const juce::TemporaryFile temp (c.extension);
            FfmpegMovieWriter writer;
            const auto s = settingsFor (temp.getFile(), c);
            juce::String error;
            ASSERT_TRUE (writer.open (s, error)) << error;
            const auto frames = (juce::int64) std::ceil ((double) samples / kRate * s.fps);
            for (juce::int64 n = 0; n < frames; ++n)
                ASSERT_TRUE (writer.writeVideoFrame (picture (s.width, s.height, n, c.alpha), n, error)) << error;
            for (juce::int64 done = 0; done < samples; done += kChunk)
            {
                const int count = (int) juce::jmin ((juce::int64) kChunk, samples - done);
                for (int t = 0; t < s.audioTracks; ++t)
                    ASSERT_TRUE (writer.writeAudio (t, tone (t, done, count).data(), count, done, error)) << error;
            }
            ASSERT_TRUE (writer.finish (error)) << error;

            // The codec's own framing may round the end by a few samples, never by a frame.
            for (const auto& track : MovieProbe::of (temp.getFile()).audio())
                EXPECT_NEAR ((double) track.endTicks(), (double) samples, kRate / 1000.0) << track.title;
        }
}

TEST (FfmpegMovieWriter, AudioIsPlacedByItsMovieTime)
{
    // An overlap is dropped (track 1) and a gap becomes silence (track 2), so each track stays in
    // step with the video: both end at 0.75 s.
    const juce::TemporaryFile temp (".mp4");
    FfmpegMovieWriter writer;
    const auto s = settingsFor (temp.getFile(), kCases[0]);
    juce::String error;
    ASSERT_TRUE (writer.open (s, error)) << error;
    for (juce::int64 n = 0; n < s.fps; ++n)
        ASSERT_TRUE (writer.writeVideoFrame (picture (s.width, s.height, n, false), n, error)) << error;

    const auto quarter = (int) kRate / 4;
    const auto write = [&] (int track, int fromQuarter, int quarters)
    { return writer.writeAudio (track, tone (track, fromQuarter * quarter, quarters * quarter).data(), quarters * quarter, fromQuarter * quarter, error); };
    ASSERT_TRUE (write (0, 0, 2)) << error;
    ASSERT_TRUE (write (0, 1, 2)) << error; // its first half already written
    ASSERT_TRUE (write (1, 0, 1)) << error;
    ASSERT_TRUE (write (1, 2, 1)) << error; // a quarter after the last
    ASSERT_TRUE (writer.finish (error)) << error;

    const auto audio = MovieProbe::of (temp.getFile()).audio();
    ASSERT_EQ (audio.size(), 2u);
    for (const auto& track : audio)
        EXPECT_NEAR (track.endSeconds(), 0.75, 0.5 / s.fps) << track.title;
}

TEST (FfmpegMovieWriter, AFullDiskRefusesTheTakeWithTheSystemsReason)
{
    // The movie's header is written as the file opens, so a full disk is found before the take.
    FfmpegMovieWriter writer;
    const juce::File full ("/dev/full");
    juce::String error;
    EXPECT_FALSE (writer.open (settingsFor (full, kCases[0]), error));
    EXPECT_TRUE (error.startsWith ("Writing the video file failed: No space left on device")) << error;
    EXPECT_TRUE (full.exists()) << "only a plain file the writer made is removed";

    juce::String later;
    EXPECT_FALSE (writer.writeVideoFrame (picture (64, 48, 0, false), 0, later));
    EXPECT_FALSE (writer.finish (later));
}

TEST (FfmpegMovieWriter, AFileSizeLimitEndsTheTakeInsteadOfTheApplication)
{
    const juce::TemporaryFile temp (".mov");
    constexpr juce::int64 kLimit = 200000;
    FfmpegMovieWriter writer;
    const auto s = settingsFor (temp.getFile(), kCases[1], 320, 240);
    juce::String error;
    {
        const ScopedFileSizeLimit limit ((rlim_t) kLimit);
        ASSERT_TRUE (writer.open (s, error)) << error;
        juce::Random random (11);
        bool wrote = true;
        for (juce::int64 n = 0; n < 300 && wrote; ++n)
        {
            // Audio alongside, as in a take: without it the muxer holds the pictures back.
            const auto from = n * (juce::int64) kRate / s.fps, count = (juce::int64) kRate / s.fps;
            wrote = writer.writeVideoFrame (noise (s.width, s.height, random), n, error);
            for (int t = 0; t < s.audioTracks && wrote; ++t)
                wrote = writer.writeAudio (t, tone (t, from, (int) count).data(), (int) count, from, error);
        }
        EXPECT_FALSE (wrote);
        EXPECT_EQ (error, "File too large"); // the take words it
        EXPECT_FALSE (writer.finish (error));
    }
    EXPECT_LE (temp.getFile().getSize(), kLimit);
    EXPECT_LE (writer.bytesWritten(), kLimit);

    // Every call after the failure repeats it rather than pretending to write.
    juce::String later;
    EXPECT_FALSE (writer.writeVideoFrame (picture (s.width, s.height, 0, false), 1000, later));
    EXPECT_EQ (later, error);
}

TEST (FfmpegMovieWriter, AFifoWhoseReaderLeavesEndsTheTakeWithBrokenPipeNotTheProcess)
{
    // Under SIGPIPE's default, which ends the process, as in any program that keeps it: the
    // writer must fail the take with the reason instead.
    const auto disposition = std::signal (SIGPIPE, SIG_DFL);
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto fifo = folder.getFile().getChildFile ("take.mov");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A reader first, so the writer's open does not wait for one; it leaves once the take runs.
    const int reader = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    FfmpegMovieWriter writer;
    const auto s = settingsFor (fifo, kCases[1], 320, 240);
    juce::String error;
    bool wrote = writer.open (s, error);
    ::close (reader);

    juce::Random random (5);
    for (juce::int64 n = 0; n < 300 && wrote; ++n)
    {
        const auto from = n * (juce::int64) kRate / s.fps, count = (juce::int64) kRate / s.fps;
        wrote = writer.writeVideoFrame (noise (s.width, s.height, random), n, error);
        for (int t = 0; t < s.audioTracks && wrote; ++t)
            wrote = writer.writeAudio (t, tone (t, from, (int) count).data(), (int) count, from, error);
    }
    EXPECT_FALSE (wrote && writer.finish (error));
    EXPECT_TRUE (error.contains ("Broken pipe")) << error;
    EXPECT_TRUE (fifo.exists()) << "only a plain file the writer made is removed";
    folder.getFile().deleteRecursively();
    std::signal (SIGPIPE, disposition);
}

TEST (FfmpegMovieWriter, BytesWrittenGrowsWhileAnotherThreadReadsIt)
{
    const juce::TemporaryFile temp (".mp4");
    FfmpegMovieWriter writer;
    const auto s = settingsFor (temp.getFile(), kCases[0], 160, 120);
    juce::String error;
    ASSERT_TRUE (writer.open (s, error)) << error;

    std::atomic<bool> done { false };
    std::atomic<bool> shrank { false };
    std::thread reader ([&]
                        {
                            juce::int64 last = 0;
                            while (! done.load())
                            {
                                const auto now = writer.bytesWritten();
                                if (now < last)
                                    shrank = true;
                                last = now;
                            } });

    juce::Random random (3);
    for (juce::int64 n = 0; n < 30; ++n)
        ASSERT_TRUE (writer.writeVideoFrame (noise (s.width, s.height, random), n, error)) << error;
    const auto midway = writer.bytesWritten();
    ASSERT_TRUE (writer.finish (error)) << error;
    done = true;
    reader.join();

    EXPECT_GT (midway, 0);
    EXPECT_FALSE (shrank.load());
    EXPECT_EQ (writer.bytesWritten(), temp.getFile().getSize());
}

TEST (FfmpegMovieWriter, AFileThatCannotBeMadeSaysSoAndLeavesNothing)
{
    const juce::TemporaryFile folder;
    const auto inMissingFolder = folder.getFile().getChildFile ("missing").getChildFile ("take.mp4");
    FfmpegMovieWriter writer;
    juce::String error;
    EXPECT_FALSE (writer.open (settingsFor (inMissingFolder, kCases[0]), error));
    EXPECT_EQ (error, VideoTakeTexts::cannotCreateFile);

    juce::String after;
    EXPECT_FALSE (writer.finish (after));
    EXPECT_TRUE (after.isNotEmpty());
}

TEST (VideoTakeTexts, AFailedWriteGivesItsReasonAndTheFreeSpaceWhenLittleIsLeft)
{
    struct Case
    {
        const char* reason;
        juce::int64 freeBytes;
        const char* expected;
    };
    const Case cases[] {
        { "No space left on device", 1500000000, "Writing the video file failed: No space left on device \xe2\x80\x94 only 1500 MB free on disk." },
        { "File too large.", 20000999999, "Writing the video file failed: File too large \xe2\x80\x94 only 20000 MB free on disk." },
        { "No space left on device", 20001000000, "Writing the video file failed: No space left on device." },
        { "", -1, "Writing the video file failed: unknown error." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VideoTakeTexts::writeFailed (c.reason, c.freeBytes), juce::String (juce::CharPointer_UTF8 (c.expected)));
}
