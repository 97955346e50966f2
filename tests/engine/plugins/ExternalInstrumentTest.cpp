/*
 * Exercises ExternalInstrument from the outside: loading, rendering, saving and restoring state,
 * and the file that marks a plug-in as being created. Tests build a Host, whose callbacks turn
 * results into counters and error strings, then start a load and pump the message loop until the
 * counters move. Audio is judged by peak level, guard handling by the text or absence of the
 * loading pedal file. Where the order of completions matters, DeferredFormat collects the creation
 * requests so that a test can answer them by hand. Plug-ins that crash or hang are loaded in a
 * child process running this same binary.
 */
#include "engine/plugins/ExternalInstrument.h"
#include "base/TonariumLog.h"
#include "engine/plugins/PluginTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace PluginTestSupport;

namespace
{
constexpr double kRate = 48000;
constexpr int kBlock = 256;

/** A hosted instrument with the VST3 format and a record of its callbacks. Only what the test
    names with scanned() is in its catalogue. */
struct Host
{
    // Declared before the instrument, which is constructed with a reference to it. Members are
    // destroyed in reverse order, so the catalogue also outlives the instrument.
    PluginCatalogue catalogue;
    juce::AudioPluginFormatManager& formats = catalogue.formatManager;
    ExternalInstrument instrument { catalogue };
    int loaded = 0, unloads = 0;
    juce::StringArray errors;

    Host()
    {
        TonariumLog::initialise();
        // The format manager takes ownership of the raw pointer.
        formats.addFormat (new juce::VST3PluginFormat());
        // The callbacks capture this, so a Host has to stay where it was built; a moved or copied
        // one would report into the old object.
        instrument.onPluginLoaded = [this]
        { ++loaded; };
        instrument.onPluginError = [this] (const juce::String& m)
        { errors.add (m); };
        instrument.onBeforePluginUnload = [this]
        { ++unloads; };
    }

    /** As a scan that found it leaves the catalogue. */
    const juce::PluginDescription& scanned (const juce::PluginDescription& d)
    {
        // Returns the argument itself, so a temporary description lasts just until the end of the
        // calling statement. That is enough for passing it straight on to loadPlugin().
        catalogue.knownPluginList.addType (d);
        return d;
    }

    bool loadAndWait (const juce::PluginDescription& d)
    {
        // Both counts are taken before the request because a blocked load reports its error inside
        // loadPlugin(), before any pumping. Comparing with the earlier values also lets one Host
        // load several times.
        const int before = loaded;
        const int errorsBefore = errors.size();
        instrument.loadPlugin (scanned (d));
        // An error ends the wait early, and the second test of loaded then turns it into false. A
        // timeout gives false as well.
        return pumpUntil ([&]
                          { return loaded > before || errors.size() > errorsBefore; })
               && loaded > before;
    }

    /** Peak of each output channel over a few blocks with one note held. */
    std::vector<float> playNote (int numChannels, int note = 69)
    {
        // Eight blocks of 256 samples are 2048 samples, about 43 ms at 48 kHz. The note starts at
        // sample 0 of the first block and gets no note-off, so it is still held when this returns.
        instrument.prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> buffer (numChannels, kBlock);
        std::vector<float> peaks ((size_t) numChannels, 0.0f);

        for (int b = 0; b < 8; ++b)
        {
            // Cleared for each block, so that a peak comes from what this call rendered and not
            // from the block before.
            buffer.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            EXPECT_TRUE (instrument.renderBlock (buffer, midi));
            for (int ch = 0; ch < numChannels; ++ch)
                peaks[(size_t) ch] = juce::jmax (peaks[(size_t) ch], buffer.getMagnitude (ch, 0, kBlock));
        }

        return peaks;
    }
};

juce::String pedalText (const ExternalInstrument& instrument)
{
    // A missing file reads as an empty string, so a startsWith() check on the result fails when
    // there is no guard.
    return instrument.getLoadingPedalFile().loadFileAsString();
}

/** The state block a host saves for the test instrument with its gain set. */
juce::MemoryBlock synthState (float gain)
{
    // The state comes from an instance made directly, not through ExternalInstrument, which gives
    // the tests a reference independent of the code they check. Parameter 0 is the gain, in the
    // normalised range 0 to 1.
    auto synth = createTestSynth();
    synth->getParameters()[0]->setValueNotifyingHost (gain);
    juce::MemoryBlock block;
    synth->getStateInformation (block);
    return block;
}

// Builds the element by hand in the shape createStateXml() is expected to produce. A null state
// leaves the pluginState attribute out altogether, which is the case of a session without saved
// state.
std::unique_ptr<juce::XmlElement> stateElement (const juce::PluginDescription& d, const juce::MemoryBlock* state)
{
    auto e = std::make_unique<juce::XmlElement> ("ExternalInstrument");
    // addChildElement() takes ownership of the child, hence the release().
    e->addChildElement (d.createXml().release());
    if (state != nullptr)
        e->setAttribute ("pluginState", state->toBase64Encoding());
    return e;
}

juce::String logText()
{
    TonariumLog::initialise();
    // This is the whole log, not just the lines of the current test, so callers search it with
    // contains().
    return TonariumLog::logFile().loadFileAsString();
}
} // namespace

