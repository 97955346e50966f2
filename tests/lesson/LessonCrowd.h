#pragma once

#include "LessonRelay.h"
#include "lesson/LessonClient.h"
#include "lesson/LessonSocket.h"

#include <algorithm>
#include <memory>
#include <vector>

/** One socket joined to a lesson's channel without being listed as present, sending note frames
    under made-up sender ids in turn. */
class Crowd
{
public:
    Crowd (const LessonRelay& relay, const juce::String& code, std::vector<juce::String> senderIds)
        : topic (LessonProtocol::topicFor (code))
        , senders (std::move (senderIds))
    {
        socket.onOpen = [this]
        { socket.send (LessonProtocol::joinFrame (topic)); };
        socket.onMessage = [this] (const juce::String& text)
        { joined = joined || text.contains ("\"phx_reply\""); };
        socket.open (relay.socketUrl());
    }

    /** Sixteen made-up ids: "made-up-0" to "made-up-15". */
    static std::vector<juce::String> madeUp (int count = 16)
    {
        std::vector<juce::String> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back ("made-up-" + juce::String (i));
        return ids;
    }

    bool isJoined() const { return joined; }

    /** Sends what falls due at `rate` frames a second (all senders together) since the first call. */
    void sendDue (double rate)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (startedAt < 0.0)
            startedAt = now;
        const auto due = (juce::int64) ((now - startedAt) * rate / 1000.0);
        // A test loop held up (a loaded machine, an instrumented build) sends no backlog: the
        // clients share this process, and a burst they cannot read would hold the loop up longer.
        sent = std::max (sent, due - (juce::int64) (rate * kMostBehindMs / 1000.0));
        for (; sent < due; ++sent)
        {
            const auto sender = (int) (sent % (juce::int64) senders.size());
            LessonProtocol::Notes notes;
            notes.sid = senders[(size_t) sender];
            notes.seq = sent + 1;
            notes.t = now;
            notes.held = { { 24 + sender % 64, 60 } };
            socket.send (LessonProtocol::broadcastFrame (topic, "n", LessonProtocol::notesBody (notes), (int) (sent % 100000) + 2));
        }
    }

    /** The most of its pace the sender catches up on at once. */
    static constexpr double kMostBehindMs = 100.0;

private:
    LessonSocket socket;
    const juce::String topic;
    const std::vector<juce::String> senders;
    bool joined = false;
    double startedAt = -1.0;
    juce::int64 sent = 0;
};

/** The client's real socket, counting the note frames sent through it. */
class CountingLink final : public LessonClient::Link
{
public:
    explicit CountingLink (std::shared_ptr<int> notesSent)
        : sent (std::move (notesSent))
    {
        socket.onOpen = [this]
        { onOpen(); };
        socket.onMessage = [this] (const juce::String& text)
        { onMessage (text); };
        socket.onClosed = [this]
        { onClosed(); };
    }

    /** An environment whose client talks through a counting link. */
    static LessonClient::Environment counting (std::shared_ptr<int> notesSent)
    {
        LessonClient::Environment environment;
        environment.makeLink = [notesSent]
        { return std::unique_ptr<LessonClient::Link> (std::make_unique<CountingLink> (notesSent)); };
        return environment;
    }

    void open (const juce::String& url) override { socket.open (url); }
    void close() override { socket.close(); }
    void send (const juce::String& text) override
    {
        *sent += text.contains ("\"event\": \"n\"") ? 1 : 0;
        socket.send (text);
    }

private:
    std::shared_ptr<int> sent;
    LessonSocket socket;
};
