#include "platform/JackDeviceType.h"

#include "base/TonariumLog.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
void quietJackDevice (const char*) {}

/** The full names of the server's audio ports with these flags, in the server's order. */
juce::StringArray audioPorts (jack_client_t* client, unsigned long flags)
{
    juce::StringArray names;
    if (const char** found = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (auto** p = found; *p != nullptr; ++p)
            names.add (juce::CharPointer_UTF8 (*p));
        jack_free (found);
    }
    return names;
}

/** The ports of one client among the full names, in their order. */
juce::StringArray portsOf (const juce::StringArray& fullNames, const juce::String& clientName)
{
    juce::StringArray ports;
    for (const auto& name : fullNames)
        if (name.upToFirstOccurrenceOf (":", false, false) == clientName)
            ports.add (name);
    return ports;
}

/** Whether a client is one of this application's: JACK names a client that asks for a name
    already taken by appending "-" and a number (a second instance gets "Tonarium-01"). */
bool isOurClient (const juce::String& clientName)
{
    const auto renamed = juce::String (JackDeviceType::kClientName) + "-";
    const auto number = clientName.substring (renamed.length());
    return clientName == JackDeviceType::kClientName
           || (clientName.startsWith (renamed) && number.isNotEmpty() && number.containsOnly ("0123456789"));
}

class JackDevice;

/** The device's watch on the message thread, kept apart from it: the device may be deleted on the
    thread that opened it while a tick runs on the message thread, so the watch outlives it and goes
    on the message thread. It sleeps until libjack reports something the device must follow (ports
    connected, a new period or rate, the server gone): `wake` posts a tick. A tick that finds the
    device busy on another thread is tried again every kRetryMs until it gets through.
    [[ message_thread ]] for its ticks. */
class DeviceWatch final : private juce::AsyncUpdater,
                          private juce::Timer
{
public:
    /** How soon a tick that found the device busy is tried again. */
    static constexpr int kRetryMs = 50;

    /** The device's tick: whether it got through (false: the device was busy, try again). */
    std::function<bool()> tick;

    ~DeviceWatch() override { cancelPendingUpdate(); }

    /** Posts a tick. [[ any_thread ]]: libjack's notification thread, or its process thread
        when the server dies; never from inside the audio callback. */
    void wake() { triggerAsyncUpdate(); }

    /** Stops the retries; a posted tick still comes. [[ any_thread ]] */
    void rest()
    {
        const juce::ScopedLock held (lock);
        stopTimer();
    }

    /** Stops the ticks for good, once none runs on another thread. [[ any_thread ]] */
    void detach()
    {
        const juce::ScopedLock held (lock);
        tick = nullptr;
        stopTimer();
    }

private:
    void handleAsyncUpdate() override { run(); }
    void timerCallback() override { run(); }

    void run()
    {
        // Never waits: the device's thread may be inside a call that waits for this one.
        const juce::ScopedTryLock held (lock);
        if (! held.isLocked())
        {
            startTimer (kRetryMs);
            return;
        }
        if (tick && ! tick())
            startTimer (kRetryMs);
        else
            stopTimer();
    }

    juce::CriticalSection lock;
};

/** What libjack's threads reach, kept apart from the device: a client lost with its server
    stays in libjack's hands until libjack closes it itself, and a cycle the server started before
    it died may still run, so its callbacks' argument must outlive the device (see keepLostLink).
    The process thread reaches the device only through `device`, which the device clears and
    waits out before it goes. */
struct ClientLink
{
    std::atomic<JackDevice*> device { nullptr };
    std::atomic<std::uint32_t> cycle { 0 }; // odd while the process thread is inside a cycle
    std::atomic<bool> serverGone { false };
    std::atomic<bool> portsChanged { false };
    std::atomic<bool> formatChanged { false }; // the server's period or rate
    std::atomic<int> xruns { 0 };
    // Frames of the server's clock that passed without a cycle of this client: its thread (or the
    // server's) was not run before the server gave up waiting, so their sound never reached it.
    std::atomic<juce::int64> skippedFrames { 0 };
    std::atomic<bool> xrunToTell { false };
    std::shared_ptr<DeviceWatch> watch; // set before the first callback, kept to the link's end

    /** A change the device follows on the message thread: flagged, then its watch woken. */
    void flag (std::atomic<bool>& change)
    {
        change = true;
        watch->wake();
    }
};

