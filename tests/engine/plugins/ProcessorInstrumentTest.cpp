#include "engine/PluginProcessor.h"
#include "engine/plugins/PluginTestSupport.h"
#include "engine/settings/SessionBlock.h"
#include "support/BareProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace PluginTestSupport;

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kHostBlock = 256;

/** A prepared processor that hosts one of the fixture instruments, played block by block. */
struct HostedProcessor
{
    HostedProcessor()
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        ProcessorProbe::externalInstrument (processor).onPluginLoaded = [this]
        { ++loaded; };
    }

    ~HostedProcessor() { processor.releaseResources(); }

    /** As a scan that found it leaves the catalogue. */
    const juce::PluginDescription& scanned (const juce::PluginDescription& d)
    {
        ProcessorProbe::pluginCatalogue (processor).knownPluginList.addType (d);
        return d;
    }

    bool host (const juce::File& bundle)
    {
        ProcessorProbe::externalInstrument (processor).loadPlugin (scanned (describe (bundle)));
        return pumpUntil ([this]
                          { return loaded > 0; });
    }

    /** Peak of each channel over a few blocks with a note from the on-screen keyboard. */
    std::array<float, 2> playNote()
    {
        processor.play().keyboardState().noteOn (1, 69, 0.9f);
        std::array<float, 2> peaks {};

        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                peaks[(size_t) c] = std::max (peaks[(size_t) c], buffer.getMagnitude (c, 0, kHostBlock));
        }

        return peaks;
    }

    AudioPluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, kHostBlock };
    juce::MidiBuffer midi;
    int loaded = 0;
};
} // namespace

TEST (ProcessorInstrument, TheHostedPluginSoundsOnBothChannelsWhenChosen)
{
    // A mono plug-in on a stereo device is heard on both channels.
    for (const auto& bundle : { FixturePaths::testSynth(), FixturePaths::testSynthMono() })
    {
        SCOPED_TRACE (bundle.getFileName());
        HostedProcessor hosted;
        ASSERT_TRUE (hosted.host (bundle));
        hosted.processor.prepareToPlay (kHostRate, kHostBlock);

        hosted.processor.prefs().edit().play.soundSource = SoundSource::sampled;
        EXPECT_GT (hosted.playNote()[0], 0.01f) << "the built-in synth plays";
        hosted.processor.play().keyboardState().allNotesOff (1);
        ProcessorProbe::panicRequest (hosted.processor) = true;

        hosted.processor.prefs().edit().play.soundSource = SoundSource::plugin;
        const auto peaks = hosted.playNote();
        EXPECT_GT (peaks[0], 0.01f);
        EXPECT_GT (peaks[1], 0.01f);
    }
}

TEST (ProcessorInstrument, ASavedPluginIsRestoredAtTheFirstPrepareOnly)
{
    juce::XmlElement saved ("ExternalInstrument");
    {
        HostedProcessor first;
        ASSERT_TRUE (first.host (FixturePaths::testSynth()));
        saved = *ProcessorProbe::externalInstrument (first.processor).createStateXml();
    }

    HostedProcessor hosted;
    hosted.scanned (describe (FixturePaths::testSynth()));
    hosted.processor.plugins().restoreState (std::make_unique<juce::XmlElement> (saved));
    hosted.processor.prepareToPlay (kHostRate, kHostBlock);
    EXPECT_EQ (hosted.processor.plugins().pendingState(), nullptr);
    ASSERT_TRUE (pumpUntil ([&]
                            { return hosted.processor.plugins().isLoaded(); }));

    hosted.processor.prefs().edit().play.soundSource = SoundSource::plugin;
    EXPECT_GT (hosted.playNote()[0], 0.01f);
}

