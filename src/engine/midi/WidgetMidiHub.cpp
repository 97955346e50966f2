/*
 * Shares each open MIDI device among the inputs that want it. Followers are the inputs to keep
 * connected: rescan closes those whose device has gone and tries to connect those that are closed.
 * connect and disconnect never edit a device's list in place; they copy it, change the copy and
 * publish it, because the MIDI thread walks the list without a lock.
 */
#include "engine/midi/WidgetMidiHub.h"

#include "engine/midi/WidgetMidiInput.h"

#include <algorithm>
#include <atomic>

/** One open device and the inputs it feeds. */
class WidgetMidiHub::Connection final : public juce::MidiInputCallback
{
public:
    using Inputs = std::vector<WidgetMidiInput*>;

    explicit Connection (juce::String deviceIdentifier)
        : identifier (std::move (deviceIdentifier))
    {
    }

    /** [[ platform MIDI thread ]] */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        started.fetch_add (1);
        if (const auto* inputs = current.load())
            for (auto* input : *inputs)
                input->receive (message);
        finished.fetch_add (1);
    }

    const Inputs& inputs() const { return *owned; }

    /** Hands the MIDI thread a new list, then frees the old one once no callback that may have
        read it is still running. Each callback is a few stores per input, so the wait is short. */
    void publish (Inputs next)
    {
        auto made = std::make_unique<const Inputs> (std::move (next));
        current.store (made.get());

        // Read after the swap: a callback not yet counted here will load the new list. If started
        // is 5 and finished 4, one callback may still hold the old list, so this waits until
        // finished reaches 5. Calling publish from inside a callback would therefore wait forever.
        const auto seen = started.load();
        while (finished.load() < seen)
            juce::Thread::yield();

        owned = std::move (made);
    }

    const juce::String identifier;
    // Declared before the lists and so destroyed after them, which is why disconnect stops it
    // before erasing the connection.
    std::unique_ptr<MidiInputPort> port;

private:
    std::unique_ptr<const Inputs> owned = std::make_unique<const Inputs>();
    // Takes its first value from owned, so it must stay declared after it.
    std::atomic<const Inputs*> current { owned.get() };
    std::atomic<juce::uint64> started { 0 }, finished { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Connection)
};

WidgetMidiHub::WidgetMidiHub (MidiPorts& portsToUse)
    : ports (portsToUse)
{
}

WidgetMidiHub::~WidgetMidiHub()
{
    // Inputs are held by plain pointer, so each must have disconnected and unfollowed before the
    // hub goes.
    jassert (followers.empty() && connections.empty());
    stopTimer();
}

void WidgetMidiHub::follow (WidgetMidiInput& input)
{
    if (std::find (followers.begin(), followers.end(), &input) == followers.end())
        followers.push_back (&input);

    if (! isTimerRunning())
        startTimer (kRescanIntervalMs);

    if (! input.open)
        connect (input, ports.getInputDevices());
}

// Ends only the retries; an input that is still open keeps receiving until disconnect.
void WidgetMidiHub::unfollow (WidgetMidiInput& input)
{
    followers.erase (std::remove (followers.begin(), followers.end(), &input), followers.end());

    if (followers.empty())
        stopTimer();
}

void WidgetMidiHub::disconnect (WidgetMidiInput& input)
{
    if (auto* connection = find (input.openId))
    {
        auto rest = connection->inputs();
        rest.erase (std::remove (rest.begin(), rest.end(), &input), rest.end());

        if (rest.empty())
        {
            connection->port->stop(); // no callback runs into a closed device
            connections.erase (std::find_if (connections.begin(), connections.end(), [connection] (const auto& c)
                                             { return c.get() == connection; }));
        }
        else
        {
            connection->publish (std::move (rest));
        }
    }

    input.openId.clear();
    input.open = false;
}

void WidgetMidiHub::rescan()
{
    const auto available = ports.getInputDevices();

    for (auto* input : followers)
    {
        if (input->open)
        {
            const bool present = std::any_of (available.begin(), available.end(), [input] (const juce::MidiDeviceInfo& info)
                                              { return info.identifier == input->openId; });
            if (! present)
                input->close();
        }

        // Tested again instead of using an else, so an input closed just above can, in the same
        // pass, join a device that came back under a new identifier but the same name.
        if (! input->open)
            connect (*input, available);
    }
}

void WidgetMidiHub::connect (WidgetMidiInput& input, const juce::Array<juce::MidiDeviceInfo>& available)
{
    // By identifier, else by the name remembered with it.
    juce::String chosen;
    for (const auto& info : available)
        if (chosen.isEmpty() && info.identifier == input.desiredId)
            chosen = info.identifier;

    // Reached with chosen empty only if no identifier matched in the whole list. Where two devices
    // share the remembered name, the first one listed wins.
    for (const auto& info : available)
        if (chosen.isEmpty() && input.desiredName.isNotEmpty() && info.name == input.desiredName)
            chosen = info.identifier;

    if (chosen.isEmpty())
        return;

    auto* connection = find (chosen);
    if (connection == nullptr)
    {
        auto made = std::make_unique<Connection> (chosen);
        made->port = ports.openInput (chosen, made.get());
        if (made->port == nullptr)
            return;

        // The list is in place before the device starts, so the first message already finds its
        // input.
        made->publish ({ &input });
        made->port->start();
        connections.push_back (std::move (made));
    }
    else
    {
        // No check for duplicates: the callers pass only closed inputs, and an input listed twice
        // would receive each message twice.
        auto joined = connection->inputs();
        joined.push_back (&input);
        connection->publish (std::move (joined));
    }

    // The identifier actually opened, which differs from desiredId after a match by name; rescan
    // and disconnect look the device up by it.
    input.openId = chosen;
    input.open = true;
}

WidgetMidiHub::Connection* WidgetMidiHub::find (const juce::String& identifier) const
{
    if (identifier.isEmpty())
        return nullptr;

    for (const auto& connection : connections)
        if (connection->identifier == identifier)
            return connection.get();

    return nullptr;
}

WidgetMidiHub& WidgetMidiHub::system()
{
    static WidgetMidiHub hub (MidiPorts::system());
    return hub;
}