// Follows one load through its stages: requested, with the guard written but no instance yet, then
// installed, with the guard gone and sound coming out.
TEST (ExternalInstrument, LoadsAsynchronouslyUnderACrashGuardAndPlays)
{
    Host host;
    const auto synth = describe (FixturePaths::testSynth());
    // Asserted first because the guard text, the plug-in name and the log line below are all
    // compared with this name.
    ASSERT_EQ (synth.name, juce::String ("TestSynth"));

    host.instrument.loadPlugin (host.scanned (synth));
    EXPECT_FALSE (host.instrument.isPluginLoaded());
    EXPECT_TRUE (pedalText (host.instrument).startsWith ("TestSynth\n")); // named while it is created

    // The instance arrives through the message loop, so nothing changes until it is pumped.
    ASSERT_TRUE (pumpUntil ([&]
                            { return host.loaded == 1; }));
    EXPECT_TRUE (host.instrument.isPluginLoaded());
    EXPECT_EQ (host.instrument.getPluginName(), juce::String ("TestSynth"));
    EXPECT_FALSE (host.instrument.getLoadingPedalFile().exists());
    EXPECT_TRUE (host.errors.isEmpty());
    EXPECT_TRUE (logText().contains ("Loaded plugin: TestSynth"));

    const auto peaks = host.playNote (2);
    // 0.25 is the test synth's level at its default gain. The state test relies on this differing
    // from the 0.5 it restores.
    EXPECT_NEAR (peaks[0], 0.25f, 0.01f);
    EXPECT_NEAR (peaks[1], 0.25f, 0.01f);
}

