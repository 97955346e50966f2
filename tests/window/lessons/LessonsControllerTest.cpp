/*
 * Checks the lessons controller alone and wired to the options panel. The panel's callbacks start,
 * join and leave lessons or store preferences; the controller answers through its client's state
 * and the status text, and pushOptions brings the panel's controls up to date. The connection is
 * replaced by one that does nothing, so a lesson that starts stays in the connecting state and no
 * network is needed. Whether the online service is configured is switched per scope.
 */
#include "window/lessons/LessonsController.h"
#include "base/AppPaths.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/MidiTrack.h"
#include "look/HarmoFonts.h"
#include "online/BuildSettings.h"
#include "online/TonariumSupabase.h"
#include "options/OptionsNav.h"
#include "options/OptionsPanel.h"
#include "options/pages/PageInput.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

TEST (LessonsController, PlaysThePartnerWithTheStoredDelayKeptWithinTwoSeconds)
{
    struct Case
    {
        int storedMs, expectedMs;
    };
    // Both ends and values beyond them: -40 is raised to 0 and 9000 is lowered to 2000, while 0
    // and 2000 themselves pass unchanged.
    const Case cases[] { { -40, 0 }, { 0, 0 }, { 350, 350 }, { 2000, 2000 }, { 9000, 2000 } };

    // Declared outside the loop, so the track outlives each controller built on it.
    MidiTrack partner ("partner", "Partner");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedMs);
        LessonsController lessons (partner, c.storedMs);
        EXPECT_EQ (lessons.client().getDelayMs(), c.expectedMs);
        EXPECT_EQ (lessons.client().getState(), LessonClient::idle) << "nothing joins by itself";
    }
}

//==============================================================================
// The options panel's lesson rows

namespace
{
/** A connection that opens nothing: the client stays connecting. */
class QuietLink final : public LessonClient::Link
{
public:
    // Nothing is ever reported back to the client, neither success nor failure, and that is what
    // holds it in the connecting state.
    void open (const juce::String&) override {}
    void send (const juce::String&) override {}
    void close() override {}
};

LessonClient::Environment quietEnvironment()
{
    LessonClient::Environment environment;
    // Both clocks stand still and the timer is off, so no timeout or retry can change the state in
    // the middle of a test.
    environment.now = []
    { return 1000.0; };
    environment.wallClock = []
    { return 1.0e12; };
    environment.makeLink = []
    { return std::make_unique<QuietLink>(); };
    environment.runTimer = false;
    return environment;
}

/** The hosted service configured for one test; the build's (none) afterwards. */
struct ScopedLessonService
{
    explicit ScopedLessonService (const juce::String& webHost = {})
    {
        // A loopback address and a placeholder key are enough to count as configured. The web host
        // stays empty unless a test passes one.
        BuildSettings::overrideSupabase ("https://127.0.0.1:9", "test-key");
        BuildSettings::overrideLessonWebHost (webHost);
    }
    ~ScopedLessonService()
    {
        BuildSettings::overrideSupabase ({}, {});
        BuildSettings::overrideLessonWebHost ({});
    }
};

class LessonRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HarmoFonts::loadEmbeddedTypefaces();
        // The fixture's members are already constructed at this point, so the folder is emptied
        // after the processor was created and before the test saves anything.
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
        // Installs the panel callbacks that the tests call directly, and counts how often a colour
        // change is reported.
        lessons.wireOptions (panel, processor.prefs(), [this]
                             { ++colourChanges; });
    }
    void TearDown() override
    {
        // Ends a lesson that the test left running, before the files are removed.
        lessons.leave();
        AppPaths::appDataFolder().deleteRecursively();
    }

    juce::String status() { return panel.controls().lessonStatus.getText(); }

    AudioPluginAudioProcessor processor;
    MidiTrack partner { "track:student", "Lesson partner" };
    OptionsPanel panel;
    // Declared after the track and the panel, so it is created after them and destroyed before
    // them.
    LessonsController lessons { partner, 0, quietEnvironment() };
    int colourChanges = 0;
};
} // namespace

