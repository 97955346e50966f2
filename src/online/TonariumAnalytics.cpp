/*
 * Queues usage events on the message thread and posts them in batches from network jobs. track
 * passes accepted events to enqueue; the timer calls tick, then flush, which marks a batch as in
 * flight and submits a job whose status comes back to handleResult. That either drops the batch
 * from the queue or starts a back-off. The steps share one State: inFlight allows a single batch
 * at a time, while generation and alive make results from before a switch-off or the last detach
 * fall away. attach must come before track, since events need an owner.
 */
#include "online/TonariumAnalytics.h"

#include "base/AppPaths.h"
#include "base/RegularFile.h"
#include "base/SafeJson.h"
#include "base/SavedFile.h"
#include "base/TonariumLog.h"
#include "online/BuildSettings.h"
#include "online/TonariumHttp.h"
#include "online/TonariumNet.h"
#include "online/TonariumSupabase.h"

#include <algorithm>

namespace TonariumAnalytics
{
namespace
{
    juce::uint32 nowMs()
    {
        const auto& clock = state().millisecondCounter;
        return clock != nullptr ? clock() : juce::Time::getMillisecondCounter();
    }

    // Makes room for one event. Entries being sent are passed over, because handleResult has yet
    // to settle them.
    void removeOldestNotInFlight()
    {
        auto& s = state();
        const auto oldest = std::find_if (s.queue.begin(), s.queue.end(), [&] (const Pending& p)
                                          { return s.inFlight.count (p.uuid) == 0; });
        if (oldest != s.queue.end())
            s.queue.erase (oldest);
    }

    // Needs an attached owner, which track checks first; the most recently attached one supplies
    // the wrapper name and the extra properties.
    void enqueue (const juce::String& event, juce::DynamicObject::Ptr properties)
    {
        auto& s = state();
        const auto& owner = s.owners.back();

        if (properties == nullptr)
            properties = new juce::DynamicObject();

        // A caller's own distinct_id is kept, while the fixed properties below overwrite the
        // caller's values of the same names. The owner's addProperties runs last and can replace
        // them again.
        if (! properties->hasProperty ("distinct_id"))
            properties->setProperty ("distinct_id", s.distinctId);
        properties->setProperty ("environment", "production");
        properties->setProperty ("app_version", TONARIUM_VERSION_STRING);
        properties->setProperty ("os", "linux");
        properties->setProperty ("os_version", juce::SystemStats::getOperatingSystemName());
        properties->setProperty ("$lib", "tonarium-app");
        properties->setProperty ("$process_person_profile", true);
        properties->setProperty ("wrapper", owner.wrapper);

        if (owner.addProperties != nullptr)
            owner.addProperties (*properties);

        const auto uuid = juce::Uuid().toDashedString();
        auto envelope = std::make_unique<juce::DynamicObject>();
        envelope->setProperty ("event", event);
        envelope->setProperty ("uuid", uuid);
        envelope->setProperty ("timestamp", juce::Time::getCurrentTime().toISO8601 (true));
        envelope->setProperty ("properties", juce::var (properties.get()));

        // Serialised here, once: later changes to the properties object no longer reach the event.
        // release() hands the envelope to the var, whose reference count then owns it.
        s.queue.push_back ({ uuid, juce::JSON::toString (juce::var (envelope.release()), true) });

        if ((int) s.queue.size() > kMaxQueuedEvents)
            removeOldestNotInFlight();
    }

    // Settles the batch in flight. Status 200 and the 4xx codes other than 429 remove it; a
    // refused batch left at the front would be sent again and again and hold up the rest. 429, 5xx
    // and 0 keep the events for another try.
    void handleResult (int status, const std::shared_ptr<std::atomic<bool>>& alive, juce::int32 generation)
    {
        auto& s = state();
        // Checked again here, because the last detach or a switch-off may have come between the
        // job's own check and this call.
        if (! alive->load() || generation != s.generation)
            return;

        const bool delivered = status == 200;
        const bool rejected = status >= 400 && status <= 499 && status != 429;

        if (delivered || rejected)
        {
            // Matched by uuid rather than by position, since the queue may have changed while the
            // request ran.
            s.queue.erase (std::remove_if (s.queue.begin(), s.queue.end(), [&] (const Pending& p)
                                           { return s.inFlight.count (p.uuid) > 0; }),
                           s.queue.end());
            s.backoffUntilMs = 0;
            s.failures = 0;
            s.inFlight.clear();
            saveQueue();

            if (rejected)
                TonariumLog::write ("Analytics: batch rejected (HTTP " + juce::String (status) + "), dropped");
            return;
        }

        // The delay doubles with the count: the first failure gives 30000 << 1 = 60 s, then 120,
        // 240 and 480 s; the fifth would be 960 s and is cut to 600 s. The count stops at 5, which
        // also bounds the shift.
        s.failures = juce::jmin (s.failures, kMaxCountedFailures - 1) + 1;
        const auto delayMs = juce::jmin ((juce::int64) kBackoffStepMs << s.failures, (juce::int64) kMaxBackoffMs);
        s.backoffUntilMs = nowMs() + (juce::uint32) delayMs;
        if (s.backoffUntilMs == 0) // 0 means no back-off
            s.backoffUntilMs = 1;
        s.inFlight.clear();
    }