TEST (ExternalInstrument, AudioCallbackAdaptsChannelsWithoutAllocatingAndSkipsABusyLock)
{
    struct Case
    {
        juce::File bundle;
        int deviceChannels;
    };
    // In order: stereo into stereo, mono into stereo, stereo into a single channel, and mono into
    // four. The last one shows that channels 2 and 3 stay silent while the mono signal goes to 0
    // and 1.
    const Case cases[] { { FixturePaths::testSynth(), 2 }, { FixturePaths::testSynthMono(), 2 }, { FixturePaths::testSynth(), 1 }, { FixturePaths::testSynthMono(), 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bundle.getFileName() + " into " + juce::String (c.deviceChannels));
        Host host;
        ASSERT_TRUE (host.loadAndWait (describe (c.bundle)));
        const auto peaks = host.playNote (c.deviceChannels); // also warms the path up

        EXPECT_NEAR (peaks[0], 0.25f, 0.01f);
        if (c.deviceChannels >= 2)
        {
            EXPECT_NEAR (peaks[1], 0.25f, 0.01f); // a mono plug-in is copied to both sides
        }
        for (int ch = 2; ch < c.deviceChannels; ++ch)
            EXPECT_EQ (peaks[(size_t) ch], 0.0f);

        juce::AudioBuffer<float> buffer (c.deviceChannels, kBlock);
        juce::MidiBuffer midi;
        // Reserved before counting starts. clear() keeps the storage, so adding one short event
        // per block does not have to grow it.
        midi.ensureSize (64);
        {
            // Counts from here to the end of the scope, which therefore holds just the render loop
            // and the check.
            ScopedAllocationCount allocations;
            for (int b = 0; b < 32; ++b)
            {
                midi.clear();
                // Notes run from 60 to 71 and start over, and the position moves from sample 0 to
                // 31, so new notes begin at different places within the block.
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 90), b % kBlock);
                host.instrument.renderBlock (buffer, midi);
            }
            EXPECT_EQ (allocations.count(), 0u);
        }

        // While another thread holds the lock (a load swapping the instance), the block is left out.
        std::atomic<bool> holding { false }, release { false };
        // The lock has to be held by another thread: juce::CriticalSection is re-entrant, so a try
        // from the thread that already owns it would succeed and the block would be rendered.
        std::thread holder ([&]
                            {
            const juce::ScopedLock sl (host.instrument.getInstanceLock());
            holding = true;
            while (! release)
                juce::Thread::yield(); });
        // Without this wait renderBlock() could run before the holder has the lock, and the result
        // would depend on timing.
        while (! holding)
            juce::Thread::yield();

        // The buffer still carries audio from the loop above. Starting from silence lets the
        // magnitude check show that a skipped block adds no sound.
        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
        // Checks between starting and joining the thread use EXPECT. An ASSERT would return from
        // the test with the thread still joinable, which terminates the program.
        EXPECT_FALSE (host.instrument.renderBlock (buffer, midi));
        EXPECT_EQ (buffer.getMagnitude (0, kBlock), 0.0f);
        // Must come before join(), since the holder spins until it sees this flag.
        release = true;
        holder.join();
        EXPECT_TRUE (host.instrument.renderBlock (buffer, midi));
    }
}

TEST (ExternalInstrument, StateIsSavedAndRestoredWithTheInstrument)
{
    Host host;
    const auto synth = describe (FixturePaths::testSynth());
    // With nothing loaded the element has neither child nor attribute.
    EXPECT_EQ (host.instrument.createStateXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               juce::String ("<ExternalInstrument/>"));

    const auto saved = synthState (0.5f);
    // The element is a temporary that is gone after this statement, long before the load
    // completes, so the restore has to take what it needs from it during the call.
    host.instrument.restoreFromStateXml (*stateElement (host.scanned (synth), &saved), kRate, kBlock);
    ASSERT_TRUE (pumpUntil ([&]
                            { return host.loaded == 1; }));
    EXPECT_NEAR (host.playNote (2)[0], 0.5f, 0.01f); // the state took effect

    const auto element = host.instrument.createStateXml();
    ASSERT_NE (element->getChildByName ("PLUGIN"), nullptr);
    EXPECT_EQ (element->getChildByName ("PLUGIN")->getStringAttribute ("name"), juce::String ("TestSynth"));
    juce::MemoryBlock back;
    ASSERT_TRUE (back.fromBase64Encoding (element->getStringAttribute ("pluginState")));
    // The bytes survive load, playback and saving unchanged, so a session saved again without
    // edits stores the same state.
    EXPECT_TRUE (back == saved);
    // The text stops after "gen " because the number that follows is not fixed by the test.
    EXPECT_TRUE (logText().contains ("Restored plugin: TestSynth (" + juce::String ((int) saved.getSize()) + " bytes of state, gen "));

    // Into a fresh host, as the next session would.
    Host next;
    next.scanned (synth);
    next.instrument.restoreFromStateXml (*element, kRate, kBlock);
    ASSERT_TRUE (pumpUntil ([&]
                            { return next.loaded == 1; }));
    EXPECT_NEAR (next.playNote (2)[0], 0.5f, 0.01f);

    // Elements without a usable description leave the loaded instrument alone.
    for (const auto* text : { "<ExternalInstrument/>", "<ExternalInstrument><NOTPLUGIN name=\"x\"/></ExternalInstrument>" })
    {
        // loadPlugin() drops the current instance at once, so checking right after the call,
        // without pumping, is enough to notice an unwanted unload.
        next.instrument.restoreFromStateXml (*juce::parseXML (text), kRate, kBlock);
        EXPECT_TRUE (next.instrument.isPluginLoaded()) << text;
    }

    // Without saved state the instrument keeps its own defaults and the log says so.
    next.instrument.restoreFromStateXml (*stateElement (synth, nullptr), kRate, kBlock);
    // The count is 2 because this Host already installed the instrument once above.
    ASSERT_TRUE (pumpUntil ([&]
                            { return next.loaded == 2; }));
    // Back at 0.25, not 0.5: the new instance does not inherit the state restored into the
    // previous one.
    EXPECT_NEAR (next.playNote (2)[0], 0.25f, 0.01f);
    EXPECT_TRUE (logText().contains ("Restored plugin: TestSynth (NO saved state, gen "));
}

