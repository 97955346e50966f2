/*
 * Turns the sample paths of a pack into files and decodes those files into memory. resolve() comes
 * first: it joins the path to the pack's folder and checks that the result stays inside and is an
 * existing regular file. read() checks the file and its declared format before it reserves memory,
 * then copies the frames in blocks and keeps the file's first loop if it fits. Both report trouble
 * as a failed Result, after which the sample passed to read() may be partly filled.
 */
#include "sfz/SampleLoader.h"

#include "base/NumberText.h"
#include "base/RegularFile.h"
#include "sfz/AudioFileVetting.h"

#include <filesystem>

namespace sfz
{
namespace
{
    constexpr int kFramesPerRead = 65536;

    // Follows symbolic links. Any error, such as a missing file, gives an empty path, which
    // isInside() counts as outside.
    std::filesystem::path canonical (const juce::File& file)
    {
        std::error_code error;
        auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
        return error ? std::filesystem::path() : path;
    }

    bool isInside (const std::filesystem::path& child, const std::filesystem::path& folder)
    {
        if (child.empty() || folder.empty())
            return false;

        // Compares whole path components: seen from "/pack", the file "/pack2/a.wav" is
        // "../pack2/a.wav" and so outside, though the names share a prefix.
        const auto relative = child.lexically_relative (folder);
        return ! relative.empty() && *relative.begin() != ".." && ! relative.is_absolute();
    }
} // namespace

SampleLoader::SampleLoader()
{
    formats.registerBasicFormats();
}

juce::Result SampleLoader::resolve (const juce::File& packFolder, const juce::String& defaultPath, const juce::String& path, juce::File& resolved)
{
    // The default path is a text prefix, not necessarily a folder: "wav/soft_" and "a.wav" give
    // "wav/soft_a.wav".
    const auto relative = (defaultPath + path).replaceCharacter ('\\', '/');

    if (relative.startsWithChar ('/') || juce::File::isAbsolutePath (relative) || relative.containsChar (0))
        return juce::Result::fail ("sample '" + path + "' is an absolute path");

    const auto candidate = packFolder.getChildFile (relative);
    const auto folder = canonical (packFolder);

    // Works on the text alone, before the disk is asked about the candidate. The later check
    // follows links, which needs the file to exist.
    if (! isInside (std::filesystem::path (candidate.getFullPathName().toStdString()).lexically_normal(),
                    std::filesystem::path (packFolder.getFullPathName().toStdString()).lexically_normal()))
        return juce::Result::fail ("sample '" + path + "' lies outside the instrument's folder");

    if (! candidate.exists())
        return juce::Result::fail ("sample '" + path + "' is missing");

    if (! isInside (canonical (candidate), folder))
        return juce::Result::fail ("sample '" + path + "' lies outside the instrument's folder");

    if (! RegularFile::check (candidate))
        return juce::Result::fail ("sample '" + path + "' is not a file");

    resolved = candidate;
    return juce::Result::ok();
}

juce::Result SampleLoader::read (const juce::File& file, Sample& sample, const std::function<bool()>& shouldCancel)
{
    const auto name = "sample '" + file.getFileName() + "'";

    if (! RegularFile::check (file))
        return juce::Result::fail (name + " is not a file");

    // JUCE's readers trust the lengths a file declares before any check below could run.
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return juce::Result::fail (name + " cannot be opened");

        if (const auto vetted = AudioFileVetting::check (in); vetted.failed())
            return juce::Result::fail (name + " is not a readable audio file: " + vetted.getErrorMessage());
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return juce::Result::fail (name + " is not a readable audio file");

    const auto numFrames = reader->lengthInSamples;
    const auto numChannels = static_cast<int> (reader->numChannels);

    if (numFrames <= 0 || numChannels <= 0 || reader->sampleRate < 1000.0 || reader->sampleRate > 768000.0)
        return juce::Result::fail (name + " holds no audio");

    // Also keeps the frame count within int for setSize() and the byte product below within int64.
    if (numFrames > kMaxFramesPerSample)
        return juce::Result::fail (name + " is too long");

    // Uncompressed formats state their data size: a file shorter than that is truncated, and
    // JUCE would pad the missing part with silence.
    if (reader->usesFloatingPointData || reader->bitsPerSample > 0)
    {
        const auto wavOrAiff = file.hasFileExtension ("wav;wave;aif;aiff");
        // For 24-bit stereo this is 2 * 3 = 6 bytes, so 1,000,000 frames need a file of at least
        // 6,000,000 bytes.
        const auto bytesPerFrame = static_cast<juce::int64> (numChannels) * (reader->bitsPerSample / 8);
        if (wavOrAiff && bytesPerFrame > 0 && numFrames * bytesPerFrame > file.getSize())
            return juce::Result::fail (name + " is truncated");
    }

    // Channels after the second are dropped.
    const auto keptChannels = juce::jmin (numChannels, 2);
    sample.frames.setSize (keptChannels, static_cast<int> (numFrames));
    sample.sampleRate = reader->sampleRate;

    // The longest accepted sample takes 1024 blocks, and a cancel is noticed before each one.
    for (juce::int64 start = 0; start < numFrames; start += kFramesPerRead)
    {
        if (shouldCancel && shouldCancel())
            return juce::Result::fail ("cancelled");

        const auto count = static_cast<int> (juce::jmin<juce::int64> (kFramesPerRead, numFrames - start));
        if (! reader->read (&sample.frames, static_cast<int> (start), count, start, true, keptChannels > 1))
            return juce::Result::fail (name + " could not be read");
    }

    const auto& meta = reader->metadataValues;
    if (NumberText::readInt64 (meta.getValue ("NumSampleLoops", "0")) > 0)
    {
        const auto start = NumberText::readInt64 (meta.getValue ("Loop0Start", "-1"));
        const auto end = NumberText::readInt64 (meta.getValue ("Loop0End", "-1"));
        // The end frame is inclusive, so it must lie below numFrames. A loop that doesn't fit is
        // ignored and the fields keep their values, without failing the file.
        if (start >= 0 && end > start && end < numFrames)
        {
            sample.loopStart = start;
            sample.loopEnd = end;
        }
    }

    return juce::Result::ok();
}
} // namespace sfz
