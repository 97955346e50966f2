/*
 * Drives a ChromeController through its key handling, its control map and its focus and
 * full-screen state, with a bare component as content. The fixture hands the controller callbacks
 * that write a short name into `actions` or answer from `window`, and a clock that reads
 * `counterMs`. A test therefore sets the state, presses a key and reads back what ran and whether
 * the key was consumed. The callbacks read the fixture when they are called, so later changes to
 * those fields reach a controller that is already built.
 */
#include "window/chrome/ChromeController.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using K = juce::KeyPress;
using M = juce::ModifierKeys;

/** What the window shows when a key comes. */
struct WindowState
{
    bool chordHeld = false, fileLoaded = false, editMode = false, dialog = false, fullScreen = false, focusMode = false;
};

/** A controller whose actions write their names down, over a window state the test sets. */
class ChromeControllerTest : public ::testing::Test
{
protected:
    ChromeController::Shortcuts shortcuts()
    {
        ChromeController::Shortcuts keys;
        // Returns a callback that appends `name` when run. It keeps the pointer, not a copy of the
        // text, so pass string literals, which live as long as the program.
        const auto note = [this] (const char* name)
        { return [this, name]
          { actions.add (name); }; };
        keys.importMidiFile = note ("import");
        keys.toggleRecording = note ("record");
        keys.saveLayout = note ("save");
        keys.toggleMetronome = note ("metronome");
        keys.playOrPauseMidiFile = note ("play");
        keys.labelChord = [this]
        {
            // The returned value decides whether Alt+D counts as consumed: without a chord nothing
            // is recorded and the key is expected to pass on.
            if (window.chordHeld)
                actions.add ("label");
            return window.chordHeld;
        };
        keys.midiFileLoaded = [this]
        { return window.fileLoaded; };
        // Records no action, so the Backspace row can tell it ran only by the key being consumed.
        keys.canvasEditKey = [this] (const K& key)
        { return window.editMode && key.getKeyCode() == K::backspaceKey; };
        keys.dialogShowing = [this]
        { return window.dialog; };
        // Clears the flag and returns its old value, so the answer says whether there was anything
        // to leave. A second call in a row returns false.
        keys.leaveFullScreen = [this]
        { return std::exchange (window.fullScreen, false); };
        keys.leaveFocusMode = [this]
        { return std::exchange (window.focusMode, false); };
        keys.millisecondCounter = [this]
        { return counterMs; };
        return keys;
    }

    juce::StringArray actions;
    WindowState window;
    juce::uint32 counterMs = 100000;
    // Initialised for its side effect. Members are built in declaration order, so this opens the
    // log before `log`, `processor` and `chrome` are constructed; keep it above them.
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
    AudioPluginAudioProcessor processor;
    juce::Component content;
    // Declared last because its initialiser uses `content`, `processor` and the callbacks over the
    // fields above. Destruction runs in reverse, so it also goes before them.
    ChromeController chrome { content, false, processor.prefs(), processor.takes(), shortcuts(), {} };
};

// Both texts are looked up in the captured log, so they must match the controller's wording
// exactly.
const juce::String kRecordAccepted = "key: Ctrl/Cmd-R -> toggleRecording";
const juce::String kRecordIgnored = "key: Ctrl/Cmd-R ignored (key repeat within 300 ms)";
} // namespace

