#include "engine/plugins/ExternalInstrument.h"

#include "base/AppPaths.h"
#include "base/SettingText.h"
#include "base/TonariumLog.h"

namespace
{
constexpr int kAdapterChannels = 8;

/** The crash guard's text: the plug-in's name, then the generation of the load that wrote it on a
    line of its own. Files of earlier versions hold the name alone. */
struct PedalContent
{
    juce::String name;
    int generation = -1; // -1 when the file names none

    static PedalContent read (const juce::File& file)
    {
        PedalContent content;

        if (! file.existsAsFile())
            return content;

        auto text = file.loadFileAsString().trim();
        const auto lastBreak = text.lastIndexOfChar ('\n');
        const auto tail = text.substring (lastBreak + 1).trim();

        if (lastBreak >= 0 && tail.isNotEmpty() && tail.containsOnly ("0123456789"))
        {
            content.generation = SettingText::readInt (tail);
            text = text.substring (0, lastBreak);
        }

        content.name = text.trim();
        return content;
    }
};
} // namespace

ExternalInstrument::ExternalInstrument (PluginCatalogue& scanned)
    : catalogue (scanned)
{
    adapterBuffer.setSize (kAdapterChannels, blockSize);
    adapterChannelCapacity = kAdapterChannels;
    adapterFrameCapacity = blockSize;
}

ExternalInstrument::~ExternalInstrument()
{
    {
        TonariumLog::ScopedTeardownTimer teardown ("externalInstrument", 100);
        unload();
    }

    // Completions still in flight now find this object gone.
    masterReference.clear();
}

//==================================================================================================
juce::File ExternalInstrument::getLoadingPedalFile() const
{
    return AppPaths::appDataFolder().getChildFile ("loadingPlugin.txt");
}

void ExternalInstrument::writePedal (const juce::String& name, int token)
{
    lastPedalToken = token;
    getLoadingPedalFile().replaceWithText (name + "\n" + juce::String (token), false, false, "\n");
}

void ExternalInstrument::deletePedalIfOwnedBy (const juce::String& name, int token)
{
    const auto file = getLoadingPedalFile();
    const auto content = PedalContent::read (file);

    // A newer load of the same plug-in wrote its own generation: that file is not ours to delete.
    if (content.name == name && (content.generation < 0 || content.generation == token))
        file.deleteFile();
}

bool ExternalInstrument::crashGuardBlocks (const juce::String& name)
{
    const auto file = getLoadingPedalFile();
    const auto content = PedalContent::read (file);

    // A pedal this object wrote for a creation it has just superseded is no crash evidence.
    const bool ownSupersededLoad = content.generation >= 0 && content.generation == lastPedalToken;

    if (file.existsAsFile() && content.name == name && ! ownSupersededLoad)
    {
        TonariumLog::write ("Skipping plugin that previously crashed during loading: " + name);
        file.deleteFile();

        if (onPluginError)
            onPluginError ("Plugin '" + name + "' previously crashed and was blocked. Select it again to retry.");

        return true;
    }

    file.deleteFile();
    return false;
}

void ExternalInstrument::unload()
{
    if (onBeforePluginUnload)
        onBeforePluginUnload();

    ++loadGeneration;
    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock sl (instanceLock);
        old = std::move (instance);
        pluginOutputChannels = 0;
    }

    if (old != nullptr)
        old->releaseResources();
}

void ExternalInstrument::loadPlugin (const juce::PluginDescription& description)
{
    create (description, nullptr);
}

void ExternalInstrument::restoreFromStateXml (const juce::XmlElement& state, double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    const auto* descriptionXml = state.getFirstChildElement();
    juce::PluginDescription description;

    if (descriptionXml == nullptr || ! description.loadFromXml (*descriptionXml))
        return;

    auto saved = std::make_unique<juce::MemoryBlock>();
    const auto text = state.getStringAttribute ("pluginState");

    if (text.isNotEmpty() && ! saved->fromBase64Encoding (text))
        saved->reset();

    create (description, std::move (saved));
}

bool ExternalInstrument::isScanned (const juce::PluginDescription& description) const
{
    return catalogue.knows (description);
}