namespace
{
/** A plug-in with more inputs than outputs (stereo in, mono out), such as an effect-like
    instrument: its processBlock reads two channels, so it records how many it was given. */
class WideInputInstance final : public BareProcessorOf<juce::AudioPluginInstance>
{
public:
    WideInputInstance()
        : BareProcessorOf ("Wide Input", BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true).withOutput ("Out", juce::AudioChannelSet::mono(), true))
    {
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
               && layout.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
    }

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        fewestChannelsSeen = std::min (fewestChannelsSeen.load(), buffer.getNumChannels());
        if (buffer.getNumChannels() >= 2)
            buffer.getWritePointer (0)[0] = 0.25f + buffer.getReadPointer (1)[0];
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }
    bool acceptsMidi() const override { return true; }

    static inline std::atomic<int> fewestChannelsSeen { 1000 };
};
} // namespace

TEST (ProcessorInstrument, APluginWithMoreInputsThanOutputsGetsABufferForAllOfThem)
{
    auto requests = std::make_shared<std::vector<DeferredFormat::Request>>();
    HostedProcessor hosted;
    ProcessorProbe::pluginCatalogue (hosted.processor).formatManager.addFormat (new DeferredFormat (requests));
    ProcessorProbe::externalInstrument (hosted.processor).loadPlugin (hosted.scanned (DeferredFormat::describe ("Wide Input")));
    ASSERT_TRUE (pumpUntil ([&]
                            { return requests->size() == 1; }));
    (*requests)[0].callback (std::make_unique<WideInputInstance>(), {});
    ASSERT_EQ (hosted.loaded, 1);

    hosted.processor.prepareToPlay (kHostRate, kHostBlock);
    hosted.processor.prefs().edit().play.soundSource = SoundSource::plugin;
    WideInputInstance::fewestChannelsSeen = 1000;

    // A mono device: one channel is enough for the output, not for the plug-in's inputs.
    hosted.buffer.setSize (1, kHostBlock);
    hosted.midi.clear();
    hosted.processor.processBlock (hosted.buffer, hosted.midi);

    EXPECT_EQ (WideInputInstance::fewestChannelsSeen.load(), 2);
    EXPECT_FLOAT_EQ (hosted.buffer.getSample (0, 0), 0.25f);
}

namespace
{
/** A copy of the test instrument under a folder of its own, described by hand as a file from
    someone else carries it (describing the bundle through its format would load it): whether its
    module was ever mapped into this process shows whether any of its code ran. */
struct UnscannedCopy
{
    explicit UnscannedCopy (const juce::String& folderName)
        : bundle (TestPaths::freshFolder (folderName).getChildFile ("TestSynth.vst3"))
    {
        EXPECT_TRUE (FixturePaths::testSynth().copyDirectoryTo (bundle));
        named.name = "TestSynth";
        named.pluginFormatName = "VST3";
        named.fileOrIdentifier = bundle.getFullPathName();
        named.uniqueId = 0x54737930;
        named.isInstrument = true;
    }

    bool mapped() const { return juce::File ("/proc/self/maps").loadFileAsString().contains (bundle.getFullPathName()); }

    /** The hosted instrument's element naming it (or another description of it). */
    std::unique_ptr<juce::XmlElement> element() const { return element (named); }

    static std::unique_ptr<juce::XmlElement> element (const juce::PluginDescription& description)
    {
        auto e = std::make_unique<juce::XmlElement> ("ExternalInstrument");
        e->addChildElement (description.createXml().release());
        return e;
    }

    juce::File bundle;
    juce::PluginDescription named;
};
} // namespace

