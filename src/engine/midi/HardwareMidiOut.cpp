/*
 * Carries MIDI from the audio callback to an external output that may come and go while the
 * program runs. openDevice records what is wanted, and the poll in timerCallback calls it again
 * until a matching device opens, so a failed attempt needs no handling of its own. Events go from
 * queueBlock into queue; drainOnce swaps them into scratch and sends them. The drainer's timer
 * needs both prepare and a successful open, in either order, so each change to one of them is
 * followed by runDrainerWhileNeeded.
 */
#include "engine/midi/HardwareMidiOut.h"

#include "engine/midi/MidiBytes.h"

namespace
{
constexpr int kNumChannels = 16;

// A MidiBuffer stores each event as a 32-bit sample position, a 16-bit size and the bytes.
constexpr int kEventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
} // namespace

HardwareMidiOut::HardwareMidiOut (MidiPorts& portsToUse, std::function<double()> clockMs, Draining drainingToUse)
    : ports (portsToUse)
    , clock (std::move (clockMs))
    , draining (drainingToUse)
{
}

HardwareMidiOut::~HardwareMidiOut()
{
    // The poll stops first, since a later tick could open the device again.
    stopTimer();
    drainer.stopTimer();
    closeDevice();
}

juce::String HardwareMidiOut::findWanted (const juce::Array<juce::MidiDeviceInfo>& devices) const
{
    if (wantedId.isNotEmpty())
        for (const auto& device : devices)
            if (device.identifier == wantedId)
                return device.identifier;

    if (wantedName.isNotEmpty())
        for (const auto& device : devices)
            if (device.name == wantedName)
                return device.identifier;

    return {};
}

void HardwareMidiOut::openDevice (const juce::String& identifier, const juce::String& name)
{
    // The poll passes wantedId and wantedName themselves as the arguments, so identifier changes
    // along with wantedId further down: use chosen from there on.
    wantedId = identifier;

    if (name.isNotEmpty() || identifier.isEmpty())
        wantedName = name;

    closeDevice(); // reopening the open device silences it first

    // Listing the devices can cost the message thread dearly (each listing reopens the system's
    // MIDI client where none can be made), so the poll runs only while a device is wanted.
    if (! isWanted())
    {
        stopTimer();
        return;
    }

    if (! isTimerRunning())
        startTimer (kPollIntervalMs);

    const auto chosen = findWanted (ports.getOutputDevices());

    if (chosen.isEmpty())
        return; // the poll tries again

    if (chosen != wantedId)
    {
        // The device was matched by name. Its new identifier is remembered before the open is
        // tried, so it stays even if the open fails.
        wantedId = chosen;

        if (onIdentifierChanged)
            onIdentifierChanged (chosen);
    }

    auto opened = ports.openOutput (chosen);

    if (opened == nullptr)
        return;

    {
        // open is set last, once the output and its thread are in place, and drainOnce cannot get
        // in before the lock is released.
        const juce::ScopedLock sl (lock);
        output = std::move (opened);
        output->startBackgroundThread();
        openId = chosen;
        open.store (true);

        // Learned from the port when only an identifier was given, so that the name fallback works
        // if the identifier changes later.
        if (wantedName.isEmpty())
            wantedName = output->getDeviceInfo().name;
    }

    runDrainerWhileNeeded();
}

void HardwareMidiOut::closeDevice()
{
    {
        const juce::ScopedLock sl (lock);

        if (output != nullptr)
        {
            // The notes must end while the port still exists; after the reset nothing could reach
            // the device.
            flushAllNotesOff();
            output->stopBackgroundThread();
            output.reset();
        }

        openId.clear();
        open.store (false);
    }

    runDrainerWhileNeeded();
}

void HardwareMidiOut::flushAllNotesOff()
{
    jassert (output != nullptr);

    for (int channel = 1; channel <= kNumChannels; ++channel)
    {
        // The pedal goes up first, because a device may hold its notes through all notes off while
        // sustain is down.
        output->sendMessageNow (juce::MidiMessage::controllerEvent (channel, MidiBytes::kSustain, 0));
        output->sendMessageNow (juce::MidiMessage::controllerEvent (channel, MidiBytes::kAllNotesOff, 0));
    }
}