/** Keeps the link of a client lost with its server to the end of the process. */
void keepLostLink (std::unique_ptr<ClientLink> link)
{
    static std::mutex lock; // devices go on the message thread or one that opens for it
    static std::vector<std::unique_ptr<ClientLink>> links;
    const std::lock_guard held (lock);
    links.push_back (std::move (link));
}

class JackDevice final : public juce::AudioIODevice
{
public:
    /** Masks of active channels are one word each. */
    static constexpr int kMaxChannels = 64;
    /** How long a close waits for the process thread to leave the callback. */
    static constexpr int kLeaveTimeoutMs = 2000;

    JackDevice (const juce::String& inName, const juce::String& outName, std::function<void()> onChannelsChanged)
        : juce::AudioIODevice (outName.isEmpty() ? inName : outName, "JACK")
        , inputName (inName)
        , outputName (outName)
        , channelsChanged (std::move (onChannelsChanged))
        , link (std::make_unique<ClientLink>())
        , watch (std::make_shared<DeviceWatch>())
    {
        watch->tick = [this]
        { return watchTick(); };
        link->watch = watch;
        jack_set_error_function (quietJackDevice);
        jack_status_t status {};
        client = jack_client_open (JackDeviceType::kClientName, JackNoStartServer, &status);
        if (client == nullptr)
            return;

        sources = portsOf (audioPorts (client, JackPortIsOutput), inputName);
        destinations = portsOf (audioPorts (client, JackPortIsInput), outputName);
        sources.removeRange (kMaxChannels, sources.size());
        destinations.removeRange (kMaxChannels, destinations.size());

        registerPorts (sources, inputPorts, "in_", JackPortIsInput);
        registerPorts (destinations, outputPorts, "out_", JackPortIsOutput);
        inputBuffers.resize (inputPorts.size() + 1);
        outputBuffers.resize (outputPorts.size() + 1);

        // Set once for the client's life, while it is inactive as libjack requires.
        link->device = this;
        jack_set_process_callback (client, processCallback, link.get());
        jack_set_port_connect_callback (client, portConnectCallback, link.get());
        jack_set_buffer_size_callback (client, formatCallback, link.get());
        jack_set_sample_rate_callback (client, formatCallback, link.get());
        jack_set_xrun_callback (client, xrunCallback, link.get());
        jack_on_info_shutdown (client, shutdownCallback, link.get());
    }

    ~JackDevice() override
    {
        watch->detach();
        closeClient();
        // The last of the watch goes on the message thread, behind any tick on its stack or
        // posted to it.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([kept = std::move (watch)] {});
    }

    juce::StringArray getOutputChannelNames() override { return channelNames (destinations); }
    juce::StringArray getInputChannelNames() override { return channelNames (sources); }

    juce::Array<double> getAvailableSampleRates() override
    {
        if (! usable())
            return {};
        return { (double) jack_get_sample_rate (client) };
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        if (! usable())
            return {};
        return { (int) jack_get_buffer_size (client) };
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return usable() ? (int) jack_get_buffer_size (client) : 0; }
    double getCurrentSampleRate() override { return usable() ? (double) jack_get_sample_rate (client) : 0.0; }
    int getCurrentBitDepth() override { return 32; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int) override
    {
        const juce::ScopedLock held (control);
        close();
        if (! usable())
            return lastError = "the JACK server is not running";

        lastError = {};
        link->portsChanged = false;
        link->xruns = 0;
        cycleKnown = false; // the process thread is not running yet
        if (jack_activate (client) != 0)
            return lastError = "the JACK server did not activate the client";
        active = true;

        int made = 0;
        const auto connect = [&] (const char* from, const char* to)
        { made += jack_connect (client, from, to) == 0 ? 1 : 0; };
        for (int i = 0; i < sources.size(); ++i)
            if (inputChannels[i])
                connect (sources[i].toRawUTF8(), jack_port_name (inputPorts[(size_t) i]));
        for (int i = 0; i < destinations.size(); ++i)
            if (outputChannels[i])
                connect (jack_port_name (outputPorts[(size_t) i]), destinations[i].toRawUTF8());

        if (made == 0 && (! inputChannels.isZero() || ! outputChannels.isZero()))
        {
            close();
            return lastError = "the JACK server connected none of the channels";
        }

        isOpenNow = true;
        updateActivePorts(); // the opener learns the channels from the open itself
        watch->wake();       // for what libjack reported while the open held the device
        return lastError;
    }

