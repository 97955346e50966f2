// The main window's top bar and chrome: what each control is, focus mode, native full screen
// and the canvas's edit mode.

#include "base/TonariumLog.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "look/HarmoTheme.h"
#include "platform/TonariumNative.h"
#include "window/PluginEditor.h"
#include "window/frame/WindowGeometry.h"

namespace
{
constexpr juce::uint32 kLiveDot = 0xFF3DDC8A;

struct ButtonLook
{
    int icon = IconTextButton::none;
    int style = IconTextButton::faceplate;
    bool mono = false, caret = false;
    juce::uint32 dot = 0;
    const char* tooltip = "";
};

/** Gives a top-bar button its text, look, tooltip and click, then adds it to the window. */
void setUpButton (juce::Component& window, IconTextButton& button, const juce::String& text, const ButtonLook& look, std::function<void()> click, bool visible)
{
    button.setButtonText (text);
    button.icon = look.icon;
    button.style = look.style;
    button.monoFont = look.mono;
    button.dropDown = look.caret;
    button.dotColour = look.dot;
    button.setTooltip (look.tooltip);
    button.onClick = std::move (click);
    if (visible)
        window.addAndMakeVisible (button);
    else
        window.addChildComponent (button);
}

void setUpSelector (SegmentedControl& selector, const juce::StringArray& segments, int selected)
{
    selector.monoLabels = true;
    selector.insetSelection = true;
    selector.accentSelection = true;
    selector.segments = segments;
    // Below -1 is none; past the end is the last segment.
    selector.selectedIndex = selected < -1 ? -1 : juce::jmin (selected, juce::jmax (1, segments.size()) - 1);
}
} // namespace

void AudioPluginAudioProcessorEditor::configureTopBar()
{
    using B = IconTextButton;

    setUpSelector (sourceSelector, { "MIDI", "AUD", "PLUG", "FILE" }, sourceMode);
    sourceSelector.onChange = [this] (int index)
    { chooseSourceMode (index); };
    addAndMakeVisible (sourceSelector);

    setUpSelector (pluginModeSelector, { "INT", "EXT" }, pluginMode);
    pluginModeSelector.onChange = [this] (int index)
    { choosePluginMode (index); };
    addAndMakeVisible (pluginModeSelector);

    auto& w = *this;
    setUpButton (
        w, pluginButton, "Vital", { .mono = true, .caret = true }, [this]
        { showPluginMenu(); },
        true);
    setUpButton (
        w, pluginEditorButton, "Open", { .mono = true }, [this]
        { plugins.openEditor(); },
        false);
    setUpButton (
        w, scanButton, "Scan", { .icon = B::refresh, .mono = true, .tooltip = "Rescan plugin folders" }, [this]
        { plugins.startScan (PluginScanMode::Fast); },
        false);
    setUpButton (
        w, midiSourceButton, "MIDI in", { .mono = true, .caret = true, .dot = kLiveDot }, [this]
        { showMidiSourceMenu(); },
        true);
    setUpButton (
        w, audioOutputButton, "Audio", { .mono = true, .caret = true, .dot = kLiveDot }, [this]
        { showAudioOutputMenu(); },
        true);
    setUpButton (
        w, fileButton, "No file", { .mono = true, .caret = true, .dot = HarmoTheme::textTertiary }, [this]
        { showFileMenu(); },
        false);
    setUpButton (
        w, ejectButton, juce::String (juce::CharPointer_UTF8 ("\xc3\x97")), { .tooltip = "Remove the loaded MIDI file" }, [this]
        { midiFile.eject(); },
        false);
    // Its text names the source the overflow stands in for; only the icon shows.
    overflowButton.iconOnly = true;
    setUpButton (
        w, overflowButton, "PLUG", { .icon = B::more, .tooltip = "More" }, [this]
        { showOverflowMenu(); },
        false);
    setUpButton (
        w, layoutButton, "Layout", { .mono = true, .caret = true }, [this]
        { showLayoutMenu(); },
        true);
    setUpButton (
        w, saveButton, "Save", { .style = B::filled, .tooltip = "Save layout  (Cmd-S)" }, [this]
        { layoutController->saveActive(); },
        true);
    setUpButton (
        w, editButton, "EDIT", { .mono = true }, [this]
        {
                     if (canvas != nullptr)
                         canvas->setEditMode (! canvas->editMode); },
        true);
    setUpButton (
        w, focusButton, {}, { .icon = B::focus }, [this]
        { toggleFocusMode(); },
        true);

    // Only the standalone shell's window can go full screen.
    fullScreenButton.icon = B::fullScreen;
    fullScreenButton.style = B::faceplate;
    if (standalone)
        setUpButton (
            w, fullScreenButton, {}, { .icon = B::fullScreen }, [this]
            { toggleFullScreen(); },
            true);

    setUpButton (
        w, settingsButton, {}, { .icon = B::settings }, [this]
        { openSettings(); },
        true);
}

