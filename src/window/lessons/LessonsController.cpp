/*
 * Connects the lesson client to the lessons page of the options panel. Panel callbacks store
 * settings, start or stop the client and end in showMessage, which pushes the whole page again;
 * the client's state changes take the same path. The status line comes from a local message if
 * there is one, else from the client's state. wireOptions has to run before messages can reach a
 * panel.
 */
#include "window/lessons/LessonsController.h"

#include "base/TonariumLog.h"
#include "engine/midi/MidiTrack.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "online/BuildSettings.h"
#include "online/TonariumAnalytics.h"
#include "online/TonariumSupabase.h"
#include "options/OptionsPanel.h"

namespace
{
// The middle dot is given as UTF-8 bytes through fromUTF8, because a juce::String made from a
// plain char literal expects ASCII.
const juce::String kSeparator = juce::String::fromUTF8 ("  \xc2\xb7  ");
} // namespace

LessonsController::LessonsController (MidiTrack& partnerTrack, int storedDelayMs)
    : partner (partnerTrack)
    , lesson (partnerTrack)
{
    lesson.setDelayMs (storedDelayMs);
}

LessonsController::LessonsController (MidiTrack& partnerTrack, int storedDelayMs, LessonClient::Environment environment)
    : partner (partnerTrack)
    , lesson (partnerTrack, std::move (environment))
{
    lesson.setDelayMs (storedDelayMs);
}

LessonsController::~LessonsController()
{
    // The callback captures this object. Cleared before the members are destroyed, it cannot run
    // showMessage while the client shuts down.
    lesson.onStateChange = nullptr;
}

juce::String LessonsController::joinLink (const juce::String& code)
{
    // Without a configured host the link is empty, which the copy row answers with a message,
    // leaving the clipboard alone.
    const auto host = BuildSettings::lessonWebHost();
    if (host.isEmpty())
        return {};
    return "https://" + host + "/lesson?code=" + LessonClient::normaliseCode (code);
}

juce::String LessonsController::status() const
{
    // A local message hides the client's state until showMessage clears it.
    if (message.isNotEmpty())
        return message;

    const auto prefix = "Code " + lesson.getCode() + kSeparator;
    switch (lesson.getState())
    {
        case LessonClient::connecting:
            return prefix + "Connecting";
        case LessonClient::waiting:
            return prefix + "Waiting for the other person";
        case LessonClient::connected:
            return prefix + "Connected";
        // Idle has no code worth showing, so it leaves the switch and returns the client's problem
        // text without the prefix.
        case LessonClient::idle:
            break;
    }
    return lesson.getProblem();
}

void LessonsController::showMessage (const juce::String& text)
{
    message = text;
    // Before wireOptions has run there is no panel, and the text is only kept for the next push.
    if (shownIn != nullptr && stored != nullptr)
        pushOptions (*shownIn, *stored);
}

//==============================================================================
void LessonsController::pushOptions (OptionsPanel& panel, const PrefsService& prefs)
{
    const auto& values = prefs.values().lesson;
    panel.setLessonsUnavailable (TonariumSupabase::isConfigured() ? juce::String() : juce::String (TonariumSupabase::kNotConfigured));
    // Connecting and waiting count as being in a lesson too, so the switch is on before the
    // partner arrives.
    panel.setLessonState (lesson.getState() != LessonClient::idle, values.hearLessonPartner);
    panel.setLessonStatus (status(), values.lessonDelayMs);
    panel.setLessonPartnerColour (values.studentTrackAccent);
}

void LessonsController::wireOptions (OptionsPanel& panel, PrefsService& prefs, std::function<void()> partnerColourChanged)
{
    // Kept as plain pointers and used by every later showMessage, so the panel and the preferences
    // must stay alive as long as messages can arrive.
    shownIn = &panel;
    stored = &prefs;
    if (! TonariumSupabase::isConfigured())
        TonariumLog::write ("Lessons: online services are not configured in this build; starting and joining a lesson are off");
    // An empty message both clears an earlier notice, such as a code that was too short, and
    // refreshes the page with the new state.
    lesson.onStateChange = [this]
    { showMessage ({}); };

    panel.onHostLesson = [this] (bool host)
    {
        message = {};
        if (host)
        {
            lesson.start (LessonClient::makeCode());
            TonariumAnalytics::track ("lesson_joined", "role", "host");
        }
        else
        {
            lesson.stop();
        }
        showMessage ({});
    };
    panel.onJoinLesson = [this] (const juce::String& typed)
    {
        // A typed code or a pasted link: the client reads both the same way.
        if (LessonClient::normaliseCode (typed).length() < LessonClient::kMinCodeLength)
        {
            // Returns before the client is touched, so a mistyped code does not disturb a running
            // lesson.
            showMessage (kCodeTooShort);
            return;
        }
        message = {};
        lesson.start (typed);
        TonariumAnalytics::track ("lesson_joined", "role", "guest");
        showMessage ({});
    };
    panel.onCopyLessonLink = [this]
    {
        const auto link = joinLink (lesson.getCode());
        if (link.isEmpty())
        {
            showMessage (kLinkNotConfigured);
            return;
        }
        juce::SystemClipboard::copyTextToClipboard (link);
    };
    panel.onLessonDelay = [this, &prefs] (int ms)
    {
        prefs.edit().lesson.lessonDelayMs = ms;
        // The client gets the new delay directly, as it does not read it from the preferences
        // here.
        lesson.setDelayMs (ms);
        prefs.save();
    };
    panel.onHearLessonPartner = [&prefs] (bool hear)
    {
        prefs.edit().lesson.hearLessonPartner = hear;
        prefs.save();
    };
    panel.onLessonPartnerColour = [this, &prefs, changed = std::move (partnerColourChanged)] (const juce::String& paintText)
    {
        prefs.edit().lesson.studentTrackAccent = paintText;
        // The track is restyled before the hook runs, so views refreshed by it find the new
        // colour.
        partner.setStyle (paintText);
        prefs.save();
        if (changed != nullptr)
            changed();
    };
}