// Writes the guard file by hand to imitate an earlier crash. The file is used up by the refusal,
// so the same request succeeds the second time.
TEST (ExternalInstrument, CrashGuardBlocksThePluginOnceThenLetsItLoad)
{
    Host host;
    const auto synth = describe (FixturePaths::testSynth());
    ASSERT_TRUE (host.loadAndWait (describe (FixturePaths::testSynthMono())));

    // As a crash while creating TestSynth would have left it (older builds wrote the name alone).
    for (const auto* pedal : { "TestSynth", "TestSynth\n7" })
    {
        SCOPED_TRACE (pedal);
        host.instrument.getLoadingPedalFile().replaceWithText (pedal);
        host.instrument.loadPlugin (host.scanned (synth));

        // No pumping is needed, as the refusal is reported inside loadPlugin(). Asserted because
        // the next line reads entry 0.
        ASSERT_EQ (host.errors.size(), 1);
        EXPECT_EQ (host.errors[0], juce::String ("Plugin 'TestSynth' previously crashed and was blocked. Select it again to retry."));
        EXPECT_FALSE (host.instrument.getLoadingPedalFile().exists());
        EXPECT_FALSE (host.instrument.isPluginLoaded()); // the old one was unloaded first
        EXPECT_TRUE (logText().contains ("Skipping plugin that previously crashed during loading: TestSynth"));
        // Emptied so that the next round can expect exactly one error again.
        host.errors.clear();

        ASSERT_TRUE (host.loadAndWait (synth)); // the next request loads it
        EXPECT_EQ (host.instrument.getPluginName(), juce::String ("TestSynth"));
    }

    // A restore that the guard blocks keeps the current instrument.
    host.instrument.getLoadingPedalFile().replaceWithText ("TestSynth Mono");
    // Unlike loadPlugin() above, which unloads first and then refuses, a blocked restore leaves
    // the sounding instrument in place.
    host.instrument.restoreFromStateXml (*stateElement (host.scanned (describe (FixturePaths::testSynthMono())), nullptr), kRate, kBlock);
    EXPECT_EQ (host.errors.size(), 1);
    EXPECT_EQ (host.instrument.getPluginName(), juce::String ("TestSynth"));

    // A pedal naming another plug-in is removed without a word.
    host.instrument.getLoadingPedalFile().replaceWithText ("Something Else");
    ASSERT_TRUE (host.loadAndWait (synth));
    // Still the one error from the blocked restore; the foreign guard added none.
    EXPECT_EQ (host.errors.size(), 1);
}

