#include "lesson/LessonIntake.h"

#include "base/TonariumLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
bool isJsonSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/** Past this nesting the scan gives up: the frame is dropped unparsed later anyway. */
constexpr int kMaxScanDepth = 64;

/** Reads where a frame says it comes from, following the JSON nesting of its text without
    building anything: the top object's "event", and the "sid" of the object at "payload" ->
    "payload". Where a key appears twice the last one counts, as for the parser. */
class OriginScan
{
public:
    explicit OriginScan (std::string_view frameText)
        : text (frameText)
    {
    }

    LessonIntake::Origin run()
    {
        if (! walk() || ! eventRead)
            return {};
        if (event != "broadcast")
            return { true, {} };
        return { false, sid };
    }

private:
    /** One string at `p` (its opening quote): its content up to the closing quote, and whether it
        holds an escape (then its content is not what it says). */
    struct Text
    {
        std::string_view content;
        bool escaped = false;
    };

    bool readString (Text& out)
    {
        // A long string (what a listed socket tracked) is passed by the library's search: up to
        // the first quote not escaped, i.e. after an even run of backslashes.
        const auto start = ++p;
        bool escaped = false;
        for (;;)
        {
            const auto* quote = static_cast<const char*> (std::memchr (text.data() + p, '"', text.size() - p));
            if (quote == nullptr)
                return false;
            const auto end = (size_t) (quote - text.data());
            escaped = escaped || std::memchr (text.data() + p, '\\', end - p) != nullptr;
            auto run = end;
            while (run > p && text[run - 1] == '\\')
                --run;
            p = end + 1;
            if ((end - run) % 2 == 0)
            {
                out = { text.substr (start, end - start), escaped };
                return true;
            }
        }
    }

    /** Whether the object opened at `depth` lies on the path to the body. */
    bool onPath (int d) const { return d >= 1 && d <= 3 && path[(size_t) d]; }

    bool walk()
    {
        int depth = 0;
        bool expectKey = false;
        std::array<bool, kMaxScanDepth + 1> isObject {};
        std::array<Text, 4> keyAt {}; // the last key read in the objects of depths 1 to 3

        while (p < text.size())
        {
            const auto c = text[p];
            if (isJsonSpace (c) || c == ':')
            {
                ++p;
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > kMaxScanDepth)
                    return false;
                isObject[(size_t) depth] = c == '{';
                if (depth <= 3)
                {
                    const bool pathKey = depth == 1 || (onPath (depth - 1) && ! keyAt[(size_t) depth - 1].escaped && keyAt[(size_t) depth - 1].content == "payload");
                    path[(size_t) depth] = c == '{' && pathKey;
                    keyAt[(size_t) depth] = {};
                }
                expectKey = c == '{';
                ++p;
            }
            else if (c == '}' || c == ']')
            {
                if (depth == 0)
                    return false;
                if (depth <= 3)
                    path[(size_t) depth] = false;
                --depth;
                expectKey = false;
                ++p;
            }
            else if (c == ',')
            {
                expectKey = depth > 0 && isObject[(size_t) depth];
                ++p;
            }
            else if (c == '"')
            {
                Text s;
                if (! readString (s))
                    return false;
                if (expectKey)
                {
                    if (depth <= 3)
                        keyAt[(size_t) depth] = s;
                    expectKey = false;
                }
                else if (onPath (depth) && ! keyAt[(size_t) depth].escaped)
                {
                    const auto key = keyAt[(size_t) depth].content;
                    if (depth == 1 && key == "event")
                    {
                        eventRead = ! s.escaped;
                        event = s.content;
                    }
                    else if (depth == 3 && key == "sid")
                    {
                        // Cut at an escape, as counted for an accepted partner's id.
                        sid = s.content.substr (0, std::min (s.content.find ('\\'), LessonIntake::kMaxSenderChars));
                    }
                }
            }
            else
            {
                // A number or a literal: up to the next delimiter.
                while (p < text.size() && text[p] != ',' && text[p] != '}' && text[p] != ']' && text[p] != '"' && text[p] != '{' && text[p] != '[' && ! isJsonSpace (text[p]))
                    ++p;
            }
        }
        return depth == 0; // a frame cut short is not read as the service's
    }

    std::string_view text;
    size_t p = 0;
    std::array<bool, 4> path {};
    bool eventRead = false;
    std::string_view event, sid;
};
} // namespace