TEST_F (LessonRowsTest, TypedCodesAndPastedLinksJoinByTheirNormalisedCode)
{
    // Needed for joining to get as far as checking the code. Without a configured service the
    // answer would be a different message.
    ScopedLessonService service;
    struct Case
    {
        const char* typed;
        const char* joined; // empty: refused with a message
    };
    // Spaces and dashes are dropped and letters raised before the length is checked, so "ab-c"
    // counts as three characters and is refused, while "abcd" passes. In a link the code follows
    // "code=" in either case and ends at "&" or "#".
    const Case cases[] {
        { "abcd", "ABCD" },
        { "  k7-m2 p9 ", "K7M2P9" },
        { "https://lessons.example/lesson?CODE=xq4z-88&via=mail", "XQ4Z88" },
        { "Join me: https://lessons.example/lesson?code=rt5w#now", "RT5W" },
        { "ab-c", "" },
        { "a", "" },
        { "code=", "" },
        { "!!!", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Returns to idle, so a refused code cannot be mistaken for the lesson of the case before
        // it.
        lessons.leave();
        panel.onJoinLesson (c.typed);
        if (juce::String (c.joined).isEmpty())
        {
            EXPECT_EQ (lessons.client().getState(), LessonClient::idle);
            EXPECT_EQ (status(), LessonsController::kCodeTooShort);
        }
        else
        {
            EXPECT_EQ (lessons.client().getCode(), c.joined);
            EXPECT_EQ (lessons.client().getState(), LessonClient::connecting);
            // The separator is a middle dot with two spaces on each side. It is given as UTF-8
            // bytes, so it has to go through fromUTF8.
            EXPECT_EQ (status(), "Code " + juce::String (c.joined) + juce::String::fromUTF8 ("  \xc2\xb7  ") + "Connecting");
            EXPECT_TRUE (panel.controls().startLesson.on);
        }
    }
}

TEST_F (LessonRowsTest, HostingMakesACodeAndStoppingEmptiesTheStatus)
{
    ScopedLessonService service;
    panel.onHostLesson (true);
    // Taken while hosting, because the status line must show this same code.
    const auto code = lessons.client().getCode();
    EXPECT_EQ (code.length(), LessonClient::kHostCodeLength);
    EXPECT_TRUE (status().startsWith ("Code " + code));

    panel.onHostLesson (false);
    EXPECT_EQ (lessons.client().getState(), LessonClient::idle);
    EXPECT_TRUE (status().isEmpty());
    // The switch has to fall back together with the status, or the card would still show a running
    // lesson.
    EXPECT_FALSE (panel.controls().startLesson.on);
}

TEST_F (LessonRowsTest, WithoutTheServiceJoiningSaysSo)
{
    // No service is set up in this test, so even a well-formed code must leave the client idle.
    panel.onJoinLesson ("ABCD");
    EXPECT_EQ (lessons.client().getState(), LessonClient::idle);
    EXPECT_EQ (status(), "Online services are not configured in this build.");
}

TEST_F (LessonRowsTest, WithoutTheServiceTheCardSaysSoAndStartingAndJoiningAreOff)
{
    auto& c = panel.controls();
    // The size and page are set first, because the checks below depend on where the controls are
    // placed.
    panel.setSize (900, 820);
    panel.showPage (OptionsNav::devices);
    // Reads the page layout anew on each call, since pushOptions can add or remove the note.
    const auto notes = [this]
    {
        juce::StringArray texts;
        for (const auto& d : panel.pageLayout().decorations)
            if (d.kind == Decoration::accentNote)
                texts.add (d.text);
        return texts;
    };

    lessons.pushOptions (panel, processor.prefs());
    EXPECT_TRUE (notes().contains (TonariumSupabase::kNotConfigured));
    // The controls stay visible but disabled, so the card explains itself next to what it cannot
    // offer.
    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.startLesson, &c.lessonCode, &c.joinButton })
    {
        EXPECT_TRUE (PageInput::isPlaced (panel, *control)) << control->getName();
        EXPECT_FALSE (control->isEnabled()) << control->getName();
    }
    // Clicks the row and not the switch itself. That path has to respect the disabled state as
    // well.
    PageInput::flipRow (panel, c.startLesson);
    EXPECT_FALSE (c.startLesson.on) << "a click on the row's text starts nothing";
    EXPECT_EQ (lessons.client().getState(), LessonClient::idle);

    EXPECT_TRUE (keepTestPicture (panel.createComponentSnapshot (panel.getLocalBounds()), "options/lesson-card-not-configured.png"));

    // With the service the card offers both again.
    ScopedLessonService service;
    // Changing the configuration does not reach the panel by itself; the options have to be pushed
    // again.
    lessons.pushOptions (panel, processor.prefs());
    EXPECT_FALSE (notes().contains (TonariumSupabase::kNotConfigured));
    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.startLesson, &c.lessonCode, &c.joinButton })
        EXPECT_TRUE (control->isEnabled());
    PageInput::flipRow (panel, c.startLesson);
    // Flipping the same row now starts a lesson, which shows that the earlier refusal came from
    // the missing service.
    EXPECT_EQ (lessons.client().getState(), LessonClient::connecting);
}

TEST_F (LessonRowsTest, CopyingTheLinkNeedsTheLessonWebHost)
{
    {
        ScopedLessonService service;
        panel.onJoinLesson ("wxyz");
        // A marker text, to show that a refused copy leaves the clipboard alone.
        juce::SystemClipboard::copyTextToClipboard ("before");
        panel.onCopyLessonLink();
        EXPECT_EQ (status(), LessonsController::kLinkNotConfigured);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    }
    {
        // The lesson joined in the block above is still running, so its code, normalised to WXYZ,
        // ends up in the link. Only the web host is new.
        ScopedLessonService service ("lessons.example");
        panel.onCopyLessonLink();
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "https://lessons.example/lesson?code=WXYZ");
    }
}

TEST_F (LessonRowsTest, DelayHearingAndColourAreStoredAndSaved)
{
    // The preference keeps the raw number, and the limit is applied on the way to the client: -50
    // is stored and 0 is played.
    panel.onLessonDelay (-50);
    EXPECT_EQ (processor.prefs().values().lesson.lessonDelayMs, -50) << "stored as chosen";
    EXPECT_EQ (lessons.client().getDelayMs(), 0) << "played within 0..2000";

    panel.onHearLessonPartner (true);
    EXPECT_TRUE (processor.prefs().values().lesson.hearLessonPartner);

    panel.onLessonPartnerColour ("FFB07CFF");
    EXPECT_EQ (processor.prefs().values().lesson.studentTrackAccent, "FFB07CFF");
    EXPECT_EQ (colourChanges, 1);
    // Read from disk, not from memory: the colour must be saved by the callback itself, without a
    // separate save.
    const auto saved = AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString();
    EXPECT_TRUE (saved.contains ("FFB07CFF"));

    lessons.pushOptions (panel, processor.prefs());
    // The stored text has to be matched back to an entry of the colour list, and this colour is
    // the one with id 4.
    EXPECT_EQ (panel.controls().partnerColour.getSelectedId(), 4);
    EXPECT_TRUE (panel.controls().hearPartner.on);
}