TEST (ExternalInstrument, OnlyTheLastOfTwoQuickLoadsIsInstalled)
{
    Host host;
    ASSERT_TRUE (host.loadAndWait (describe (FixturePaths::testSynth())));
    // Taken as a starting value, so the check below counts just the unload caused by the next
    // request.
    const int unloadsBefore = host.unloads;

    host.instrument.loadPlugin (host.scanned (describe (FixturePaths::testSynth())));
    EXPECT_EQ (host.unloads, unloadsBefore + 1); // told before the old instance goes
    EXPECT_FALSE (host.instrument.isPluginLoaded());
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    EXPECT_FALSE (host.instrument.renderBlock (buffer, midi)); // nothing plays in between

    // Requested before the message loop runs again, so the first creation has not been delivered
    // yet and becomes the stale one.
    host.instrument.loadPlugin (host.scanned (describe (FixturePaths::testSynthMono())));
    // One for the initial load and one for the mono synth. Had the superseded load been installed
    // too, the count would reach 3.
    ASSERT_TRUE (pumpUntil ([&]
                            { return host.loaded == 2; }));
    // The condition is never true, so this pumps for the full time and gives a late completion the
    // chance to show up in the checks below.
    pumpUntil ([]
               { return false; },
               200); // let any stale completion run

    EXPECT_EQ (host.loaded, 2);
    EXPECT_EQ (host.instrument.getPluginName(), juce::String ("TestSynth Mono"));
    EXPECT_FALSE (host.instrument.getLoadingPedalFile().exists());
    EXPECT_TRUE (host.errors.isEmpty());
}

TEST (ExternalInstrument, AStaleCompletionLeavesTheNewerLoadsCrashGuardAlone)
{
    // Shared between the test and the format: the format appends each creation request, and the
    // test decides when and how it is answered.
    auto requests = std::make_shared<std::vector<DeferredFormat::Request>>();
    Host host;
    host.formats.addFormat (new DeferredFormat (requests));
    const auto slow = DeferredFormat::describe ("Slow Synth");

    host.instrument.loadPlugin (host.scanned (slow));
    host.instrument.loadPlugin (host.scanned (slow)); // the same plug-in again, before the first is created
    // Both creations reach the format. The newer load does not withdraw the older one, so its
    // completion has to be recognised as stale when it arrives.
    ASSERT_TRUE (pumpUntil ([&]
                            { return requests->size() == 2; }));
    // Both loads name the same plug-in, so the first line cannot tell their guards apart. The
    // whole text is kept and compared later, including what follows the name.
    const auto newerPedal = pedalText (host.instrument);
    EXPECT_TRUE (newerPedal.startsWith ("Slow Synth\n"));

    (*requests)[0].callback (createTestSynth(), {}); // the first, superseded creation ends
    EXPECT_EQ (host.loaded, 0);
    EXPECT_EQ (pedalText (host.instrument), newerPedal); // still guarding the newer creation

    (*requests)[1].callback (createTestSynth(), {});
    // The callback is called directly on this thread, so its effects can be checked without
    // pumping.
    EXPECT_EQ (host.loaded, 1);
    EXPECT_TRUE (host.instrument.isPluginLoaded());
    EXPECT_FALSE (host.instrument.getLoadingPedalFile().exists());

    // A failed creation reports JUCE's text and clears the guard.
    host.instrument.loadPlugin (host.scanned (slow));
    ASSERT_TRUE (pumpUntil ([&]
                            { return requests->size() == 3; }));
    (*requests)[2].callback (nullptr, "No such plug-in here");
    // Compared as a whole list, which also shows that the failure was reported once and that the
    // stale completion reported nothing.
    EXPECT_EQ (host.errors, juce::StringArray ("No such plug-in here"));
    EXPECT_FALSE (host.instrument.isPluginLoaded());
    EXPECT_FALSE (host.instrument.getLoadingPedalFile().exists());
    EXPECT_TRUE (logText().contains ("Failed to load plugin: No such plug-in here"));
}

// Here the Host is destroyed while a creation is pending. The request list lives outside it so
// that the callback can still be called afterwards.
TEST (ExternalInstrument, ACompletionAfterDestructionDoesNothingAndTheGuardRemembers)
{
    auto requests = std::make_shared<std::vector<DeferredFormat::Request>>();
    const auto slow = DeferredFormat::describe ("Slow Synth");
    {
        Host host;
        host.formats.addFormat (new DeferredFormat (requests));
        host.instrument.loadPlugin (host.scanned (slow));
        ASSERT_TRUE (pumpUntil ([&]
                                { return requests->size() == 1; }));
    }

    (*requests)[0].callback (createTestSynth(), {}); // destroys the new instance, touches nothing else

    // The program ended while the plug-in was being created: the next attempt is blocked once.
    Host next;
    next.formats.addFormat (new DeferredFormat (requests));
    next.instrument.loadPlugin (next.scanned (slow));
    // Neither the destructor nor the late completion removed the guard file, so a new Host finds
    // it and refuses at once.
    EXPECT_EQ (next.errors.size(), 1);
    next.instrument.loadPlugin (next.scanned (slow));
    // The first entry belongs to the destroyed Host, so a size of two means the retry got through
    // to the format.
    ASSERT_TRUE (pumpUntil ([&]
                            { return requests->size() == 2; }));
}

