#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

/** Usage events, queued and delivered in batches to the analytics service.

    Sharing is on from the first start until the user switches it off; switching off throws away
    everything not yet sent. Events wait in a queue mirrored to analytics-queue.json, so that
    undelivered events survive a quit or a network failure. A 30 s timer sends at most one batch
    of up to 100 events at a time on the network pool and backs off after failures, up to ten
    minutes. Without the analytics host and key of the build nothing is recorded or sent.

    Everything runs on the message thread except the network jobs. [[ message_thread ]]
*/
namespace TonariumAnalytics
{
constexpr int kFlushPeriodMs = 30000;
constexpr int kMaxBatchEvents = 100;
constexpr int kMaxQueuedEvents = 500;
constexpr int kBackoffStepMs = 30000;
constexpr int kMaxBackoffMs = 600000;
constexpr int kMaxCountedFailures = 5;
constexpr int kRequestTimeoutMs = 8000;

/** A queue file larger than this is not read: a full queue takes well under a megabyte. */
constexpr juce::int64 kMaxQueueFileBytes = 16 * 1024 * 1024;

/** One attached owner (the processor). */
struct Owner
{
    const void* owner = nullptr;                              // the key for detach
    juce::String wrapper;                                     // lower-case wrapper name, e.g. "standalone"
    std::function<void (juce::DynamicObject&)> addProperties; // may be empty; adds to every event
};

/** One queued event. */
struct Pending
{
    juce::String uuid;
    juce::String json; // the whole envelope on one line
};

/** Flushes the queue every kFlushPeriodMs while an owner is attached. */
class FlushTimer final : public juce::Timer
{
public:
    void timerCallback() override;
};

/** The process-wide record. */
struct State
{
    bool enabled = true;             // usage sharing is on
    bool chordFirstDetected = false; // the once-only first-chord event has been recorded

    std::vector<Owner> owners;                // in attach order; events are recorded only while not empty
    std::vector<Pending> queue;               // oldest first; at most kMaxQueuedEvents after any operation
    std::set<juce::String> inFlight;          // uuids of the batch being sent
    juce::int32 generation = 0;               // results carrying another generation are ignored
    juce::uint32 backoffUntilMs = 0;          // millisecond counter before which ticks do nothing; 0 none
    juce::int32 failures = 0;                 // consecutive failed batches, 0 to kMaxCountedFailures
    bool queueLoaded = false;                 // the queue file was read since start-up or the last detach
    juce::String distinctId;                  // the device hash
    std::unique_ptr<FlushTimer> flushTimer;   // exists while an owner is attached
    std::shared_ptr<std::atomic<bool>> alive; // every network job holds a copy; false after the last detach

    /** The clock of the back-off: juce::Time::getMillisecondCounter unless a test sets another. */
    std::function<juce::uint32()> millisecondCounter;
};

/** Created on first use, never destroyed. */
State& state();

/** Switches sharing; switching off drops the queue and deletes the queue file. */
void setEnabled (bool on);
bool isEnabled();

/** The once-only first-chord flag, kept with the preferences. */
bool chordFirstDetected();
void setChordFirstDetected (bool detected);

/** Registers an owner (the processor) with its lower-case wrapper name, e.g. "standalone". */
void attach (const void* owner, const juce::String& wrapper, std::function<void (juce::DynamicObject&)> addProperties = {});

/** Removes an owner; the last one saves the queue and hands a final batch over without waiting. */
void detach (const void* owner);

/** Records one event; the properties object (may be null) becomes the event's and is modified. */
void track (const juce::String& event, juce::DynamicObject::Ptr properties = nullptr);

/** Records one event with one property. */
void track (const juce::String& event, const juce::String& key, const juce::var& value);

//==============================================================================
// The parts of the queue and its delivery.

/** True when the build (or a test override) gives the analytics host and key. */
bool isConfigured();

/** What the usage-data choice says when the build has no analytics host or key. */
constexpr const char* kNotConfigured = "Not available in this build: usage analytics is not configured.";

/** The host without trailing "/" (https:// when it names no scheme), then "/batch/". */
juce::String batchUrl();

/** The timer's work: flushes unless a back-off is running. */
void tick();

/** Sends the next batch unless one is in flight. */
void flush();

/** Posts one batch body; the HTTP status, 0 when nothing answered. [[ any_thread ]] */
int postBatch (const juce::String& url, const juce::String& body);

juce::String batchBody (const std::vector<Pending>& batch);
juce::String queueAsJson (const std::vector<Pending>& events);

/** The events of a queue file's text: every element of a JSON array with a non-empty "uuid",
    first occurrence of each uuid only. Anything else gives nothing. */
std::vector<Pending> parseQueue (const juce::String& text);

/** analytics-queue.json in the application data folder. */
juce::File queueFile();
void loadQueue();
void saveQueue();
} // namespace TonariumAnalytics