TEST_F (ChromeControllerTest, EachKeyRunsItsActionOnlyWhenItsRuleApplies)
{
    struct Case
    {
        const char* name;
        K key;
        WindowState state;
        bool expectedConsumed;
        juce::String expectedAction; // empty: none
    };
    const WindowState plain, underPrompt { .dialog = true };

    // With a prompt showing, Command+S still saves, while Shift+Space, Alt+D and Space are
    // expected to pass through unconsumed. Extra modifiers matter too: Command turns Shift+Space
    // into an unhandled chord, and Shift stops Escape from leaving focus mode.
    const Case cases[] {
        { "Command+O", K ('o', M::commandModifier, 'o'), plain, true, "import" },
        { "Command+Shift+O", K ('O', M::commandModifier | M::shiftModifier, 'O'), plain, true, "import" },
        { "Command+S under a prompt", K ('s', M::commandModifier, 's'), underPrompt, true, "save" },
        { "Shift+Space", K (K::spaceKey, M::shiftModifier, ' '), plain, true, "metronome" },
        { "Shift+Space under a prompt", K (K::spaceKey, M::shiftModifier, ' '), underPrompt, false, {} },
        { "Command+Shift+Space is a Command chord", K (K::spaceKey, M::commandModifier | M::shiftModifier, ' '), plain, false, {} },
        { "Alt+D with a chord", K ('D', M::altModifier, 'd'), { .chordHeld = true }, true, "label" },
        { "Alt+D without a chord", K ('D', M::altModifier, 'd'), plain, false, {} },
        { "Alt+D with a chord under a prompt", K ('D', M::altModifier, 'd'), { .chordHeld = true, .dialog = true }, false, {} },
        { "Space with a file", K (K::spaceKey, M(), ' '), { .fileLoaded = true }, true, "play" },
        { "Space without a file", K (K::spaceKey, M(), ' '), plain, false, {} },
        { "Space with a file under a prompt", K (K::spaceKey, M(), ' '), { .fileLoaded = true, .dialog = true }, false, {} },
        { "Backspace in edit mode", K (K::backspaceKey, M(), 0), { .editMode = true }, true, {} },
        { "Backspace outside edit mode", K (K::backspaceKey, M(), 0), plain, false, {} },
        { "Escape in full screen and focus mode", K (K::escapeKey, M(), 0), { .fullScreen = true, .focusMode = true }, true, {} },
        { "Escape in focus mode", K (K::escapeKey, M(), 0), { .focusMode = true }, true, {} },
        { "Escape with nothing to leave", K (K::escapeKey, M(), 0), plain, false, {} },
        { "Shift+Escape in focus mode", K (K::escapeKey, M::shiftModifier, 0), { .focusMode = true }, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        actions.clear();
        // Replaces the whole state, since an Escape row clears flags that would otherwise carry
        // over into the next row.
        window = c.state;

        EXPECT_EQ (chrome.keyPressed (c.key), c.expectedConsumed);
        // An empty expectation needs an empty array: a StringArray built from an empty string
        // would hold one element and never match.
        EXPECT_EQ (actions, c.expectedAction.isEmpty() ? juce::StringArray() : juce::StringArray (c.expectedAction));
        // A row that sets `fullScreen` must set `focusMode` as well, or this check fails for want
        // of a flag to keep.
        if (c.state.fullScreen)
            EXPECT_TRUE (window.focusMode) << "one Escape leaves one state: full screen first";
    }
}

TEST_F (ChromeControllerTest, TheRecordKeyIgnoresRepeatsWithin300MsAndSurvivesTheCounterWrap)
{
    struct Press
    {
        juce::uint32 atMs;
        bool accepted;
    };
    struct Case
    {
        const char* name;
        std::vector<Press> presses;
    };

    // The last case starts 256 ms before the 32-bit counter wraps, so 299 ms later it reads 43 and
    // 300 ms later 44. Unsigned subtraction still gives 299 and 300, where comparing the raw times
    // would not. In the held-key case the press at 5300 is accepted and becomes the new mark, so
    // 5599 is again 299 ms after it and ignored.
    const Case cases[] {
        { "299 then 300 after the first", { { 1000, true }, { 1299, false }, { 1300, true } } },
        // Ignored presses do not move the mark: a held key stays ignored until 300 ms after the
        // accepted press.
        { "a held key", { { 5000, true }, { 5100, false }, { 5200, false }, { 5299, false }, { 5300, true }, { 5599, false } } },
        { "across the wrap", { { 0xFFFFFF00u, true }, { 0xFFFFFF00u + 299u, false }, { 0xFFFFFF00u + 300u, true } } },
    };

    const K commandR ('r', M::commandModifier, 'r');
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new controller per case, so the last accepted press of one case cannot cause the first
        // press of the next to be ignored. It shares the fixture's callbacks and clock.
        ChromeController fresh { content, false, processor.prefs(), processor.takes(), shortcuts(), {} };
        for (const auto& p : c.presses)
        {
            SCOPED_TRACE (p.atMs);
            counterMs = p.atMs;
            actions.clear();
            // Counted before the press, because the log still holds lines from earlier presses;
            // the checks below look at the difference.
            const auto accepted = log.countContaining (kRecordAccepted);
            const auto ignored = log.countContaining (kRecordIgnored);

            EXPECT_TRUE (fresh.keyPressed (commandR)) << "consumed either way";
            EXPECT_EQ (actions, p.accepted ? juce::StringArray ("record") : juce::StringArray());
            EXPECT_EQ (log.countContaining (kRecordAccepted), accepted + (p.accepted ? 1 : 0));
            EXPECT_EQ (log.countContaining (kRecordIgnored), ignored + (p.accepted ? 0 : 1));
        }
    }
}