LessonIntake::LessonIntake()
{
    budgets.reserve (2 * kMaxSenders);
    toldSenders.reserve (kMaxToldSenders);
}

LessonIntake::Origin LessonIntake::originOf (std::string_view text)
{
    return OriginScan (text).run();
}

std::string_view LessonIntake::countedSender (const juce::String& sid)
{
    // As the scan reads it from a frame: up to an escape, and no longer than the cut.
    const std::string_view text (sid.toRawUTF8(), sid.getNumBytesAsUTF8());
    return text.substr (0, std::min ({ text.find ('"'), text.find ('\\'), kMaxSenderChars }));
}

void LessonIntake::accept (const std::vector<juce::String>& partners)
{
    acceptedSenders.clear();
    for (const auto& partner : partners)
        if (const auto sid = countedSender (partner); ! sid.empty())
            ++acceptedSenders[std::string (sid)];

    reserves.erase (std::remove_if (reserves.begin(), reserves.end(), [this] (const Reserve& r)
                                    { return ! isAccepted (r.sender); }),
                    reserves.end());
}

void LessonIntake::acceptPartner (const juce::String& partner)
{
    if (const auto sid = countedSender (partner); ! sid.empty())
        ++acceptedSenders[std::string (sid)];
}

void LessonIntake::dropPartner (const juce::String& partner)
{
    const auto counted = acceptedSenders.find (countedSender (partner));
    if (counted == acceptedSenders.end() || --counted->second > 0)
        return;
    // Only one who sent lately holds a reserve.
    reserves.erase (std::remove_if (reserves.begin(), reserves.end(), [&] (const Reserve& r)
                                    { return r.sender == counted->first; }),
                    reserves.end());
    acceptedSenders.erase (counted);
}

bool LessonIntake::isAccepted (std::string_view sender) const
{
    return acceptedSenders.find (sender) != acceptedSenders.end();
}

double LessonIntake::reservePace() const
{
    return std::min ((double) kReservedMessagesPerSecond, (double) kAllReservesMessagesPerSecond / (double) std::max<size_t> (1, reserves.size()));
}

double LessonIntake::reserveBytesPace() const
{
    return std::min ((double) kReservedBytesPerSecond, (double) kAllReservesBytesPerSecond / (double) std::max<size_t> (1, reserves.size()));
}

LessonIntake::Reserve* LessonIntake::reserveFor (std::string_view sender, double now)
{
    if (sender.empty() || ! isAccepted (sender))
        return nullptr;
    for (auto& reserve : reserves)
        if (reserve.sender == sender)
        {
            reserve.heardAtMs = now;
            return &reserve;
        }
    // A partner that starts sending has a full reserve, as one silent that long would have
    // refilled; the others' shares shrink from now on.
    constexpr auto carrySeconds = kReserveCarryMs / 1000.0;
    reserves.push_back ({ std::string (sender), 0.0, 0.0, now, now });
    reserves.back().messages = carrySeconds * reservePace();
    reserves.back().bytes = carrySeconds * reserveBytesPace();
    return &reserves.back();
}

bool LessonIntake::spendReserve (Reserve& reserve, juce::int64 size, double now) const
{
    constexpr auto carrySeconds = kReserveCarryMs / 1000.0;
    const auto pace = reservePace(), bytesPace = reserveBytesPace();
    const auto elapsedSeconds = std::max (0.0, now - reserve.refilledAtMs) / 1000.0; // a clock gone back adds nothing
    reserve.refilledAtMs = now;
    reserve.messages = std::min (reserve.messages + elapsedSeconds * pace, carrySeconds * pace);
    reserve.bytes = std::min (reserve.bytes + elapsedSeconds * bytesPace, carrySeconds * bytesPace);

    if (reserve.messages < 1.0 || reserve.bytes < (double) size)
        return false;
    reserve.messages -= 1.0;
    reserve.bytes -= (double) size;
    return true;
}