TEST (ExternalInstrument, APluginThatBroughtTheProgramDownWhileCreatedIsBlockedOnce)
{
    struct Case
    {
        juce::File bundle;
        const char* name;
        bool hangs;
    };
    const Case cases[] { { FixturePaths::testSynthCrash(), "TestSynth Crash", false },
                         { FixturePaths::testSynthHang(), "TestSynth Hang", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A child process loads the instrument and crashes, or hangs until it is killed, with the
        // crash guard in place.
        const auto config = TestPaths::freshFolder ("childconfig");
        const auto scratch = TestPaths::freshFolder ("childtmp");
        // The child inherits its environment from this process, so the variables are set here just
        // before the start and put back right after it.
        setenv ("TONARIUM_TEST_LOAD_BUNDLE", c.bundle.getFullPathName().toRawUTF8(), 1);
        setenv ("TONARIUM_TEST_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        const auto savedTmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
        setenv ("TMPDIR", scratch.getFullPathName().toRawUTF8(), 1);

        juce::ChildProcess child;
        // Starts this test binary again with a filter for a single test. That test is disabled, so
        // ordinary runs pass over it and the extra flag is needed. The final 0 asks for no output
        // streams.
        const bool started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                              "--gtest_also_run_disabled_tests",
                                                              "--gtest_filter=ExternalInstrumentChild.DISABLED_LoadsTheBundleItIsGiven" },
                                          0);
        unsetenv ("TONARIUM_TEST_LOAD_BUNDLE");
        unsetenv ("TONARIUM_TEST_CONFIG_HOME");
        // Done before the assertion below, so that a failed start does not leave the changed
        // variables to later tests. An empty saved value counts as not set.
        if (savedTmp.isEmpty())
            unsetenv ("TMPDIR");
        else
            setenv ("TMPDIR", savedTmp.toRawUTF8(), 1);
        ASSERT_TRUE (started);

        const auto pedal = config.getChildFile ("Tonarium/loadingPlugin.txt");

        if (c.hangs)
        {
            // The guard file is the sign that the child has got as far as creating the plug-in.
            // Killed earlier, it might leave no guard to test.
            EXPECT_TRUE (pumpUntil ([&]
                                    { return pedal.existsAsFile(); },
                                    20000));
            EXPECT_FALSE (child.waitForProcessToFinish (500)); // still stuck in the plug-in
            child.kill();
        }

        // Covers both cases: the crashing child ends by itself, the hanging one has just been
        // killed. The guard is read after the process is gone, so it is what really survived.
        ASSERT_TRUE (child.waitForProcessToFinish (30000));
        ASSERT_TRUE (pedal.existsAsFile());
        EXPECT_TRUE (pedal.loadFileAsString().startsWith (juce::String (c.name) + "\n"));

        // This run finds the guard: the plug-in is refused instead of bringing us down too.
        Host host;
        // The child wrote its guard below its own config folder. Copying it to where this process
        // looks makes the crash appear as one of our own earlier runs.
        pedal.copyFileTo (host.instrument.getLoadingPedalFile());
        host.instrument.loadPlugin (host.scanned (describe (c.bundle)));
        EXPECT_EQ (host.errors, juce::StringArray ("Plugin '" + juce::String (c.name) + "' previously crashed and was blocked. Select it again to retry."));
        EXPECT_FALSE (host.instrument.getLoadingPedalFile().exists());

        // Asked again, it is created again under a fresh guard; the host goes before that runs.
        host.instrument.loadPlugin (host.scanned (describe (c.bundle)));
        EXPECT_EQ (host.errors.size(), 1);
        // The loop is not pumped after this retry. The guard is written during the call itself,
        // while pumping could start the crashing or hanging creation in this process.
        EXPECT_TRUE (pedalText (host.instrument).startsWith (juce::String (c.name) + "\n"));
    }
}