TEST_F (ChromeControllerTest, TheControlMapIsWrittenOnlyWhereTheEnvironmentNamesAFile)
{
    const auto file = juce::File::createTempFile ("uimap");
    juce::String layout = "Stage";
    // Captures `layout` by reference, so a running map sees later changes to it. The map must be
    // stopped before `layout` goes out of scope.
    const auto facts = [&layout]
    { return UiMapFile::Facts { { "layout", layout } }; };
    const auto entries = []
    { return UiMapFile::Entries {}; };

    struct Case
    {
        bool named;
        bool expectedWritten;
    };
    for (const auto& c : { Case { false, false }, Case { true, true } })
    {
        SCOPED_TRACE (c.named);
        // Removed first, so that a file found afterwards must have been written in this round.
        file.deleteFile();
        if (c.named)
            setenv (UiMapFile::kEnvironmentVariable, file.getFullPathName().toRawUTF8(), 1);
        else
            unsetenv (UiMapFile::kEnvironmentVariable);

        chrome.startUiMap (entries, facts);
        // Runs the message loop so that work driven by timers or messages can happen before the
        // file is checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (file.existsAsFile(), c.expectedWritten);
        if (c.expectedWritten)
            EXPECT_EQ (file.loadFileAsString().trim(), "layout\t0\t0\t0\t0\tStage");

        // Stop, delete, change, wait: with the file gone and the fact changed, a map still running
        // would bring the file back.
        chrome.stopUiMap();
        file.deleteFile();
        layout = "Gig"; // a running map would write the change
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_FALSE (file.exists()) << "a stopped map writes nothing more";
        layout = "Stage";
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // path.
    unsetenv (UiMapFile::kEnvironmentVariable);
}

TEST_F (ChromeControllerTest, TheChromeIsSetUpAgainOnlyWhenFocusOrFullScreenChanged)
{
    struct Step
    {
        bool focus, fullScreen;
        bool expectedChange;
    };
    // The rows build on each other: `expectedChange` compares a row with the one before it, so
    // inserting or moving a row alters what its successor must expect.
    const Step steps[] {
        { false, false, false }, // as built
        { true, false, true },
        { true, false, false },
        { true, true, true },
        { true, true, false },
        { false, true, true },
        { false, false, true },
        { false, false, false },
    };
    int index = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (index++);
        chrome.setFocusMode (s.focus);
        EXPECT_EQ (chrome.focusMode(), s.focus);
        EXPECT_EQ (chrome.takeChromeChange (s.fullScreen), s.expectedChange);
        EXPECT_EQ (chrome.chromeFocus(), s.focus) << "the chrome is laid out for the state taken";
    }

    // Focus mode set and cleared again before the chrome looked: nothing to set up.
    chrome.setFocusMode (true);
    EXPECT_FALSE (chrome.chromeFocus()) << "only taking the change lays the chrome out";
    chrome.setFocusMode (false);
    // The steps ended with both states off and that was the last state taken, so returning to it
    // counts as no change.
    EXPECT_FALSE (chrome.takeChromeChange (false));
}
