/*
 * Collects MIDI messages as they arrive and hands them over one audio block at a time, each at a
 * sample position that reflects its arrival time. push appends under a spin lock, and takeBlock
 * only tries that lock, so it leaves the events for the next block when a push is under way. A
 * push that finds the queue full thins it first: coalesce drops values that later ones replace,
 * and if that frees too little, reduceToState rewrites the queue as the state its messages lead
 * to. Event times never decrease along the queue, which takeBlock relies on.
 */
#include "engine/midi/MidiArrivalQueue.h"

#include "engine/midi/MidiBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kChannels = 16;

// Slots of one channel's state (see laterSeen and lastValue).
constexpr int kKeyPressureSlot = 128;
constexpr int kWheelSlot = 256;
constexpr int kChannelPressureSlot = 257;
constexpr int kProgramSlot = 258;
constexpr int kNoteSlot = 259;
// Slots 0 to 127 are controllers, 128 to 255 key pressure, 256 to 258 wheel, channel pressure and
// program, and 259 to 386 notes, 387 in all. Note 60 on channel index 2 is therefore at 2 * 387 +
// 259 + 60 = 1093.
constexpr int kSlotsPerChannel = kNoteSlot + 128;

constexpr int kFirstModeController = MidiBytes::kAllSoundOff;
constexpr double kOldestStampMs = 60000.0;

/** After making room the queue is at most this full, so that a flood makes room once in a
    quarter of the queue's pushes. */
constexpr int kFullAfterRoom = MidiArrivalQueue::kCapacity * 3 / 4;

// Pedals are treated apart twice: coalesce keeps their changes around notes, and reduceToState
// keeps them ahead of other controllers.
bool isPedal (int controller) noexcept
{
    return controller == MidiBytes::kSustain || controller == 66 || controller == 67;
}

bool isTiming (juce::uint8 status) noexcept
{
    return status == 0xf8 || status == 0xfe; // clock, active sensing
}

/** The state slot a channel message sets, or -1 for one that is kept whatever follows it. */
int slotOf (const juce::uint8* data, int numBytes) noexcept
{
    const auto type = data[0] & 0xf0;
    // Mode controllers, 120 and up, fall through to -1, so coalesce keeps each of them.
    if (numBytes >= 3 && type == MidiBytes::kController && data[1] < kFirstModeController)
        return data[1];
    if (numBytes >= 3 && type == 0xa0)
        return kKeyPressureSlot + (data[1] & 0x7f);
    if (numBytes >= 3 && type == MidiBytes::kPitchWheel)
        return kWheelSlot;
    if (numBytes >= 2 && type == 0xd0)
        return kChannelPressureSlot;
    // Notes, program changes and messages too short for their type also end here.
    return -1;
}

bool isNote (const juce::uint8* data, int numBytes) noexcept
{
    const auto type = data[0] & 0xf0;
    return numBytes >= 3 && (type == MidiBytes::kNoteOn || type == MidiBytes::kNoteOff);
}
} // namespace

// The pointer leads into the event itself or into the pool, so it must be fetched again once the
// event is moved or the queue rewritten.
const juce::uint8* MidiArrivalQueue::Event::data (const std::vector<juce::uint8>& pool) const noexcept
{
    return longOffset >= 0 ? pool.data() + longOffset : bytes.data();
}

// The storage gets its full size here, so that thinning the queue under the spin lock only refills
// the two state tables and never resizes them.
MidiArrivalQueue::MidiArrivalQueue()
    : events ((size_t) kCapacity)
    , longBytes ((size_t) kLongBytes)
    , laterSeen ((size_t) (kChannels * kSlotsPerChannel))
    , lastValue ((size_t) (kChannels * kSlotsPerChannel))
{
}

void MidiArrivalQueue::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto stampMs = message.getTimeStamp() * 1000.0;
    // A stamp counts only if it lies within the last 60000 ms and not in the future. At 500000 ms,
    // a stamp of 0 or of 500001 is replaced by the present time, while 499990 is kept.
    const auto arrivedMs = stampMs > nowMs - kOldestStampMs && stampMs <= nowMs ? stampMs : nowMs;
    push (message.getRawData(), message.getRawDataSize(), arrivedMs);
}