// Loading a plug-in runs its code, and what names one comes from files users share or edit: a
// layout, the settings file's session state. Every path to a load passes the same check below
// it, so a plug-in no scan found is refused whichever way it is asked for.
TEST (ProcessorInstrument, NoPathLoadsAPluginNoScanFound)
{
    using Ask = std::function<void (AudioPluginAudioProcessor&, const UnscannedCopy&)>;
    struct Path
    {
        const char* name;
        Ask ask;
        bool beforePrepare; // asked before the first prepareToPlay, as at start-up
    };
    const auto sessionBlock = [] (const UnscannedCopy& copy)
    {
        juce::XmlElement state (SessionBlock::kRootTag);
        state.setAttribute ("schemaVersion", SessionBlock::kSchemaVersion);
        state.addChildElement (copy.element().release());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    };
    const Path paths[] {
        { "the settings file's session state at start-up", [&] (auto& p, const auto& copy)
          {
              const auto block = sessionBlock (copy);
              p.setStateInformation (block.getData(), (int) block.getSize()); },
          true },
        { "a session state applied while running", [&] (auto& p, const auto& copy)
          {
              const auto block = sessionBlock (copy);
              p.setStateInformation (block.getData(), (int) block.getSize()); },
          false },
        { "a layout", [] (auto& p, const auto& copy)
          { EXPECT_FALSE (p.plugins().restoreLayoutState (*copy.element())); },
          true },
        { "a saved plug-in state", [] (auto& p, const auto& copy)
          { p.plugins().restoreState (copy.element()); },
          false },
        { "a direct load", [] (auto& p, const auto& copy)
          { p.plugins().load (copy.named); },
          false },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        const UnscannedCopy copy ("unscanned-plugin");
        HostedProcessor hosted;
        juce::StringArray said;
        ProcessorProbe::externalInstrument (hosted.processor).onPluginError = [&said] (const juce::String& message)
        { said.add (message); };
        ProcessorProbe::externalInstrument (hosted.processor).getLoadingPedalFile().deleteFile();

        if (! path.beforePrepare)
            hosted.processor.prepareToPlay (kHostRate, kHostBlock);
        path.ask (hosted.processor, copy);
        if (path.beforePrepare)
            hosted.processor.prepareToPlay (kHostRate, kHostBlock);
        pumpUntil ([]
                   { return false; },
                   300);

        EXPECT_FALSE (hosted.processor.plugins().isLoaded());
        EXPECT_EQ (hosted.processor.plugins().pendingState(), nullptr);
        EXPECT_FALSE (copy.mapped()) << "code of the plug-in ran";
        EXPECT_FALSE (ProcessorProbe::externalInstrument (hosted.processor).getLoadingPedalFile().exists());
        ASSERT_EQ (said.size(), 1);
        EXPECT_TRUE (said[0].contains ("\"TestSynth\"") && said[0].contains ("no scan found it")
                     && said[0].contains (copy.bundle.getFullPathName()))
            << said[0];
    }
}

// A refused plug-in leaves the one in use alone; once a scan knows a file, every path loads it.
TEST (ProcessorInstrument, ARefusedPluginKeepsTheCurrentOneAndAScannedOneLoads)
{
    const UnscannedCopy copy ("scanned-later");
    HostedProcessor hosted;
    hosted.processor.prepareToPlay (kHostRate, kHostBlock);
    ASSERT_TRUE (hosted.host (FixturePaths::testSynthMono()));
    juce::StringArray said;
    ProcessorProbe::externalInstrument (hosted.processor).onPluginError = [&said] (const juce::String& message)
    { said.add (message); };

    EXPECT_FALSE (hosted.processor.plugins().restoreLayoutState (*copy.element()));
    hosted.processor.plugins().load (copy.named);
    EXPECT_EQ (said.size(), 2);
    EXPECT_EQ (hosted.processor.plugins().loadedName(), juce::String ("TestSynth Mono"));
    EXPECT_FALSE (copy.mapped());

    const auto found = hosted.scanned (describe (copy.bundle));
    EXPECT_TRUE (hosted.processor.plugins().restoreLayoutState (*UnscannedCopy::element (found)));
    ASSERT_TRUE (pumpUntil ([&]
                            { return hosted.processor.plugins().loadedName() == "TestSynth"; }));
    EXPECT_TRUE (copy.mapped());
}
