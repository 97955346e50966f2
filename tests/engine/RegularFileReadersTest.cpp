/*
 * Points several readers at paths that exist but are not regular files and expects each to refuse
 * them, then shows that an ordinary small file still gets through. NotFiles builds those paths on
 * disk for the first test and removes them when it ends; the second test is the counterpart that
 * keeps a blanket refusal from passing.
 */
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "engine/midifile/MidiFileReader.h"
#include "sfz/Sfizz.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** A device that reads for ever, a FIFO nobody writes to, and a directory. */
struct NotFiles
{
    juce::TemporaryFile folder { "not-files" };
    juce::File fifo, directory;

    NotFiles()
    {
        folder.getFile().createDirectory();
        fifo = folder.getFile().getChildFile ("pipe.mid");
        directory = folder.getFile().getChildFile ("folder.mid");
        directory.createDirectory();
        ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
    }

    ~NotFiles() { folder.getFile().deleteRecursively(); }

    std::vector<juce::File> all() const { return { juce::File ("/dev/zero"), fifo, directory }; }
};
} // namespace

TEST (RegularFileReaders, DevicesFifosAndFoldersGetTheReadersErrorAtOnce)
{
    const NotFiles paths;
    // Had mkfifo failed, the loop could pass on a merely missing path, since "File not found" is
    // accepted below.
    ASSERT_TRUE (paths.fifo.exists());

    // No timeout guards this loop: a plain blocking open of the FIFO waits for a writer, so a
    // regression may hang here instead of failing.
    for (const auto& file : paths.all())
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_FALSE (RegularFile::check (file));

        juce::MemoryBlock bytes;
        EXPECT_EQ (RegularFile::read (file, 1 << 20, bytes), RegularFile::ReadOutcome::notRegular);

        const auto midi = MidiFileReader::read (file);
        EXPECT_EQ (midi.schedule, nullptr);
        EXPECT_TRUE (midi.error == "Could not read " + file.getFileName() || midi.error == "File not found: " + file.getFileName()) << midi.error;

        sfz::Sfizz sampler;
        EXPECT_FALSE (sampler.loadSfzFile (file.getFullPathName().toStdString()));
        EXPECT_TRUE (sampler.getLastLoadError() == "the file cannot be read" || sampler.getLastLoadError() == "the file does not exist")
            << sampler.getLastLoadError();

        EXPECT_EQ (SafeXml::parse (file), nullptr);
    }
}

TEST (RegularFileReaders, ReadsARegularFileWithinItsLimit)
{
    const juce::TemporaryFile file (".txt");
    ASSERT_TRUE (file.getFile().replaceWithText ("<a/>"));

    juce::MemoryBlock bytes;
    // The text is four bytes, so a limit of 4 just admits it and 3 is one short: the limit is
    // inclusive.
    EXPECT_EQ (RegularFile::read (file.getFile(), 4, bytes), RegularFile::ReadOutcome::ok);
    EXPECT_EQ (bytes.toString(), juce::String ("<a/>"));
    EXPECT_EQ (RegularFile::read (file.getFile(), 3, bytes), RegularFile::ReadOutcome::tooLarge);
    EXPECT_NE (SafeXml::parse (file.getFile()), nullptr);
}