void AudioPluginAudioProcessorEditor::configureInstrumentControls()
{
    synthVolumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    synthVolumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    synthVolumeSlider.setRange (0.0, 1.0, 0.01);
    synthVolumeSlider.setValue (audioProcessor.play().synthVolume(), juce::dontSendNotification);
    synthVolumeSlider.onValueChange = [this]
    {
        audioProcessor.play().setSynthVolume ((float) synthVolumeSlider.getValue());
        frameController.scheduleLayoutSave();
    };
    addAndMakeVisible (synthVolumeSlider);

    setUpButton (
        *this, instrumentButton, "CP80 El. Grand", { .mono = true, .caret = true }, [this]
        { showInstrumentMenu(); },
        false);
}

void AudioPluginAudioProcessorEditor::openSettings()
{
    if (standalone && TonariumBridge::showAudioSettings != nullptr)
        TonariumBridge::showAudioSettings();
}

//==============================================================================
// Chrome: focus mode, native full screen and the canvas's edit mode.

void AudioPluginAudioProcessorEditor::refreshChrome()
{
    // Called on every frame: nothing to do unless focus mode or full screen changed.
    const bool fullScreen = TonariumNative::isFullScreen (this);
    if (focusMode == chromeFocus && fullScreen == chromeFullScreen)
        return;

    chromeFocus = focusMode;
    chromeFullScreen = fullScreen;

    fullScreenButton.setVisible (standalone && ! focusMode);
    focusButton.setVisible (true);
    sourceSelector.setVisible (! focusMode);
    layoutButton.setVisible (! focusMode);

    if (focusMode)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &saveButton, &editButton, &settingsButton, &editBar, &sourceSelector, &pluginModeSelector, &synthVolumeSlider, &instrumentButton, &pluginButton, &pluginEditorButton, &scanButton, &midiSourceButton, &audioOutputButton, &fileButton, &ejectButton, &overflowButton, &inspector })
            c->setVisible (false);
        canvasEditController->closePalette();
    }
    else
    {
        saveButton.setVisible (layoutController->isDirty());
        editButton.setVisible (true);
        settingsButton.setVisible (true);
        editBar.setVisible (canvas != nullptr && canvas->editMode);
        refreshInstrumentButton();
    }

    // The second pass sees the sizes the first one settled.
    resized();
    resized();
}

void AudioPluginAudioProcessorEditor::toggleFullScreen()
{
    TonariumNative::toggleFullScreen (this);
    grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::toggleFocusMode()
{
    if (! focusMode && canvas != nullptr && canvas->editMode)
    {
        canvas->setEditMode (false);
        // The edit is written now rather than by a deadline that focus mode could outlive.
        frameController.saveLayoutNow();
    }

    focusMode = ! focusMode;
    refreshChrome();
    grabKeyboardFocus();
}

int AudioPluginAudioProcessorEditor::logoWidth() const
{
    return TopBarLayout::logoWidth (getWidth());
}

//==============================================================================
// Window geometry. Only the standalone shell's window is moved and sized; elsewhere the host
// owns the window and only the editor's own size changes.

namespace
{
juce::ResizableWindow* shellWindowOf (juce::Component& editor, bool standalone)
{
    return standalone ? editor.findParentComponentOfClass<juce::ResizableWindow>() : nullptr;
}

juce::String boundsText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
}
} // namespace