    std::vector<Pending> firstBatch()
    {
        const auto& queue = state().queue;
        return { queue.begin(), queue.begin() + juce::jmin ((int) queue.size(), kMaxBatchEvents) };
    }
} // namespace

void FlushTimer::timerCallback()
{
    tick();
}

State& state()
{
    static State* const s = new State(); // never destroyed: network jobs may outlive static destruction
    return *s;
}

bool isEnabled()
{
    return state().enabled;
}

bool chordFirstDetected()
{
    return state().chordFirstDetected;
}

void setChordFirstDetected (bool detected)
{
    state().chordFirstDetected = detected;
}

bool isConfigured()
{
    return BuildSettings::posthogHost().trim().isNotEmpty() && BuildSettings::posthogKey().trim().isNotEmpty();
}

juce::String batchUrl()
{
    auto host = BuildSettings::posthogHost().trim().trimCharactersAtEnd ("/");
    if (! host.contains ("://"))
        host = "https://" + host;

    return host + "/batch/";
}

void setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();
    if (on == s.enabled)
        return;

    s.enabled = on;

    if (on)
    {
        if (! s.owners.empty())
            loadQueue();
        TonariumLog::write ("Analytics: usage sharing ON");
        return;
    }

    s.queue.clear();
    s.inFlight.clear();
    // Without a new generation, the result of a batch sent before the switch-off could settle a
    // different batch sent after sharing is switched on again.
    ++s.generation;
    queueFile().deleteFile();
    TonariumLog::write ("Analytics: usage sharing OFF (queue cleared)");
}

void attach (const void* owner, const juce::String& wrapper, std::function<void (juce::DynamicObject&)> addProperties)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();

    if (s.distinctId.isEmpty())
        s.distinctId = TonariumSupabase::deviceHash();

    if (s.alive == nullptr)
        s.alive = std::make_shared<std::atomic<bool>> (true);

    s.owners.push_back ({ owner, wrapper, std::move (addProperties) });

    if (! isConfigured() && s.owners.size() == 1)
        TonariumLog::write ("Analytics: not configured in this build; no usage events are recorded");

    if (s.enabled)
        loadQueue();

    if (s.flushTimer == nullptr)
    {
        s.flushTimer = std::make_unique<FlushTimer>();
        s.flushTimer->startTimer (kFlushPeriodMs);
    }
}

void detach (const void* owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();
    s.owners.erase (std::remove_if (s.owners.begin(), s.owners.end(), [owner] (const Owner& o)
                                    { return o.owner == owner; }),
                    s.owners.end());
    if (! s.owners.empty())
        return;

    s.flushTimer.reset();
    if (s.alive != nullptr)
        s.alive->store (false);
    s.alive.reset();
    s.inFlight.clear(); // a batch still on its way stays queued
    ++s.generation;

    if (s.enabled && ! s.queue.empty())
    {
        // Saved before the job is submitted, so the events are not lost if the process ends before
        // the job has run.
        saveQueue();
        const auto savedText = queueAsJson (s.queue);
        const auto batch = firstBatch();
        const bool wholeQueue = batch.size() == s.queue.size();

        if (isConfigured())
        {
            // Nobody waits for this job: the application is quitting.
            TonariumNet::submit ([url = batchUrl(), body = batchBody (batch), file = queueFile(), savedText, wholeQueue]
                                 {
                // Deletes the file only when the batch held the whole queue and the file still has
                // the text taken above; a new attach may have led to another save meanwhile.
                if (postBatch (url, body) == 200 && wholeQueue && file.loadFileAsString() == savedText)
                    file.deleteFile(); });
        }
    }

    // Cleared together with queueLoaded, so a later attach reads the saved events back from the
    // file.
    s.queue.clear();
    s.queueLoaded = false;
}

void track (const juce::String& event, juce::DynamicObject::Ptr properties)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();
    if (! s.enabled || s.owners.empty() || ! isConfigured())
        return;

    enqueue (event, std::move (properties));
}