void LessonIntake::beginSecond (double now)
{
    secondStartMs = now;
    budgets.clear();
    newSenders = 0;
    reserves.erase (std::remove_if (reserves.begin(), reserves.end(), [now] (const Reserve& r)
                                    { return now - r.heardAtMs >= kReserveCarryMs || now < r.heardAtMs; }),
                    reserves.end());
    // The reserves are kept out of the second's total whether or not they are spent.
    const auto held = (double) reserves.size();
    poolMessages = kMaxTotalMessagesPerSecond - (int) std::ceil (held * reservePace());
    poolBytes = kMaxTotalBytesPerSecond - (juce::int64) std::ceil (held * reserveBytesPace());
    unnamed = {};
    otherSenders = {};
}

LessonIntake::Budget& LessonIntake::budgetFor (std::string_view sender)
{
    if (sender.empty())
        return unnamed;

    for (auto& budget : budgets)
        if (budget.sender == sender)
            return budget;

    // Accepted partners are bounded by the service's list; made-up senders are not.
    if (! isAccepted (sender))
    {
        if (newSenders >= (int) kMaxSenders)
            return otherSenders;
        ++newSenders;
    }
    return budgets.emplace_back (Budget { std::string (sender), 0, 0 });
}

bool LessonIntake::spend (Budget& budget, Reserve* reserve, juce::int64 size, double now)
{
    if (budget.messages >= kMaxMessagesPerSecond || budget.bytes + size > kMaxBytesPerSecond)
        return false;

    if (reserve == nullptr || ! spendReserve (*reserve, size, now))
    {
        // A partner past its reserve leaves the senders the lesson has not accepted a partner's
        // full rate of the rest.
        const auto keptMessages = reserve != nullptr ? kReservedMessagesPerSecond : 0;
        const auto keptBytes = reserve != nullptr ? kReservedBytesPerSecond : 0;
        if (poolMessages <= keptMessages || poolBytes - keptBytes < size)
            return false;
        --poolMessages;
        poolBytes -= size;
    }

    ++budget.messages;
    budget.bytes += size;
    return true;
}

void LessonIntake::tellDropped (const Budget& budget, bool accepted)
{
    juce::String who;
    if (&budget == &unnamed)
    {
        if (std::exchange (toldUnnamed, true))
            return;
        who = "frames without a sender";
    }
    else if (&budget == &otherSenders)
    {
        if (std::exchange (toldOtherSenders, true))
            return;
        who = "frames of senders past the first " + juce::String (kMaxSenders) + " new ones in a second";
    }
    else
    {
        if (toldSenders.size() >= kMaxToldSenders || std::find (toldSenders.begin(), toldSenders.end(), budget.sender) != toldSenders.end())
            return;
        toldSenders.push_back (budget.sender);
        // The sender's text is outside input: only printable ASCII of it reaches the log.
        auto shown = budget.sender;
        for (auto& c : shown)
            if (c < 0x20 || c > 0x7E)
                c = '?';
        who = "frames of sender '" + juce::String (shown) + "'" + (accepted ? ", listed as present," : "");
    }
    TonariumLog::write ("Lesson: " + who + " past their budget are dropped unread");
}

bool LessonIntake::admit (const juce::String& text, double now)
{
    // The text is held as UTF-8: its bytes are looked at in place.
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto origin = originOf (bytes);
    if (origin.fromService)
        return true;

    if (now - secondStartMs >= 1000.0 || now < secondStartMs)
        beginSecond (now);

    auto* reserve = reserveFor (origin.sender, now);
    auto& budget = budgetFor (origin.sender);
    if (spend (budget, reserve, (juce::int64) bytes.size(), now))
        return true;

    ++droppedCount;
    tellDropped (budget, reserve != nullptr);
    return false;
}