void MidiArrivalQueue::push (const juce::uint8* data, int numBytes, double nowMs) noexcept
{
    // No empty event gets in, which lets coalesce use a size of 0 as its mark for removal.
    if (data == nullptr || numBytes <= 0)
        return;

    const juce::SpinLock::ScopedLockType hold (lock);

    // A long message that does not fit the pool is dropped whole, before anything changes. Making
    // room below cannot spoil this check, since it leaves longUsed as it is or resets it to 0.
    if (numBytes > kInlineBytes && longUsed + numBytes > kLongBytes)
        return;

    // Arrival order is the order played: a stamp earlier than the last one's counts as that one's.
    lastArrivalMs = std::max (lastArrivalMs, nowMs);

    if (count == kCapacity)
        makeRoom();

    append (data, numBytes, lastArrivalMs);
}

// Checks nothing itself: the caller holds the lock and has made sure of a free event and, for a
// long message, of room in the pool.
void MidiArrivalQueue::append (const juce::uint8* data, int numBytes, double ms) noexcept
{
    auto& event = events[(size_t) count++];
    event.ms = ms;
    event.numBytes = numBytes;

    if (numBytes > kInlineBytes)
    {
        event.longOffset = longUsed;
        std::memcpy (longBytes.data() + longUsed, data, (size_t) numBytes);
        longUsed += numBytes;
    }
    else
    {
        event.longOffset = -1;
        std::memcpy (event.bytes.data(), data, (size_t) numBytes);
    }
}

int MidiArrivalQueue::size() const noexcept
{
    const juce::SpinLock::ScopedLockType hold (lock);
    return count;
}

// Returns false, with dest empty, when the block has no samples or the lock is busy. lastTakeMs
// then stays put, so the next successful take also covers the time that was missed.
bool MidiArrivalQueue::takeBlock (juce::MidiBuffer& dest, int numSamples, double sampleRate) noexcept
{
    dest.clear();

    if (numSamples <= 0)
        return false;

    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked())
        return false;

    const auto nowMs = juce::Time::getMillisecondCounterHiRes();

    if (count > 0)
    {
        const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        const auto firstMs = events.front().ms;
        // An event can carry a stamp older than the last take, so the span starts at whichever is
        // earlier.
        const auto waitStartMs = lastTakeMs > 0.0 ? std::min (lastTakeMs, firstMs) : firstMs;
        // The time since the last take is mapped onto the block, but never less than the block's
        // own length. For 480 samples at 48000 Hz that is 10 ms: an event 5 ms old lands at 480 -
        // 240 = 240. After a 20 ms gap the same event lands at 480 - 120 = 360.
        const auto spanMs = std::max (nowMs - waitStartMs, numSamples * 1000.0 / rate);

        // Positions grow with the arrival times, so the buffer keeps the queue's order.
        for (int i = 0; i < count; ++i)
        {
            const auto& event = events[(size_t) i];
            const auto before = (nowMs - event.ms) / spanMs * numSamples;
            // An event stamped exactly now would land at numSamples, one past the end, hence the
            // limit.
            const auto position = juce::jlimit (0, numSamples - 1, (int) std::floor (numSamples - before));
            dest.addEvent (event.data (longBytes), event.numBytes, position);
        }
    }

    count = 0;
    longUsed = 0;
    // Set even when the queue was empty, so that the next span starts here.
    lastTakeMs = nowMs;
    return true;
}

void MidiArrivalQueue::makeRoom() noexcept
{
    coalesce();

    // The reduction is the last resort, because it gives up the order and the separate times of
    // the events.
    if (count > kFullAfterRoom)
        reduceToState();
}