void track (const juce::String& event, const juce::String& key, const juce::var& value)
{
    juce::DynamicObject::Ptr properties (new juce::DynamicObject());
    properties->setProperty (key, value);
    track (event, properties);
}

void tick()
{
    const auto& s = state();
    // The signed difference keeps the comparison right when the 32-bit counter wraps: now
    // 0xfffffff0 and limit 0x10 give -32, so the back-off still holds.
    if (s.backoffUntilMs != 0 && (juce::int32) (nowMs() - s.backoffUntilMs) < 0)
        return;

    flush();
}

void flush()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();
    // A non-empty inFlight means a batch is still unanswered; a second one would start with the
    // same events, as the queue keeps them until they are settled.
    if (! s.enabled || s.queue.empty() || ! s.inFlight.empty() || s.alive == nullptr || ! isConfigured())
        return;

    const auto batch = firstBatch();
    for (const auto& event : batch)
        s.inFlight.insert (event.uuid);

    // The job gets copies of what it needs, so it does not touch State off the message thread.
    TonariumNet::submit ([url = batchUrl(), body = batchBody (batch), alive = s.alive, generation = s.generation]
                         {
        const auto status = postBatch (url, body);
        if (! alive->load())
            return;

        juce::MessageManager::callAsync ([status, alive, generation] { handleResult (status, alive, generation); }); });
}

int postBatch (const juce::String& url, const juce::String& body)
{
    const auto response = TonariumHttp::post (url, body, "Content-Type: application/json\r\nAccept: application/json", kRequestTimeoutMs);
    return response.answered ? response.status : 0;
}

juce::String batchBody (const std::vector<Pending>& batch)
{
    return "{\"api_key\":" + juce::JSON::toString (BuildSettings::posthogKey().trim()) + ",\"batch\":" + queueAsJson (batch) + "}";
}

// The entries are JSON text already, so joining them is enough: two events give [a,b], none gives
// [].
juce::String queueAsJson (const std::vector<Pending>& events)
{
    juce::StringArray texts;
    for (const auto& event : events)
        texts.add (event.json);
    return "[" + texts.joinIntoString (",") + "]";
}

std::vector<Pending> parseQueue (const juce::String& text)
{
    std::vector<Pending> events;
    const auto parsed = SafeJson::parse (text);
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return events;

    std::set<juce::String> seen;
    for (const auto& element : *elements)
    {
        if (element.getDynamicObject() == nullptr)
            continue;

        const auto uuid = element["uuid"].toString();
        if (uuid.isNotEmpty() && seen.insert (uuid).second)
            events.push_back ({ uuid, juce::JSON::toString (element, true) });
    }
    return events;
}

juce::File queueFile()
{
    return AppPaths::appDataFolder().getChildFile ("analytics-queue.json");
}

void loadQueue()
{
    auto& s = state();
    if (s.queueLoaded)
        return;
    // Set even when reading fails below, so the file is not tried again until the last detach
    // resets it.
    s.queueLoaded = true;

    const auto file = queueFile();
    juce::MemoryBlock bytes;

    switch (RegularFile::read (file, kMaxQueueFileBytes, bytes))
    {
        case RegularFile::ReadOutcome::ok:
            break;
        case RegularFile::ReadOutcome::tooLarge:
            TonariumLog::write ("Analytics: the queue file is too large (" + juce::String (file.getSize()) + " bytes), not read");
            return;
        case RegularFile::ReadOutcome::notRegular:
        case RegularFile::ReadOutcome::unreadable:
            return;
    }

    auto loaded = parseQueue (RegularFile::textOf (bytes.getData(), bytes.getSize()));

    std::set<juce::String> queued;
    for (const auto& event : s.queue)
        queued.insert (event.uuid);
    loaded.erase (std::remove_if (loaded.begin(), loaded.end(), [&] (const Pending& p)
                                  { return queued.count (p.uuid) > 0; }),
                  loaded.end());

    // The file's events go to the front as the older ones, and the trim below drops from that end:
    // 480 loaded plus 40 queued loses the 20 oldest.
    s.queue.insert (s.queue.begin(), loaded.begin(), loaded.end());

    if ((int) s.queue.size() > kMaxQueuedEvents)
        s.queue.erase (s.queue.begin(), s.queue.end() - kMaxQueuedEvents);
}

// An empty queue is stored as no file at all.
void saveQueue()
{
    const auto& s = state();
    if (s.queue.empty())
        queueFile().deleteFile();
    else
        juce::ignoreUnused (SavedFile::writeText (queueFile(), queueAsJson (s.queue), "Analytics", "\r\n"));
}
} // namespace TonariumAnalytics