void ExternalInstrument::create (const juce::PluginDescription& description, std::unique_ptr<juce::MemoryBlock> savedState)
{
    // Every creation starts here, whoever asked for it: the file of a plug-in no scan found is
    // never opened, so none of its code runs.
    if (! isScanned (description))
    {
        const auto message = "The plug-in \"" + description.name + "\" was not loaded: no scan found it ("
                             + description.fileOrIdentifier + "). Scan for plug-ins, then choose it again.";
        if (onPluginError)
            onPluginError (message);
        else
            TonariumLog::write ("External instrument: " + message);
        return;
    }

    const bool isRestore = savedState != nullptr;

    if (! isRestore)
        unload();

    // A restore checks before its unload: when blocked, the current plug-in stays.
    if (crashGuardBlocks (description.name))
        return;

    if (isRestore)
        unload();

    const int token = ++loadGeneration;
    const auto name = description.name;
    writePedal (name, token);

    std::shared_ptr<juce::MemoryBlock> state (std::move (savedState));
    juce::WeakReference<ExternalInstrument> weakThis (this);

    auto completion = [weakThis, token, name, state] (std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error)
    {
        if (auto* self = weakThis.get())
            self->finishCreation (std::move (created), error, token, name, state.get());
        // Otherwise the owner is gone: the new instance dies here.
    };

    try
    {
        catalogue.formatManager.createPluginInstanceAsync (description, sampleRate, blockSize, std::move (completion));
    }
    catch (...)
    {
        finishCreation (nullptr, "The plugin could not be created.", token, name, state.get());
    }
}

void ExternalInstrument::finishCreation (std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error, int token, const juce::String& name, const juce::MemoryBlock* savedState)
{
    const bool isRestore = savedState != nullptr;

    if (token != loadGeneration.load())
    {
        deletePedalIfOwnedBy (name, token);
        return;
    }

    if (created == nullptr)
    {
        TonariumLog::write ((isRestore ? "Failed to restore plugin: " : "Failed to load plugin: ") + error);
        deletePedalIfOwnedBy (name, token);

        if (onPluginError)
            onPluginError (error);

        return;
    }

    try
    {
        if (isRestore && savedState->getSize() > 0)
            created->setStateInformation (savedState->getData(), (int) savedState->getSize());

        setupPluginBuses (*created);
        created->setRateAndBufferSizeDetails (sampleRate, blockSize);
        created->prepareToPlay (sampleRate, blockSize);
    }
    catch (...)
    {
        const juce::String failure ("The plugin failed while it was being prepared.");
        TonariumLog::write ((isRestore ? "Failed to restore plugin: " : "Failed to load plugin: ") + failure);
        deletePedalIfOwnedBy (name, token);

        if (onPluginError)
            onPluginError (failure);

        return;
    }

    const int outputs = created->getTotalNumOutputChannels();
    const int adapterChannels = adapterChannelsFor (*created);

    if (isPluginLoaded() && onBeforePluginUnload)
        onBeforePluginUnload();

    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock sl (instanceLock);

        // More channels than the adapter holds: grow it here, never on the audio thread.
        if (adapterChannels > adapterChannelCapacity)
        {
            adapterBuffer.setSize (adapterChannels, adapterFrameCapacity);
            adapterChannelCapacity = adapterChannels;
        }

        old = std::move (instance);
        instance = std::move (created);
        pluginOutputChannels = outputs;
        pluginAdapterChannels = adapterChannels;
    }

    if (old != nullptr)
        old->releaseResources();

    old.reset();
    deletePedalIfOwnedBy (name, token);

    const auto loadedName = getPluginName();

    if (! isRestore)
        TonariumLog::write ("Loaded plugin: " + loadedName);
    else if (savedState->getSize() > 0)
        TonariumLog::write ("Restored plugin: " + loadedName + " (" + juce::String ((juce::int64) savedState->getSize())
                            + " bytes of state, gen " + juce::String (token) + ")");
    else
        TonariumLog::write ("Restored plugin: " + loadedName + " (NO saved state, gen " + juce::String (token) + ")");

    if (onPluginLoaded)
        onPluginLoaded();
}