    void close() override
    {
        const juce::ScopedLock held (control);
        stop();
        watch->rest();

        if (active && usable())
        {
            // libjack cancels the process thread inside jack_deactivate: it must be waiting on
            // the server by then, not running code that may hold a lock.
            closing = true;
            waitForCallbackToLeave();
            jack_deactivate (client);
        }

        tellSkippedCycles(); // what the last stall left out
        active = false;
        closing = false;
        isOpenNow = false;
    }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        const juce::ScopedLock held (control);
        settleLoss();
        if (! isOpenNow || newCallback == callback.load())
            return;

        preparedFrames = getCurrentBufferSizeSamples();
        preparedRate = getCurrentSampleRate();
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        auto* old = callback.exchange (newCallback);
        waitForCallbackToLeave();

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    void stop() override
    {
        const juce::ScopedLock held (control);
        auto* old = callback.exchange (nullptr);
        waitForCallbackToLeave();

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isOpen() override
    {
        settleLoss();
        return isOpenNow;
    }

    bool isPlaying() override
    {
        settleLoss();
        return isOpenNow && callback.load() != nullptr;
    }

    juce::String getLastError() override
    {
        const juce::ScopedLock held (control);
        return lastError;
    }

    int getXRunCount() const noexcept override { return link->xruns.load (std::memory_order_relaxed); }

    juce::BigInteger getActiveOutputChannels() const override { return maskToBits (activeOutputs.load()); }
    juce::BigInteger getActiveInputChannels() const override { return maskToBits (activeInputs.load()); }

    int getOutputLatencyInSamples() override { return latencyOf (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latencyOf (inputPorts, JackCaptureLatency); }

    const juce::String inputName, outputName;

private:
    /** The device's end: no callback of libjack reaches it afterwards. */
    void closeClient()
    {
        const juce::ScopedLock held (control);
        close();

        if (client == nullptr)
            return;

        link->device = nullptr;
        waitForCallbackToLeave();

        if (link->serverGone.load())
        {
            // libjack closes the dead client when the next client opens; its threads may still
            // reach the link, and wake its watch, until then.
            keepLostLink (std::move (link));
            return;
        }

        jack_client_close (client);
        link->watch.reset();
    }

    /** A client is usable until its server goes: after that libjack may free it at any time. */
    bool usable() const { return client != nullptr && ! link->serverGone.load(); }

    /** A port of ours for each of the other client's ports, named prefix and its number; a port
        the server refuses (it holds as many as it may) drops its channel. */
    void registerPorts (juce::StringArray& wiredTo, std::vector<jack_port_t*>& ports, const char* prefix, unsigned long flags)
    {
        for (int i = 0; i < wiredTo.size();)
        {
            const auto name = prefix + juce::String ((int) ports.size() + 1);
            if (auto* port = jack_port_register (client, name.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, flags, 0))
            {
                ports.push_back (port);
                ++i;
            }
            else
            {
                wiredTo.remove (i);
            }
        }
    }

    static juce::BigInteger maskToBits (std::uint64_t mask)
    {
        juce::BigInteger bits;
        for (int i = 0; i < kMaxChannels; ++i)
            if ((mask >> i) & 1u)
                bits.setBit (i);
        return bits;
    }

    static juce::StringArray channelNames (const juce::StringArray& fullNames)
    {
        juce::StringArray names;
        for (const auto& name : fullNames)
            names.add (name.fromFirstOccurrenceOf (":", false, false));
        return names;
    }

    int latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode)
    {
        if (! usable())
            return 0;
        int latency = 0;
        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack_port_get_latency_range (port, mode, &range);
            latency = juce::jmax (latency, (int) range.max);
        }
        return latency;
    }