juce::String HardwareMidiOut::getOpenDeviceName()
{
    const juce::ScopedLock sl (lock);
    return output != nullptr ? output->getDeviceInfo().name : juce::String();
}

bool HardwareMidiOut::isWanted() const
{
    return wantedId.isNotEmpty() || wantedName.isNotEmpty();
}

bool HardwareMidiOut::isPolling() const
{
    return isTimerRunning();
}

void HardwareMidiOut::timerCallback()
{
    if (! isWanted())
    {
        stopTimer();
        return;
    }

    // The slow listing is made before the lock is taken, so the drainer is not kept out meanwhile.
    const auto devices = ports.getOutputDevices();

    juce::String idOfOpen;
    {
        const juce::ScopedLock sl (lock);

        if (output != nullptr)
            idOfOpen = openId;
    }

    if (idOfOpen.isNotEmpty())
    {
        bool present = false;

        for (const auto& device : devices)
            present = present || device.identifier == idOfOpen;

        if (! present)
            closeDevice();
    }

    // Runs in the same tick as the close above: a device that returns under a new identifier but
    // its old name is closed and reopened at once.
    if (! open.load() && findWanted (devices).isNotEmpty())
        openDevice (wantedId, wantedName);
}

void HardwareMidiOut::prepare (double newSampleRate)
{
    sampleRate.store (newSampleRate);

    {
        // The drainer swaps the two buffers, so both get the storage the queue may fill.
        const juce::ScopedLock sl (lock);
        const juce::SpinLock::ScopedLockType ql (queueLock);
        queue.ensureSize (kQueueBytes);
        scratch.ensureSize (kQueueBytes);
        reservedBytes = kQueueBytes;
    }

    prepared = true;
    runDrainerWhileNeeded();
}

void HardwareMidiOut::release()
{
    prepared = false;
    // The drainer stops before the flush; otherwise a tick could send a queued note-on after the
    // all notes off and leave it sounding.
    runDrainerWhileNeeded();

    {
        const juce::ScopedLock sl (lock);

        if (output != nullptr)
            flushAllNotesOff();
    }

    const juce::SpinLock::ScopedLockType ql (queueLock);
    queue.clear();
    queuedEvents = 0;
    queuedBytes = 0;
}

void HardwareMidiOut::queueBlock (const juce::MidiBuffer& midi)
{
    if (! open.load (std::memory_order_relaxed))
        return;

    for (const auto event : midi)
    {
        // Taken anew for each event, so the drainer waits for one append at most; a block may
        // therefore be split between two drains.
        const juce::SpinLock::ScopedLockType ql (queueLock);

        const auto eventBytes = kEventHeaderBytes + event.numBytes;

        // A three-byte event counts 6 + 3 = 9 bytes, so 512 of them use 4608 of the 8192 reserved.
        // Before prepare reservedBytes is 0 and nothing is queued.
        if (queuedEvents < kMaxQueuedEvents && queuedBytes + eventBytes <= reservedBytes)
        {
            queue.addEvent (event.data, event.numBytes, 0);
            ++queuedEvents;
            queuedBytes += eventBytes;
        }
    }
}

void HardwareMidiOut::runDrainerWhileNeeded()
{
    const bool wanted = draining == Draining::onTimer && prepared && open.load();

    if (! wanted)
        drainer.stopTimer();
    else if (! drainer.isTimerRunning())
        drainer.startTimer (kDrainIntervalMs);
}

bool HardwareMidiOut::drainOnce()
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return false; // opening, closing or draining elsewhere: the events wait for the next tick

    if (output == nullptr)
        return true;

    {
        const juce::SpinLock::ScopedLockType ql (queueLock);

        if (queue.isEmpty())
            return true;

        // Swapping keeps both reserved storages and holds the spin lock only briefly.
        scratch.clear();
        // scratch is emptied first because it becomes the buffer the audio thread appends to; the
        // counters restart with it.
        scratch.swapWith (queue);
        queuedEvents = 0;
        queuedBytes = 0;
    }

    output->sendBlockOfMessages (scratch, clock() + kSendDelayMs, sampleRate.load());
    return true;
}
