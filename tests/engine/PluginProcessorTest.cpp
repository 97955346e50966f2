/*
 * Builds whole processors, standalone and hosted, and checks their start, defaults, settings and
 * teardown. The fixture wipes the preferences file and the analytics state before each test, so a
 * processor made in the test body starts from its defaults. Internal state is read through a
 * probe, while the order of start and teardown is read from the log file. Those log checks see
 * only what follows the last start banner, so teardown can be compared only after the processor's
 * scope has closed and before another one starts.
 */
#include "engine/PluginProcessor.h"

#include "platform/VideoRecorder.h"

#include "base/AppPaths.h"
#include "engine/midi/MidiTracks.h"
#include "online/TonariumAnalytics.h"
#include "support/TestPaths.h"

#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"

#include <gtest/gtest.h>

namespace
{
/** The processor's log lines written after the last start banner of the log file (lines of the
    analytics service, which the processor attaches, are left out). */
juce::StringArray linesSinceLastBanner()
{
    juce::StringArray lines;
    lines.addLines (AppPaths::logFile().loadFileAsString());

    // The loop runs on to the end, so the last banner wins over those of earlier processors in the
    // same file. Without any banner it stays -1 and the whole file is read.
    int start = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains ("--- Tonarium starting (format: "))
            start = i;

    juce::StringArray result;
    // Lines without the separator are dropped. Only the first separator splits a line, so a later
    // one stays part of the text.
    for (int i = juce::jmax (0, start); i < lines.size(); ++i)
        if (lines[i].contains (" | "))
            if (auto text = lines[i].fromFirstOccurrenceOf (" | ", false, false); ! text.startsWith ("Analytics: "))
                result.add (text);

    return result;
}

/** Stands in for the platform's window recorder: counts stop requests. */
class ProcessorVideoRecorder final : public VideoRecorder
{
public:
    // The count belongs to the test, because the recorder is destroyed together with the processor
    // and could not be asked afterwards.
    explicit ProcessorVideoRecorder (int& stopsToCount)
        : stops (stopsToCount)
    {
    }

    // Reports success without keeping or calling any of the callbacks.
    bool start (void*, const Config&, PullAudio, ErrorCallback, StoppedCallback) override { return true; }
    void stop() override { ++stops; }

private:
    int& stops;
};

class PluginProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both resets come before the test makes its processor, which creates the preferences file
        // as it starts.
        TonariumAnalytics::state() = {};
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
    }
};
} // namespace

TEST_F (PluginProcessorTest, StandaloneBannerAndTeardownLinesComeInOrder)
{
    {
        // Must come before the processor, which takes its format while being constructed. The
        // inner braces destroy the processor before the log is read.
        const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
        AudioPluginAudioProcessor processor;
    }

    const juce::StringArray expected {
        "--- Tonarium starting (format: Standalone) ---",
        "shutdown: processor teardown begin",
        "shutdown: auto-updater begin",
        "shutdown: auto-updater done",
        "shutdown: processor teardown body done (members destruct after this line)",
    };
    // The whole list is compared, so an extra line fails as surely as a missing or misplaced one.
    EXPECT_EQ (linesSinceLastBanner(), expected);
    EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().existsAsFile()); // created at start
}

TEST_F (PluginProcessorTest, TeardownStopsARunningVideoRecorderFirst)
{
    int stops = 0;
    {
        AudioPluginAudioProcessor processor;
        ProcessorProbe::videoRecorder (processor) = std::make_unique<ProcessorVideoRecorder> (stops);
    }

    // Exactly one: a second stop during teardown would fail too.
    EXPECT_EQ (stops, 1);
    // The banner says Undefined because no wrapper type was set for this processor.
    const juce::StringArray expected {
        "--- Tonarium starting (format: Undefined) ---",
        "shutdown: processor teardown begin",
        "shutdown: stopping video recorder",
        "shutdown: auto-updater begin",
        "shutdown: auto-updater done",
        "shutdown: processor teardown body done (members destruct after this line)",
    };
    EXPECT_EQ (linesSinceLastBanner(), expected);
}

