// The main window's top bar and chrome: what each control is, focus mode, native full screen
// and the canvas's edit mode.

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "look/HarmoTheme.h"
#include "window/PluginEditor.h"
#include "window/TonariumNative.h"
#include "window/WindowGeometry.h"

#include <cmath>
#include <limits>

namespace
{
constexpr juce::uint32 kLiveDot = 0xFF3DDC8A;

void setUpButton (IconTextButton& button, int icon, int style, bool mono, bool caret, juce::uint32 dot, const juce::String& tooltip)
{
    button.icon = icon;
    button.style = style;
    button.monoFont = mono;
    button.dropDown = caret;
    button.dotColour = dot;
    button.setTooltip (tooltip);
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

    pluginButton.setButtonText ("Vital");
    setUpButton (pluginButton, B::none, B::faceplate, true, true, 0, {});
    pluginButton.onClick = [this]
    { showPluginMenu(); };
    addAndMakeVisible (pluginButton);

    pluginEditorButton.setButtonText ("Open");
    setUpButton (pluginEditorButton, B::none, B::faceplate, true, false, 0, {});
    pluginEditorButton.onClick = [this]
    { openPluginEditor(); };
    addChildComponent (pluginEditorButton);

    scanButton.setButtonText ("Scan");
    setUpButton (scanButton, B::refresh, B::faceplate, true, false, 0, "Rescan plugin folders");
    scanButton.onClick = [this]
    { startPluginScan(); };
    addChildComponent (scanButton);

    midiSourceButton.setButtonText ("MIDI in");
    setUpButton (midiSourceButton, B::none, B::faceplate, true, true, kLiveDot, {});
    midiSourceButton.onClick = [this]
    { showMidiSourceMenu(); };
    addAndMakeVisible (midiSourceButton);

    audioOutputButton.setButtonText ("Audio");
    setUpButton (audioOutputButton, B::none, B::faceplate, true, true, kLiveDot, {});
    audioOutputButton.onClick = [this]
    { showAudioOutputMenu(); };
    addAndMakeVisible (audioOutputButton);

    fileButton.setButtonText ("No file");
    setUpButton (fileButton, B::none, B::faceplate, true, true, HarmoTheme::textTertiary, {});
    fileButton.onClick = [this]
    { showFileMenu(); };
    addChildComponent (fileButton);

    ejectButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
    setUpButton (ejectButton, B::none, B::faceplate, false, false, 0, "Remove the loaded MIDI file");
    ejectButton.onClick = [this]
    { ejectMidiFile(); };
    addChildComponent (ejectButton);

    // Its text names the source the overflow stands in for; only the icon shows.
    overflowButton.setButtonText ("PLUG");
    setUpButton (overflowButton, B::more, B::faceplate, false, false, 0, "More");
    overflowButton.iconOnly = true;
    overflowButton.onClick = [this]
    { showOverflowMenu(); };
    addChildComponent (overflowButton);

    layoutButton.setButtonText ("Layout");
    setUpButton (layoutButton, B::none, B::faceplate, true, true, 0, {});
    layoutButton.onClick = [this]
    { showLayoutMenu(); };
    addAndMakeVisible (layoutButton);

    saveButton.setButtonText ("Save");
    setUpButton (saveButton, B::none, B::filled, false, false, 0, "Save layout  (Cmd-S)");
    saveButton.onClick = [this]
    { saveActiveLayout(); };
    addAndMakeVisible (saveButton);

    editButton.setButtonText ("EDIT");
    setUpButton (editButton, B::none, B::faceplate, true, false, 0, {});
    editButton.onClick = [this]
    {
        if (canvas != nullptr)
            canvas->setEditMode (! canvas->editMode);
    };
    addAndMakeVisible (editButton);

    focusButton.setButtonText ({});
    setUpButton (focusButton, B::focus, B::faceplate, false, false, 0, {});
    focusButton.onClick = [this]
    { toggleFocusMode(); };
    addAndMakeVisible (focusButton);

    fullScreenButton.setButtonText ({});
    setUpButton (fullScreenButton, B::fullScreen, B::faceplate, false, false, 0, {});
    if (standalone)
    {
        fullScreenButton.onClick = [this]
        { toggleFullScreen(); };
        addAndMakeVisible (fullScreenButton);
    }

    settingsButton.setButtonText ({});
    setUpButton (settingsButton, B::settings, B::faceplate, false, false, 0, {});
    settingsButton.onClick = [this]
    { openSettings(); };
    addAndMakeVisible (settingsButton);
}

void AudioPluginAudioProcessorEditor::configureInstrumentControls()
{
    synthVolumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    synthVolumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    synthVolumeSlider.setRange (0.0, 1.0, 0.01);
    synthVolumeSlider.setValue (processor.synth.synthVolume.load (std::memory_order_relaxed), juce::dontSendNotification);
    synthVolumeSlider.onValueChange = [this]
    { processor.synth.synthVolume.store ((float) synthVolumeSlider.getValue(), std::memory_order_relaxed); };
    addAndMakeVisible (synthVolumeSlider);

    instrumentButton.setButtonText ("CP80 El. Grand");
    setUpButton (instrumentButton, IconTextButton::none, IconTextButton::faceplate, true, true, 0, {});
    instrumentButton.onClick = [this]
    { showInstrumentMenu(); };
    addChildComponent (instrumentButton);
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
        closePalette();
    }
    else
    {
        saveButton.setVisible (layoutDirty);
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
        pump.layoutSaveDeadline = 0;
        canvas->saveToFile();
    }

    focusMode = ! focusMode;
    refreshChrome();
    grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::editModeChanged (bool editing)
{
    if (const juce::String text = editing ? "DONE" : "EDIT"; editButton.getButtonText() != text)
        editButton.setButtonText (text);

    if (const int style = editing ? IconTextButton::filled : IconTextButton::faceplate; editButton.style != style)
    {
        editButton.style = style;
        editButton.repaint();
    }

    if (editing)
    {
        editBar.setVisible (! chromeFocus);
        resized();
        return;
    }

    editBar.setVisible (false);
    closePalette();
    resized();
    resized();
}

void AudioPluginAudioProcessorEditor::closePalette()
{
    palette.setVisible (false);
    if (editBar.addButton.style != IconTextButton::faceplate)
    {
        editBar.addButton.style = IconTextButton::faceplate;
        editBar.addButton.repaint();
    }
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

/** Equal when both are finite and differ by at most the smallest normal double or by the larger
    magnitude times epsilon; exact comparison otherwise. */
bool nearlyEqual (double a, double b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const double diff = std::abs (a - b);
    return diff <= std::numeric_limits<double>::min()
           || diff <= std::numeric_limits<double>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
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
    const bool changed = ! nearlyEqual (aspectConstrainer.ratio, ratio);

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

    if (auto* constrainer = window->getConstrainer())
        constrainer->setBoundsForComponent (window, wanted, false, false, false, false);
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

void AudioPluginAudioProcessorEditor::applyTypedContentSize (int width, int height)
{
    const auto displays = WindowGeometry::desktopDisplays();
    const int index = WindowGeometry::displayFor (getScreenBounds(), displays);
    const auto size = WindowGeometry::typedContentSize (width, height, index >= 0 ? &displays[(size_t) index] : nullptr);
    // The layout pass stores the size once it settles; nothing is marked changed here.
    applyContentSize (size.x, size.y, false);
}