// Run only as the child process of the test above.
TEST (ExternalInstrumentChild, DISABLED_LoadsTheBundleItIsGiven)
{
    const auto bundle = juce::SystemStats::getEnvironmentVariable ("TONARIUM_TEST_LOAD_BUNDLE", {});
    const auto config = juce::SystemStats::getEnvironmentVariable ("TONARIUM_TEST_CONFIG_HOME", {});
    // Fails at once when the disabled tests are run by hand without the parent's variables.
    ASSERT_TRUE (bundle.isNotEmpty() && config.isNotEmpty());
    // Set before Host is built, so that the log and the guard file are located below the folder in
    // which the parent looks for the guard.
    setenv ("XDG_CONFIG_HOME", config.toRawUTF8(), 1);

    Host host;
    host.instrument.loadPlugin (host.scanned (describe (juce::File (bundle))));
    // The outcome is not checked here. If the load did end normally, its guard would be removed
    // and the parent's check for the file would fail.
    pumpUntil ([&]
               { return host.loaded > 0 || ! host.errors.isEmpty(); });
}

// Damages a valid state element at random and restores it 40 times. Creations go through
// DeferredFormat, so the test controls how each one ends and can make sure none is left open.
TEST (ExternalInstrument, MutatedStateElementsNeverBreakTheRestore)
{
    auto requests = std::make_shared<std::vector<DeferredFormat::Request>>();
    Host host;
    host.formats.addFormat (new DeferredFormat (requests));
    const auto saved = synthState (0.5f);
    const auto text = stateElement (host.scanned (DeferredFormat::describe ("Slow Synth")), &saved)->toString();

    // The fixed seed makes the sequence of mutations the same on each run.
    juce::Random random (777);
    constexpr int kRounds = 40;
    int rounds = 0;

    const auto answerRequests = [&] (bool createSome)
    {
        for (auto& request : *requests)
        {
            // Rounds 0, 4, 8 and so on up to 36 deliver a real synth, the others a failure. With
            // createSome false all requests are refused.
            if (createSome && rounds % 4 == 0)
                request.callback (createTestSynth(), {}); // the mutated state reaches a real plug-in
            else
                request.callback (nullptr, "refused");
        }
        // Answered requests are dropped so that no callback is called twice.
        requests->clear();
    };

    while (rounds < kRounds)
    {
        auto mutated = text;
        // One to four edits per round, starting from the intact text each time, so damage does not
        // pile up over the rounds.
        for (int i = 0, n = 1 + random.nextInt (4); i < n; ++i)
        {
            const int at = random.nextInt (mutated.length());
            // Inserts one printable character from code 33 to 126 and drops zero, one or two old
            // ones. With "abcd", position 1 and X that gives "aXbcd", "aXcd" or "aXd".
            mutated = mutated.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (33 + random.nextInt (94)))
                      + mutated.substring (at + random.nextInt (3));
        }

        // A creation still pending from an earlier round leaves its guard behind, and the next
        // restore would be blocked by it instead of reading the mutated element.
        host.instrument.getLoadingPedalFile().deleteFile();
        // Text that is no longer well-formed gives a null pointer and is skipped; the restore sees
        // the elements that still parse.
        if (auto xml = juce::parseXML (mutated))
            host.instrument.restoreFromStateXml (*xml, kRate, kBlock);

        // A short turn of the loop lets posted creations reach the format. Those that take longer
        // are answered in a later round or by the final wait.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        answerRequests (true);
        ++rounds;
    }

    // Let every creation that is still on its way arrive and end, however loaded the machine is.
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                // Requests can arrive while this very wait is pumping, so the
                                // condition answers them itself. Otherwise the last guard would
                                // stay until the timeout.
                                answerRequests (false);
                                return ! host.instrument.getLoadingPedalFile().exists(); },
                            60000))
        << "a creation never ended";
}
