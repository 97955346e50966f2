/*
 * Checks how the third-party notices are parsed and whether they match the build. creditsIn turns
 * a text into names and licences, while text and credits serve the notices the program carries,
 * which must equal the file in the source folder and the one laid out with the application. The
 * last test goes the other way: it has readelf list the libraries the built executable needs and
 * looks for a credit for them, so it depends on that tool and on a built application.
 */
#include "base/ThirdPartyNotices.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>

using Credit = ThirdPartyNotices::Credit;

TEST (ThirdPartyNotices, ReadsEachEntryWithItsLicenceUpToTheLicenceTexts)
{
    // An entry starts with a star and a space in the first column. Its licence is what the bracket
    // before the first colon holds, so the later "(words)" and the second colon do not matter. The
    // last line has the form of an entry too, but it stands behind the heading underlined with
    // dashes, among the licence texts.
    const juce::String text = "Intro line (not an entry): words.\n"
                              "\n"
                              "* Lib One (MIT): what for; more (words) here: and so on.\n"
                              "  * an indented line continues the entry\n"
                              "* Two Things (LGPL-2.1-or-later; GPL-2.0-or-later): both.\n"
                              "*Not an entry (MIT): no space after the star.\n"
                              "* No Licence: given.\n"
                              "\n"
                              "Font name\n"
                              "---------\n"
                              "* A licence text's list item (X): not an entry.\n";
    // An entry without a bracket is still listed, with an empty licence.
    const std::vector<Credit> expected {
        { "Lib One", "MIT" },
        { "Two Things", "LGPL-2.1-or-later; GPL-2.0-or-later" },
        { "No Licence", {} },
    };
    EXPECT_EQ (ThirdPartyNotices::creditsIn (text), expected);
    EXPECT_TRUE (ThirdPartyNotices::creditsIn ({}).empty());
}

TEST (ThirdPartyNotices, TheProgramCarriesTheFileItLaysOutAndCreditsWhatTheBuildUses)
{
    const auto source = TestPaths::sourceFolder().getChildFile ("resources").getChildFile (ThirdPartyNotices::kFileName);
    const auto laidOut = TestPaths::appFolder().getChildFile ("Resources").getChildFile (ThirdPartyNotices::kFileName);
    ASSERT_TRUE (source.existsAsFile());
    // Comparing both copies with the source tells a stale text in the program from a stale file
    // beside it.
    EXPECT_EQ (ThirdPartyNotices::text(), source.loadFileAsString());
    EXPECT_EQ (laidOut.loadFileAsString(), source.loadFileAsString());

    std::map<juce::String, juce::String> licences;
    for (const auto& credit : ThirdPartyNotices::credits())
    {
        EXPECT_TRUE (credit.licence.isNotEmpty()) << credit.name;
        // Two entries of one name would share a slot, and the later licence would win.
        licences[credit.name] = credit.licence;
        // Neither sfizz nor melatonin_blur is in this build (its own sampler and blur are), nor ASIO.
        for (const auto* absent : { "sfizz", "melatonin", "ASIO" })
            EXPECT_FALSE (credit.name.contains (absent)) << credit.name;
    }
    for (const auto* name : { "JUCE 7", "Steinberg VST3 SDK", "FFmpeg", "FFTW 3", "PipeWire", "FreeType", "libjpeg-turbo", "OpenSSL 3", "Boost", "IBM Plex Sans and IBM Plex Mono", "Bravura and Petaluma" })
        EXPECT_EQ (licences.count (name), 1u) << name;
    // For a missing name operator[] inserts an empty licence, so the check fails without a crash.
    EXPECT_EQ (licences["IBM Plex Sans and IBM Plex Mono"], "OFL-1.1");
}

TEST (ThirdPartyNotices, EveryLibraryTheApplicationLinksIsCredited)
{
    // The shared libraries the executable names (readelf), each mapped to the entry crediting
    // it; the C and C++ runtimes of the system's compiler need none.
    const std::map<juce::String, juce::String> creditOf {
        { "libssl", "OpenSSL 3" },
        { "libcrypto", "OpenSSL 3" },
        { "libfftw3f", "FFTW 3" },
        { "libgif", "giflib" },
        { "libEGL", "libglvnd" },
        { "libGLESv2", "libglvnd" },
        { "libv4l2", "libv4l" },
        { "libpulse", "PulseAudio client library" },
        { "libjack", "JACK" },
        { "libpipewire-0.3", "PipeWire" },
        { "libasound", "ALSA library" },
        { "libfreetype", "FreeType" },
        { "libz", "zlib" },
        { "libcurl-gnutls", "libcurl" },
        { "libcurl", "libcurl" },
        { "libpng16", "libpng" },
        { "libjpeg", "libjpeg-turbo" },
        { "libFLAC", "FLAC, Ogg and Vorbis" },
        { "libvorbis", "FLAC, Ogg and Vorbis" },
        { "libvorbisenc", "FLAC, Ogg and Vorbis" },
        { "libvorbisfile", "FLAC, Ogg and Vorbis" },
        { "libogg", "FLAC, Ogg and Vorbis" },
    };
    const juce::StringArray runtimes { "libstdc++", "libm", "libgcc_s", "libc", "ld-linux-x86-64", "libatomic" };

    juce::StringArray credited;
    for (const auto& credit : ThirdPartyNotices::credits())
        credited.add (credit.name);

    const auto app = TestPaths::appFolder().getChildFile ("Tonarium");
    ASSERT_TRUE (app.existsAsFile());
    juce::ChildProcess readelf;
    // The array form passes the path as one argument, even with blanks in it. The dynamic section
    // names the libraries linked directly, not those that they need in turn.
    ASSERT_TRUE (readelf.start (juce::StringArray { "readelf", "-d", app.getFullPathName() }));
    const auto dynamic = readelf.readAllProcessOutput();
    int needed = 0;
    for (const auto& line : juce::StringArray::fromLines (dynamic))
    {
        if (! line.contains ("(NEEDED)"))
            continue;
        ++needed;
        // An entry such as [libz.so.1] becomes libz. The cut is at the first ".so", so a version
        // in front of it stays, as in libpipewire-0.3.
        const auto library = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf (".so", false, false);
        // An instrumented build links its sanitizer's runtime, which no release carries.
        if (runtimes.contains (library) || library.startsWith ("libclang_rt."))
            continue;
        SCOPED_TRACE (library);
        const auto entry = creditOf.find (library);
        // Must end the test when nothing is found, since the next check dereferences the iterator.
        ASSERT_NE (entry, creditOf.end()) << "a linked library the notices do not credit";
        EXPECT_TRUE (credited.contains (entry->second)) << entry->second;
    }
    // If readelf started but printed nothing useful, the loop would check nothing and the test
    // would pass without this. The count includes the runtimes skipped above.
    EXPECT_GT (needed, 10) << dynamic;
}