void MidiArrivalQueue::coalesce() noexcept
{
    std::fill (laterSeen.begin(), laterSeen.end(), false);

    // From the newest back: a value is dropped when a later one of its slot is kept. A note or a
    // channel mode message stands between pedal values, which then both stay.
    for (int i = count; --i >= 0;)
    {
        auto& event = events[(size_t) i];
        const auto* data = event.data (longBytes);

        if (isTiming (data[0]))
        {
            event.numBytes = 0;
            continue;
        }

        // System messages belong to no channel and have no slot, so they stay.
        if (data[0] >= 0xf0)
            continue;

        const auto base = (size_t) ((data[0] & 0x0f) * kSlotsPerChannel);
        const auto slot = slotOf (data, event.numBytes);

        if (slot < 0)
        {
            // Forgetting the pedals here keeps both values around a note: in sustain 127, note-on,
            // sustain 0, the 127 survives, as it decides how the note sounds. Without the note
            // between them it would be dropped. Other slots are not reset, so an earlier wheel
            // value goes even when notes follow it.
            if (isNote (data, event.numBytes) || (data[0] & 0xf0) == MidiBytes::kController)
                for (const auto pedal : { MidiBytes::kSustain, 66, 67 })
                    laterSeen[base + (size_t) pedal] = false;
            continue;
        }

        if (laterSeen[base + (size_t) slot])
            event.numBytes = 0;
        else
            laterSeen[base + (size_t) slot] = true;
    }

    // Closes the gaps in place, in order; kept never passes i, so no unread event is overwritten.
    // Pool bytes do not move, which keeps the long offsets valid, and longUsed does not shrink.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (events[(size_t) i].numBytes > 0)
            events[(size_t) kept++] = events[(size_t) i];
    count = kept;
}