void AudioPluginAudioProcessorEditor::ContentAspectConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right)
{
    // The framework's rule applies to the content; the title bar and frame ride along, unless
    // they are implausibly large for the proposed size.
    const int topAmount = topBorder > 0 && topBorder < bounds.getHeight() / 3 ? topBorder : 0;
    const int sideAmount = sideBorder > 0 && sideBorder < bounds.getWidth() / 3 ? sideBorder : 0;

    // The content sits below the title bar and left of the side frame, so the edge the framework
    // keeps still while one is dragged stays put for the whole window too.
    auto contentOf = [topAmount, sideAmount] (juce::Rectangle<int> r)
    { return juce::Rectangle<int> (r.getX(), r.getY() + topAmount, juce::jmax (1, r.getWidth() - sideAmount), juce::jmax (1, r.getHeight() - topAmount)); };
    auto content = contentOf (bounds);

    setFixedAspectRatio (juce::jmax (0.0, ratio));
    juce::ComponentBoundsConstrainer::checkBounds (content, contentOf (previous), limits, top, left, bottom, right);

    bounds = { content.getX(), content.getY() - topAmount, content.getWidth() + sideAmount, content.getHeight() + topAmount };
}

void AudioPluginAudioProcessorEditor::applyAspectRatio (double ratio, bool resizeNow)
{
    aspectRatio = ratio;
    auto* window = shellWindowOf (*this, standalone);
    if (window == nullptr)
        return;

    const auto windowBounds = window->getBounds();
    if (ratio > 0.0 && (windowBounds.getWidth() <= 0 || windowBounds.getHeight() <= 0))
    {
        TonariumLog::write ("Aspect lock " + juce::String (ratio, 4) + " deferred: window is " + boundsText (windowBounds) + ".");
        return;
    }

    if (ratio <= 0.0)
    {
        if (aspectLockInstalled)
        {
            window->setConstrainer (constrainerBeforeLock);
            aspectLockInstalled = false;
        }
        return;
    }

    if (! aspectLockInstalled)
    {
        constrainerBeforeLock = window->getConstrainer();
        aspectLockInstalled = true;
    }
    const bool changed = ! EditBar::ratiosMatch (aspectConstrainer.ratio, ratio);

    auto& c = aspectConstrainer;
    c.topBorder = juce::jmax (0, windowBounds.getHeight() - getHeight());
    c.sideBorder = juce::jmax (0, windowBounds.getWidth() - getWidth());
    c.setSizeLimits (460, 300, 100000, 100000);
    c.setMinimumOnscreenAmounts (28, 60, 60, 60);
    c.ratio = juce::jmax (0.0, ratio);
    window->setConstrainer (&c);

    if (changed)
        TonariumLog::write ("Aspect lock " + juce::String (ratio, 4) + " installed: window " + boundsText (windowBounds) + ", editor "
                            + juce::String (getWidth()) + "x" + juce::String (getHeight()) + ", topBorder " + juce::String (c.topBorder)
                            + ", sideBorder " + juce::String (c.sideBorder) + ".");

    if (resizeNow)
    {
        const int height = juce::jmax (0, c.topBorder + juce::roundToInt (juce::jmax (1, windowBounds.getWidth() - c.sideBorder) / ratio));
        c.setBoundsForComponent (window, windowBounds.withHeight (height), false, false, false, false);
        ensureWindowOnScreen();
    }
}

void AudioPluginAudioProcessorEditor::applyContentSize (int width, int height, bool keepCentre)
{
    auto* window = shellWindowOf (*this, standalone);
    if (window == nullptr)
    {
        setSize (width, height);
        return;
    }

    const auto before = window->getBounds();
    const auto centre = before.getCentre();
    const auto wanted = before.withSize (juce::jmax (0, width + juce::jmax (0, before.getWidth() - getWidth())),
                                         juce::jmax (0, height + juce::jmax (0, before.getHeight() - getHeight())));

    if (auto* own = window->getConstrainer())
        own->setBoundsForComponent (window, wanted, false, false, false, false);
    else
        window->setBounds (wanted);

    if (keepCentre)
        window->setTopLeftPosition (centre.x - window->getWidth() / 2, centre.y - window->getHeight() / 2);

    ensureWindowOnScreen();
}

void AudioPluginAudioProcessorEditor::ensureWindowOnScreen()
{
    auto* window = shellWindowOf (*this, standalone);
    if (window == nullptr)
        return;

    const auto displays = WindowGeometry::desktopDisplays();
    const auto bounds = window->getScreenBounds();
    const int index = WindowGeometry::displayFor (bounds, displays);
    if (index < 0)
        return;

    const auto kept = WindowGeometry::keptOnScreen (bounds, displays[(size_t) index].user);
    if (kept != bounds.getPosition())
        window->setTopLeftPosition (kept);
}