    /** Returns once the process thread is outside the callback, or has finished the cycle it was
        in: from then on it reads the device, the callback and the closing flag anew. */
    void waitForCallbackToLeave()
    {
        const auto inside = link->cycle.load();
        if ((inside & 1u) == 0)
            return;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kLeaveTimeoutMs;
        while (link->cycle.load() == inside && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    /** On the message thread, the server's loss becomes the device's: the callback is told it
        stopped and the device is closed, without a call to the dead client. */
    void settleLoss()
    {
        if (lossSettled || ! link->serverGone.load() || ! juce::MessageManager::existsAndIsCurrentThread())
            return;

        // Left to a later call while another thread opens or closes the device.
        const juce::ScopedTryLock held (control);
        if (! held.isLocked())
            return;

        lossSettled = true;
        closing = true;
        stop();
        watch->rest();
        active = false;
        isOpenNow = false;
    }

    /** [[ message_thread ]] Returns false, for another try, while another thread opens or
        closes the device. */
    bool watchTick()
    {
        auto notify = channelsChanged;
        bool channelsMoved = false;
        {
            const juce::ScopedTryLock held (control);
            if (! held.isLocked())
                return false;

            settleLoss();
            if (isOpenNow && link->formatChanged.exchange (false))
                followFormat();
            if (isOpenNow && link->portsChanged.exchange (false))
                channelsMoved = updateActivePorts();
            if (link->xrunToTell.exchange (false))
                tellSkippedCycles();
        }

        // Last, with nothing of the device's held: a listener may delete it.
        if (channelsMoved && notify)
            notify();
        return true;
    }

    /** The frames of the server's clock that passed without a cycle of this client since the last
        report, to the log: after an xrun and when the device closes. A thread that was not run in
        time learns what it missed from the server's clock only at its next cycle, so a stall still
        going on at its xrun is told at the next one, or at the close. Never waits, and wakes
        nothing: no timer runs for it. Under the control lock. */
    void tellSkippedCycles()
    {
        const auto skipped = link->skippedFrames.load();
        if (skipped <= reportedSkippedFrames)
            return;

        const auto frames = skipped - reportedSkippedFrames;
        const auto period = juce::jmax (1, preparedFrames.load());
        TonariumLog::write ("Audio: " + juce::String (frames) + " frames (" + juce::String ((double) frames / period, 1) + " periods of "
                            + juce::String (period) + ") of the JACK server's clock passed without a callback of the application: "
                            + "a real-time thread was not run in time, and that sound never reached it.");
        reportedSkippedFrames = skipped;
    }

    /** A server that changed its period or rate restarts the callback, which prepares for the
        new ones. [[ message_thread ]] */
    void followFormat()
    {
        auto* running = callback.load();
        if (running == nullptr || ! usable()
            || (getCurrentBufferSizeSamples() == preparedFrames.load() && getCurrentSampleRate() == preparedRate))
            return;

        stop();
        start (running);
    }

    /** Channels count as active while their port is connected; a change restarts the callback,
        which sizes its buffers for them. Returns whether the channels changed. Under the control
        lock. */
    bool updateActivePorts()
    {
        if (! usable())
            return false;

        std::uint64_t outputs = 0, inputs = 0;
        for (size_t i = 0; i < outputPorts.size(); ++i)
            if (jack_port_connected (outputPorts[i]) > 0)
                outputs |= std::uint64_t { 1 } << i;
        for (size_t i = 0; i < inputPorts.size(); ++i)
            if (jack_port_connected (inputPorts[i]) > 0)
                inputs |= std::uint64_t { 1 } << i;

        if (outputs == activeOutputs.load() && inputs == activeInputs.load())
            return false;

        auto* running = callback.load();
        stop();
        activeOutputs = outputs;
        activeInputs = inputs;
        if (running != nullptr)
            start (running);

        return true;
    }

    /** [[ audio_thread ]] libjack's process thread: no lock, no allocation. */
    void process (jack_nframes_t frames)
    {
        // A cycle that starts later on the server's clock than the last one ended: the frames between
        // never passed through this client.
        const auto cycleStart = jack_last_frame_time (client);
        const auto gap = cycleStart - nextCycleStart; // unsigned: the clock wraps
        if (cycleKnown && gap != 0 && gap < 0x80000000u)
            link->skippedFrames.fetch_add ((juce::int64) gap, std::memory_order_relaxed);
        nextCycleStart = cycleStart + frames;
        cycleKnown = true;

        const auto inputs = activeInputs.load (std::memory_order_relaxed);
        const auto outputs = activeOutputs.load (std::memory_order_relaxed);
        int numInputs = 0, numOutputs = 0;
        for (size_t i = 0; i < inputPorts.size(); ++i)
            if ((inputs >> i) & 1u)
                inputBuffers[(size_t) numInputs++] = static_cast<float*> (jack_port_get_buffer (inputPorts[i], frames));
        for (size_t i = 0; i < outputPorts.size(); ++i)
            if ((outputs >> i) & 1u)
                outputBuffers[(size_t) numOutputs++] = static_cast<float*> (jack_port_get_buffer (outputPorts[i], frames));

        // Until the callback restarts for a new period, it gets no block larger than it prepared for.
        auto* target = closing.load() || (int) frames > preparedFrames.load (std::memory_order_relaxed) ? nullptr : callback.load();
        if (target != nullptr && numInputs + numOutputs > 0)
            target->audioDeviceIOCallbackWithContext (inputBuffers.data(), numInputs, outputBuffers.data(), numOutputs, (int) frames, {});
        else
            for (int c = 0; c < numOutputs; ++c)
                juce::FloatVectorOperations::clear (outputBuffers[(size_t) c], (int) frames);
    }

    static int processCallback (jack_nframes_t frames, void* arg)
    {
        auto& to = *static_cast<ClientLink*> (arg);
        to.cycle.fetch_add (1); // odd: inside, before the device is read (see waitForCallbackToLeave)
        if (auto* device = to.device.load())
            device->process (frames);
        to.cycle.fetch_add (1);
        return 0;
    }

    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* arg)
    {
        auto& to = *static_cast<ClientLink*> (arg);
        to.flag (to.portsChanged);
    }

    static int xrunCallback (void* arg)
    {
        auto& to = *static_cast<ClientLink*> (arg);
        to.xruns.fetch_add (1, std::memory_order_relaxed);
        to.flag (to.xrunToTell);
        return 0;
    }

    static int formatCallback (jack_nframes_t, void* arg)
    {
        auto& to = *static_cast<ClientLink*> (arg);
        to.flag (to.formatChanged);
        return 0;
    }

    static void shutdownCallback (jack_status_t, const char*, void* arg)
    {
        auto& to = *static_cast<ClientLink*> (arg);
        to.flag (to.serverGone);
    }

    std::function<void()> channelsChanged;
    std::unique_ptr<ClientLink> link;
    jack_client_t* client = nullptr;
    juce::StringArray sources, destinations; // full names of the ports wired to in_N, out_N
    std::vector<jack_port_t*> inputPorts, outputPorts;
    std::vector<float*> inputBuffers, outputBuffers; // the process thread's own
    jack_nframes_t nextCycleStart = 0;               // the process thread's own, as cycleKnown is
    bool cycleKnown = false;                         // set before each activation
    juce::int64 reportedSkippedFrames = 0;           // the message thread's, under the control lock
    std::shared_ptr<DeviceWatch> watch;              // ticks on the message thread when libjack reports a change

    /** Held by whichever thread opens, closes, starts or stops the device (the message thread or
        one that opens for it); the message thread's own work only tries for it. */
    juce::CriticalSection control;
    juce::String lastError;
    std::atomic<bool> active { false }; // activated and not yet deactivated
    std::atomic<bool> isOpenNow { false };
    std::atomic<bool> lossSettled { false };

    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<int> preparedFrames { 0 }; // the period the callback was started with
    double preparedRate = 0.0;
    std::atomic<bool> closing { false };
    std::atomic<std::uint64_t> activeInputs { 0 }, activeOutputs { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDevice)
};
} // namespace

JackDeviceType::JackDeviceType()
    : juce::AudioIODeviceType ("JACK")
{
}

JackDeviceType::~JackDeviceType() = default;

void JackDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();

    jack_set_error_function (quietJackDevice);
    jack_status_t status {};
    auto* client = jack_client_open ("TonariumScan", JackNoStartServer, &status);
    if (client == nullptr)
        return;

    const auto listClients = [] (const juce::StringArray& ports, juce::StringArray& into)
    {
        for (const auto& port : ports)
            if (const auto name = port.upToFirstOccurrenceOf (":", false, false); ! isOurClient (name))
                into.addIfNotAlreadyThere (name);
    };
    listClients (audioPorts (client, JackPortIsOutput), inputNames);
    listClients (audioPorts (client, JackPortIsInput), outputNames);
    jack_client_close (client);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* jack = dynamic_cast<JackDevice*> (device))
        return asInput ? inputNames.indexOf (jack->inputName) : outputNames.indexOf (jack->outputName);
    return -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;

    return new JackDevice (inputDeviceName, outputDeviceName, [this]
                           { callDeviceChangeListeners(); });
}