// Works in three passes: it gathers the last value of each slot, shares out the room, then writes
// new messages from those values. In lastValue, -1 means nothing to send; for a note, 0 is a key
// let go and anything above is the velocity of a key held.
void MidiArrivalQueue::reduceToState() noexcept
{
    std::fill (lastValue.begin(), lastValue.end(), -1);
    // The rewritten events share the newest time, so that later pushes, which are never earlier,
    // still follow in order.
    const auto newestMs = count > 0 ? events[(size_t) count - 1].ms : lastArrivalMs;

    auto value = [this] (int channel, int slot) -> int&
    { return lastValue[(size_t) (channel * kSlotsPerChannel + slot)]; };

    // What the queued events leave behind, channel by channel. A mode message is kept as its
    // controller's value and ends the notes struck before it.
    for (int i = 0; i < count; ++i)
    {
        const auto& event = events[(size_t) i];
        const auto* data = event.data (longBytes);
        // System messages leave no state in the table, so they do not survive the reduction.
        if (data[0] < 0x80 || data[0] >= 0xf0)
            continue;

        const auto channel = data[0] & 0x0f;
        const MidiBytes::RawEvent raw { data, event.numBytes };

        if (raw.isNoteOnAbove0())
            value (channel, kNoteSlot + raw.note()) = raw.value();
        else if (raw.isNoteRelease())
            value (channel, kNoteSlot + raw.note()) = 0;
        else if (const auto slot = slotOf (data, event.numBytes); slot >= 0)
            value (channel, slot) = slot == kWheelSlot ? raw.pitchWheelValue() : data[slot == kChannelPressureSlot ? 1 : 2] & 0x7f;
        else if ((data[0] & 0xf0) == 0xc0 && event.numBytes >= 2)
            value (channel, kProgramSlot) = data[1] & 0x7f;
        else if (event.numBytes >= 3 && (data[0] & 0xf0) == MidiBytes::kController && data[1] < 128)
        {
            value (channel, data[1]) = data[2] & 0x7f;
            // These notes become -1, not 0, since the mode message is sent again and ends them
            // itself. Note-on 60, all notes off, note-on 64 comes out as all notes off and note-on
            // 64.
            if (data[1] == MidiBytes::kAllSoundOff || data[1] == MidiBytes::kAllNotesOff)
                for (int note = 0; note < 128; ++note)
                    if (value (channel, kNoteSlot + note) > 0)
                        value (channel, kNoteSlot + note) = -1;
        }
    }

    // Room, up to kFullAfterRoom, in this order: mode messages, programs, pedals, the wheel and
    // pressure; the keys held; other controllers; the keys let go, each channel's by one
    // all-notes-off should they not all fit (the state the flood leaves, at worst); then keys'
    // pressure.
    auto isNeeded = [] (int slot)
    {
        if (slot < kKeyPressureSlot)
            return slot >= kFirstModeController || isPedal (slot);
        return slot >= kWheelSlot && slot < kNoteSlot;
    };
    // At most 14 slots per channel are needed (8 mode controllers, 3 pedals, wheel, channel
    // pressure and program), 224 in all. With one message for each of 16 channels letting go,
    // kFullAfterRoom must be at least 240 to keep room from going negative.
    int needed = 0, controllers = 0, keysDown = 0, keysUp = 0, channelsLettingGo = 0;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        const auto upBefore = keysUp;
        for (int slot = 0; slot < kSlotsPerChannel; ++slot)
        {
            const auto v = value (channel, slot);
            if (v < 0)
                continue;
            if (slot >= kNoteSlot)
                ++(v > 0 ? keysDown : keysUp);
            else if (isNeeded (slot))
                ++needed;
            else if (slot < kKeyPressureSlot)
                ++controllers;
        }
        channelsLettingGo += keysUp > upBefore ? 1 : 0;
    }
    auto room = kFullAfterRoom - needed - channelsLettingGo;
    auto downRoom = std::min (keysDown, room);
    room -= downRoom;
    auto controllerRoom = std::min (controllers, room);
    room -= controllerRoom;
    // The message reserved per channel can serve as a note-off. Were kFullAfterRoom 768, with 20
    // needed, 6 channels letting go, 30 keys down and 100 controllers, room would be 612 here: 600
    // keys up fit within 618 and leave 18 for key pressure, while 700 do not and become 6
    // all-notes-offs.
    const auto allOffs = keysUp > room + channelsLettingGo;
    room -= allOffs ? 0 : keysUp - channelsLettingGo;
    auto pressureRoom = std::max (0, room);

    // From here the old events are overwritten; everything still wanted is in lastValue.
    count = 0;
    longUsed = 0;

    auto emit = [this, newestMs] (std::initializer_list<int> bytes)
    {
        juce::uint8 data[3] {};
        int n = 0;
        for (const auto byte : bytes)
            data[n++] = (juce::uint8) byte;
        append (data, n, newestMs);
    };

    for (int channel = 0; channel < kChannels; ++channel)
    {
        const auto controller = MidiBytes::kController | channel;

        // Mode messages come first in their channel, because a later one could undo the
        // controllers and notes that follow.
        for (int number = kFirstModeController; number < 128; ++number)
            if (const auto v = value (channel, number); v >= 0)
                emit ({ controller, number, v });

        if (const auto v = value (channel, kProgramSlot); v >= 0)
            emit ({ 0xc0 | channel, v });

        for (int number = 0; number < kFirstModeController; ++number)
        {
            const auto v = value (channel, number);
            // Pedals were counted as needed, so they pass even when controllerRoom is used up;
            // other controllers are then left out, the highest channels first.
            if (v < 0 || (! isPedal (number) && controllerRoom <= 0))
                continue;
            if (! isPedal (number))
                --controllerRoom;
            emit ({ controller, number, v });
        }

        // The 14-bit value is split into two 7-bit bytes, low one first: 8192 becomes 0 and 64.
        if (const auto v = value (channel, kWheelSlot); v >= 0)
            emit ({ MidiBytes::kPitchWheel | channel, v & 0x7f, (v >> 7) & 0x7f });

        if (const auto v = value (channel, kChannelPressureSlot); v >= 0)
            emit ({ 0xd0 | channel, v });

        for (int note = 0; note < 128 && pressureRoom > 0; ++note)
            if (const auto v = value (channel, kKeyPressureSlot + note); v >= 0)
            {
                --pressureRoom;
                emit ({ 0xa0 | channel, note, v });
            }
    }

    // Keys let go before keys held: an instrument short of voices frees them before it needs them.
    for (int channel = 0; channel < kChannels; ++channel)
    {
        auto lettingGo = false;
        for (int note = 0; note < 128; ++note)
            if (value (channel, kNoteSlot + note) == 0)
            {
                lettingGo = true;
                if (! allOffs)
                    emit ({ MidiBytes::kNoteOff | channel, note, 0 });
            }
        // Sent before the loop below strikes the held keys, so it cannot end them.
        if (allOffs && lettingGo)
            emit ({ MidiBytes::kController | channel, MidiBytes::kAllNotesOff, 0 });
    }

    // A pass of its own, so that the releases of all channels precede the first note-on.
    for (int channel = 0; channel < kChannels; ++channel)
        for (int note = 0; note < 128 && downRoom > 0; ++note)
            if (const auto v = value (channel, kNoteSlot + note); v > 0)
            {
                --downRoom;
                emit ({ MidiBytes::kNoteOn | channel, note, v });
            }
}