void ExternalInstrument::setupPluginBuses (juce::AudioPluginInstance& plugin)
{
    // Layouts keep the plug-in's own bus counts: "no input" is a disabled input bus.
    auto layoutWith = [&plugin] (bool withInput)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (int i = 0; i < plugin.getBusCount (true); ++i)
            layout.inputBuses.add (i == 0 && withInput ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());

        for (int i = 0; i < plugin.getBusCount (false); ++i)
            layout.outputBuses.add (i == 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());

        return layout;
    };

    if (plugin.getBusCount (true) == 0 || ! plugin.setBusesLayout (layoutWith (true)))
        plugin.setBusesLayout (layoutWith (false));

    // The count the audio callback adapts to belongs to the installed instance; a new one is
    // counted again when it is swapped in.
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr || instance.get() == &plugin)
    {
        pluginOutputChannels = plugin.getTotalNumOutputChannels();
        pluginAdapterChannels = adapterChannelsFor (plugin);
    }
}

int ExternalInstrument::adapterChannelsFor (const juce::AudioPluginInstance& plugin)
{
    // A plug-in reads its inputs from the buffer it processes too, so the buffer needs room for
    // them even when it has fewer outputs.
    return juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
}

juce::PluginDescription ExternalInstrument::getLoadedDescription() const
{
    juce::PluginDescription description;
    const juce::ScopedLock lock (instanceLock);
    if (instance != nullptr)
        instance->fillInPluginDescription (description);
    return description;
}

juce::AudioProcessorEditor* ExternalInstrument::createEditor()
{
    // Only the message thread replaces the instance, so using it here needs no lock.
    if (instance == nullptr || ! instance->hasEditor())
        return nullptr;
    return instance->createEditorIfNeeded();
}

std::unique_ptr<juce::XmlElement> ExternalInstrument::createStateXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("ExternalInstrument");

    // Only the message thread replaces the instance, so reading it here needs no lock.
    if (instance != nullptr)
    {
        juce::PluginDescription description;
        instance->fillInPluginDescription (description);
        element->addChildElement (description.createXml().release());

        juce::MemoryBlock state;

        try
        {
            instance->getStateInformation (state);
        }
        catch (...)
        {
            state.reset(); // saved without state rather than not at all
        }

        element->setAttribute ("pluginState", state.toBase64Encoding());
    }

    return element;
}

bool ExternalInstrument::isPluginLoaded() const
{
    const juce::ScopedLock sl (instanceLock);
    return instance != nullptr;
}

juce::String ExternalInstrument::getPluginName() const
{
    const juce::ScopedLock sl (instanceLock);
    return instance != nullptr ? instance->getName() : juce::String();
}

//==================================================================================================
void ExternalInstrument::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, newBlockSize);

    const juce::ScopedLock sl (instanceLock);
    adapterChannelCapacity = juce::jmax (kAdapterChannels, pluginAdapterChannels);
    adapterFrameCapacity = blockSize;
    adapterBuffer.setSize (adapterChannelCapacity, adapterFrameCapacity);

    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }
}

void ExternalInstrument::releaseResources()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance != nullptr)
        instance->releaseResources();
}

bool ExternalInstrument::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const juce::ScopedTryLock sl (instanceLock);

    if (! sl.isLocked() || instance == nullptr)
        return false;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // Plug-in code is outside input: whatever it throws stays here (a try costs nothing until then).
    try
    {
        return renderLocked (buffer, midi, n, channels);
    }
    catch (...)
    {
        buffer.clear();
        return false;
    }
}

bool ExternalInstrument::renderLocked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n, int channels)
{
    if (pluginAdapterChannels == channels || pluginOutputChannels <= 0)
    {
        instance->processBlock (buffer, midi);
        return true;
    }

    // The adapter was sized outside the audio thread; a block it cannot hold stays silent.
    if (pluginAdapterChannels > adapterChannelCapacity || n > adapterFrameCapacity)
        return false;

    adapterBuffer.setSize (pluginAdapterChannels, n, false, false, true);
    adapterBuffer.clear();
    const int shared = juce::jmin (pluginOutputChannels, channels);

    for (int ch = 0; ch < shared; ++ch)
        adapterBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    instance->processBlock (adapterBuffer, midi);
    buffer.clear();

    for (int ch = 0; ch < shared; ++ch)
        buffer.copyFrom (ch, 0, adapterBuffer, ch, 0, n);

    if (pluginOutputChannels == 1 && channels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    return true;
}
