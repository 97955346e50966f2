/*
 * Routes the main window's keys to actions supplied by other features, and keeps the state behind
 * focus mode, the floating controls, the tooltips and the control map. A key runs down keyPressed
 * from top to bottom, and the first branch that takes it ends the search, so the order of the
 * tests decides which shortcut wins. Focus mode is only a flag here: the window learns through
 * takeChromeChange that it must lay the chrome out again.
 */
#include "window/chrome/ChromeController.h"

#include "base/TonariumLog.h"

namespace
{
// Accepts the key code in either case, so 'O' matches both 'O' and 'o'; upper must be a capital
// letter.
bool isLetter (const juce::KeyPress& key, char upper)
{
    const int code = key.getKeyCode();
    return code == upper || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) upper);
}

// Returns true even with no action set, so a recognised key counts as consumed and is not passed
// on.
bool run (const std::function<void()>& action)
{
    if (action != nullptr)
        action();
    return true;
}

// A missing question counts as no, which lets the key go on to the later tests.
bool ask (const std::function<bool()>& question)
{
    return question != nullptr && question();
}
} // namespace

ChromeController::ChromeController (juce::Component& content, bool isStandalone, PrefsService& prefs, TakesService& takes, Shortcuts keyShortcuts, WindowConfig::Hooks windowHooks)
    : shortcuts (std::move (keyShortcuts))
    , standalone (isStandalone)
    , windowConfig (content, isStandalone, prefs, takes, std::move (windowHooks))
{
    tooltips.attachTo (content);
}

void ChromeController::makeFloatingControls (const LookContext& look, std::function<void()> onLeave)
{
    if (! standalone)
        return;

    floating = std::make_unique<FloatingControls>();
    floating->setLookContext (look);
    floating->onLeave = std::move (onLeave);
    // These controls become a desktop window of their own, outside the content, so the listener on
    // the content does not hear their mouse events.
    tooltips.attachTo (*floating);
}

// The Command chords come before the dialog test and so work while a dialog shows. A key that no
// branch takes returns false and stays available to others.
bool ChromeController::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool command = mods.isCommandDown();

    if (command && isLetter (key, 'O'))
        return run (shortcuts.importMidiFile);
    if (command && isLetter (key, 'R'))
    {
        recordKey();
        return true;
    }
    if (command && isLetter (key, 'S'))
        return run (shortcuts.saveLayout);

    const bool dialog = ask (shortcuts.dialogShowing);

    // Ctrl is Command here, so Ctrl+Shift+Space is a Command chord and falls through.
    if (code == juce::KeyPress::spaceKey && mods.isShiftDown() && ! command && ! dialog)
        return run (shortcuts.toggleMetronome);

    // When labelChord answers false, the key is not consumed here and the canvas's editing keys
    // still get to see it.
    if (isLetter (key, 'D') && mods.isAltDown() && ! command && ! dialog && ask (shortcuts.labelChord))
        return true;

    if (code == juce::KeyPress::spaceKey && ! mods.isAnyModifierKeyDown() && ! dialog && ask (shortcuts.midiFileLoaded))
        return run (shortcuts.playOrPauseMidiFile);

    if (shortcuts.canvasEditKey != nullptr && shortcuts.canvasEditKey (key))
        return true;

    // One press leaves one state: focus mode is asked only when leaveFullScreen answers false.
    if (code == juce::KeyPress::escapeKey && ! mods.isAnyModifierKeyDown())
        return ask (shortcuts.leaveFullScreen) || ask (shortcuts.leaveFocusMode);

    return false;
}

// A true answer uses the change up: a second call with the same states returns false, so the
// caller has to set the chrome up on the first. Both stored states start as false, so a window
// that opens in neither mode reports no change.
bool ChromeController::takeChromeChange (bool fullScreen)
{
    if (focus == laidOutFocus && fullScreen == laidOutFullScreen)
        return false;
    laidOutFocus = focus;
    laidOutFullScreen = fullScreen;
    return true;
}

void ChromeController::recordKey()
{
    const auto now = shortcuts.millisecondCounter != nullptr ? shortcuts.millisecondCounter() : juce::Time::getMillisecondCounter();

    // Unsigned: a counter that wrapped since the last press still measures the right gap.
    if (now - lastRecordKeyMs < kRecordRepeatMs)
    {
        TonariumLog::write ("key: Ctrl/Cmd-R ignored (key repeat within " + juce::String (kRecordRepeatMs) + " ms)");
        return;
    }

    // Ignored presses do not move this time. After an accepted press at 1000, one at 1200 is
    // ignored and one at 1300 toggles again.
    lastRecordKeyMs = now;
    TonariumLog::write ("key: Ctrl/Cmd-R -> toggleRecording");
    run (shortcuts.toggleRecording);
}

void ChromeController::startUiMap (std::function<UiMapFile::Entries()> entries, std::function<UiMapFile::Facts()> facts)
{
    uiMap = UiMapFile::fromEnvironment (std::move (entries), std::move (facts));
    // A null map means nothing is being written, so only a real one is logged.
    if (uiMap != nullptr)
        TonariumLog::write ("window: writing the control map to " + juce::SystemStats::getEnvironmentVariable (UiMapFile::kEnvironmentVariable, {}));
}