TEST_F (PluginProcessorTest, StandaloneHasOnlyAStereoOutputBus)
{
    {
        // The braces matter here as well: the standalone type has to end before the hosted
        // processor below is made, or that one would have no input bus.
        const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
        AudioPluginAudioProcessor processor;
        EXPECT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (processor.getBusCount (true), 0);
        ASSERT_EQ (processor.getBusCount (false), 1);
        EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Output"));
        EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    }

    // Hosted as a plug-in, it also takes a stereo input.
    AudioPluginAudioProcessor hosted;
    ASSERT_EQ (hosted.getBusCount (true), 1);
    EXPECT_EQ (hosted.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (hosted.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
}

TEST_F (PluginProcessorTest, WrapperDescriptionsFollowJuceNumbering)
{
    using P = juce::AudioProcessor;
    // The last row fixes the answer for a value without a name: an empty string, not the text for
    // Undefined.
    const std::pair<P::WrapperType, const char*> cases[] {
        { P::wrapperType_Undefined, "Undefined" },
        { P::wrapperType_VST, "VST" },
        { P::wrapperType_VST3, "VST3" },
        { P::wrapperType_AudioUnit, "AU" },
        { P::wrapperType_AudioUnitv3, "AUv3" },
        { P::wrapperType_AAX, "AAX" },
        { P::wrapperType_Standalone, "Standalone" },
        { P::wrapperType_Unity, "Unity" },
        { P::wrapperType_LV2, "LV2" },
        { (P::WrapperType) 15, "" }, // unnamed, yet inside the enum's range (42 would be undefined)
    };

    for (const auto& [type, text] : cases)
        EXPECT_EQ (wrapperDescription (type), juce::String (text));
}

TEST_F (PluginProcessorTest, TrivialOverridesAndProgramsChangeNothing)
{
    AudioPluginAudioProcessor processor;

    EXPECT_EQ (processor.getName(), juce::String ("Tonarium"));
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Only index 0 exists. The others must be ignored and not selected, and renaming leaves even
    // program 0 without a name.
    for (int index : { -1, 0, 1, 99 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
    }
}

TEST_F (PluginProcessorTest, MembersStartAtTheirInitialValues)
{
    // The preference values below are those of a first run, since the fixture has deleted the
    // file.
    AudioPluginAudioProcessor processor;

    EXPECT_EQ (processor.prefs().values().lesson.studentTrackAccent, juce::String ("FF3DDC8A"));
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, juce::String ("cp80"));
    EXPECT_EQ (processor.prefs().values().video.videoFps, 30);
    EXPECT_EQ (processor.prefs().values().video.videoAlphaCodec, 1);
    EXPECT_EQ (ProcessorProbe::recordTracks (processor).activeRecordTrackCount, 1);
    // Differs from 0, which is already a real delay: the one used when no source is captured.
    EXPECT_EQ (ProcessorProbe::mixing (processor).appDelayRing.lastDelay, -1);
    // Rate and block size hold usable numbers before any prepareToPlay, so they don't tell whether
    // the processor was prepared; isPrepared does.
    EXPECT_EQ (ProcessorProbe::preparedSampleRate (processor), 44100.0);
    EXPECT_EQ (ProcessorProbe::preparedBlockSize (processor), 512);
    EXPECT_FALSE (ProcessorProbe::isPrepared (processor));
    EXPECT_TRUE (processor.prefs().values().audioDevice.inputMono);
    EXPECT_EQ (ProcessorProbe::desktopAudio (processor).desktopCapture, nullptr);
    // Compares addresses: the track must be the very first entry of the list, not an equal copy.
    EXPECT_EQ (&ProcessorProbe::partnerNotes (processor).track(), MidiTracks::all().front());
    EXPECT_EQ (ProcessorProbe::synth (processor).getNumVoices(), HarmoSynth::kNumVoices);
    EXPECT_FLOAT_EQ (processor.play().synthVolume(), 0.7f);
    EXPECT_TRUE (processor.sources().slotEnabled (0));
    EXPECT_FALSE (ProcessorProbe::hardwareMidiOut (processor).open.load());
    EXPECT_EQ (ProcessorProbe::videoRecorder (processor), nullptr);
    EXPECT_EQ (processor.takes().liveOutput(), nullptr);
    EXPECT_FALSE (processor.prefs().autoUpdater().hasController());
    EXPECT_TRUE (ProcessorProbe::alive (processor)->load());
}

TEST_F (PluginProcessorTest, LivenessTokenTurnsFalseWhenTheProcessorGoes)
{
    // Shared ownership keeps the flag itself readable after the processor that clears it is gone.
    std::shared_ptr<std::atomic<bool>> token;
    int ranWhileAlive = 0;

    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    token = ProcessorProbe::alive (*processor);

    // A posted job captures the token with the address and tests it before touching anything.
    auto job = [token, p = processor.get(), &ranWhileAlive]
    {
        if (token->load())
            ranWhileAlive += p->getNumPrograms();
    };

    job();
    // From here the job's raw pointer dangles, and the flag alone keeps the second call from using
    // it.
    processor.reset();
    job();

    // The one call that got through added getNumPrograms(), which is 1.
    EXPECT_EQ (ranWhileAlive, 1);
    EXPECT_FALSE (token->load());
}

TEST_F (PluginProcessorTest, ScannerHelperMustBeARegularExecutableFile)
{
    EXPECT_EQ (AudioPluginAudioProcessor::scannerHelperFile().getFileName(), juce::String ("TonariumPluginScanner"));
    EXPECT_EQ (AudioPluginAudioProcessor::scannerHelperFile().getParentDirectory(), AppPaths::executableFolder());

    // One path goes through four states in turn: missing, a folder, a file that can't be executed
    // and one that can. Each state has to be set up from the one before.
    const auto folder = TestPaths::freshFolder ("helper");
    const auto helper = folder.getChildFile ("TonariumPluginScanner");

    EXPECT_FALSE (AudioPluginAudioProcessor::isUsableScannerHelper (helper)); // missing

    // Folders normally carry execute permission on Unix systems, so testing that permission alone
    // would accept this one.
    ASSERT_TRUE (helper.createDirectory().wasOk());
    EXPECT_FALSE (AudioPluginAudioProcessor::isUsableScannerHelper (helper)); // a folder in its place
    // The folder has to go before a file can be written under the same name.
    ASSERT_TRUE (helper.deleteRecursively());

    ASSERT_TRUE (helper.replaceWithText ("#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE (helper.setExecutePermission (false));
    EXPECT_FALSE (AudioPluginAudioProcessor::isUsableScannerHelper (helper)); // not executable

    ASSERT_TRUE (helper.setExecutePermission (true));
    EXPECT_TRUE (AudioPluginAudioProcessor::isUsableScannerHelper (helper));
}

TEST_F (PluginProcessorTest, PermissionRequestsChangeOnlyFromNone)
{
    AudioPluginAudioProcessor processor;

    EXPECT_TRUE (processor.requestPermission (Permission::microphone));
    // Refused while the microphone request waits; it doesn't replace or queue behind it.
    EXPECT_FALSE (processor.requestPermission (Permission::screenRecording));
    // Taking the request also empties the slot, which is why the same screen recording request
    // succeeds on the next line.
    EXPECT_EQ (processor.sources().takePermissionRequest().permission, Permission::microphone);
    EXPECT_TRUE (processor.requestPermission (Permission::screenRecording));
    EXPECT_EQ (ProcessorProbe::pendingPermission (processor).pending(), Permission::screenRecording);
}

TEST_F (PluginProcessorTest, PrepareRecordsRateAndBlockSize)
{
    AudioPluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (ProcessorProbe::isPrepared (processor));
    EXPECT_EQ (ProcessorProbe::preparedSampleRate (processor), 48000.0);
    EXPECT_EQ (ProcessorProbe::preparedBlockSize (processor), 256);
    // Read while the processor is still alive, so the line must have reached the file by the time
    // prepareToPlay returns.
    EXPECT_TRUE (linesSinceLastBanner().contains ("audio: prepared at 48000 Hz, 256 samples per block"));
}

TEST_F (PluginProcessorTest, VideoTakeBudgetFollowsTheTakeSettings)
{
    AudioPluginAudioProcessor processor;

    // An empty setting falls back to a Tonarium folder under the user's movies. A path that is set
    // is used as it stands, with no subfolder added.
    processor.prefs().edit().video.videoSaveDir = {};
    EXPECT_EQ (processor.takes().videoSaveDir(), juce::File::getSpecialLocation (juce::File::userMoviesDirectory).getChildFile ("Tonarium"));
    processor.prefs().edit().video.videoSaveDir = "/tmp/takes";
    EXPECT_EQ (processor.takes().videoSaveDir(), juce::File ("/tmp/takes"));

    struct Case
    {
        int maxSizeMB, targetSeconds;
        bool alpha;
        int appTrackMask; // 3 routes the app to two record tracks
        juce::int64 expected;
    };
    // 100 MB at 92% for the picture over 60 s, less 128 kbit/s of audio per active track.
    constexpr juce::int64 kPictureBits = 100LL * 1000000 * 92 / 100 * 8 / 60;
    // The picture's share is 92,000,000 bytes, or 736,000,000 bits, over 60 s: 12,266,666 bit/s.
    // One track leaves 12,138,666 and two leave 12,010,666. In the last row 1 MB over an hour
    // gives 2,044 bit/s, which is less than the audio alone needs, so the floor of 200,000
    // applies.
    const Case cases[] {
        { 0, 60, false, 1, 0 },                           // no size limit
        { 100, 60, false, 1, kPictureBits - 128000 },     // one track
        { 100, 60, false, 3, kPictureBits - 2 * 128000 }, // two tracks
        { 100, 60, true, 1, 0 },                          // this platform's alpha codec has no bitrate control
        { 1, 3600, false, 1, 200000 },                    // never below the floor
    };
    // The rows share one processor, so each sets every value it depends on; anything left out
    // would carry over from the row before.
    for (const auto& c : cases)
    {
        // Puts size and mask into one number: 100 MB with mask 3 shows as 100003.
        SCOPED_TRACE (c.maxSizeMB * 1000 + c.appTrackMask);
        processor.prefs().edit().video.videoMaxSizeMB = c.maxSizeMB;
        processor.prefs().edit().video.videoTargetSeconds = c.targetSeconds;
        processor.prefs().edit().video.videoAlpha = c.alpha;
        ProcessorProbe::mixer (processor).controls (SourceMixer::kAppSource).trackMask = c.appTrackMask;
        // Has to follow the change of mask and precede the budget, which takes off audio for each
        // active record track.
        processor.takes().rebuildRecordTracks();
        EXPECT_EQ (processor.takes().videoBudgetBitrateBps(), c.expected);
    }
}
