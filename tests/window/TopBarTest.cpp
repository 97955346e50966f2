// What each top-bar control is when the main window has been built.

#include "EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "look/HarmoTheme.h"
#include "support/ScopedWrapperType.h"
#include "window/PluginEditor.h"

namespace
{
class TopBarTest : public EditorTest
{
protected:
    // The marker has to be on disk before a test constructs its editor. Each test does that in its
    // own body, which runs after SetUp.
    void SetUp() override
    {
        EditorTest::SetUp();
        // No built-in layout is copied or loaded: the controls start from the settings alone.
        WidgetCanvas::factorySeedMarkerFile().replaceWithText ("1");
    }
};

// One row of expectations for one button. The fields are filled by position, so a new field must
// be added at the same place in every row of buttonCases.
struct ButtonCase
{
    const char* member;
    // A pointer to member rather than to an object: the table exists before any editor does, and
    // the test applies the pointer to the editor it has built.
    IconTextButton AudioPluginAudioProcessorEditor::*button;
    const char* text; // nullptr: not checked (written from the loaded state)
    int icon, style;
    bool mono, caret, iconOnly;
    // Compared in every row, so "" demands that the button has no tooltip. It is read as plain
    // ASCII, unlike text.
    const char* tooltip;
};

// The comparison is exact, so both spaces before the bracket count.
const char* const saveTooltip = "Save layout  (Cmd-S)";

const ButtonCase buttonCases[] = {
    { "plugin", &AudioPluginAudioProcessorEditor::pluginButton, "Select plugin", 0, 3, true, true, false, "" },
    { "open", &AudioPluginAudioProcessorEditor::pluginEditorButton, "Open", 0, 3, true, false, false, "" },
    { "scan", &AudioPluginAudioProcessorEditor::scanButton, "Scan", 12, 3, true, false, false, "Rescan plugin folders" },
    { "midi", &AudioPluginAudioProcessorEditor::midiSourceButton, "MIDI in", 0, 3, true, true, false, "" },
    { "audio", &AudioPluginAudioProcessorEditor::audioOutputButton, "Audio", 0, 3, true, true, false, "" },
    { "file", &AudioPluginAudioProcessorEditor::fileButton, "No file", 0, 3, true, true, false, "" },
    { "eject", &AudioPluginAudioProcessorEditor::ejectButton, "\xc3\x97", 0, 3, false, false, false, "Remove the loaded MIDI file" },
    { "overflow", &AudioPluginAudioProcessorEditor::overflowButton, "PLUG", 16, 3, false, false, true, "More" },
    { "layout", &AudioPluginAudioProcessorEditor::layoutButton, nullptr, 0, 3, true, true, false, "" },
    { "save", &AudioPluginAudioProcessorEditor::saveButton, "Save", 0, 0, false, false, false, saveTooltip },
    { "edit", &AudioPluginAudioProcessorEditor::editButton, "EDIT", 0, 3, true, false, false, "" },
    { "settings", &AudioPluginAudioProcessorEditor::settingsButton, "", 2, 3, false, false, false, "" },
    { "fullScreen", &AudioPluginAudioProcessorEditor::fullScreenButton, "", 10, 3, false, false, false, "" },
    { "focus", &AudioPluginAudioProcessorEditor::focusButton, "", 11, 3, false, false, false, "" },
    { "instrument", &AudioPluginAudioProcessorEditor::instrumentButton, nullptr, 0, 3, true, true, false, "" },
};
} // namespace

TEST_F (TopBarTest, EachButtonHasItsTextIconLookAndTooltip)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (c.member);
        // Bound by reference, because a JUCE component cannot be copied and the checks must read
        // the editor's own button.
        auto& b = editor.*(c.button);
        if (c.text != nullptr)
        {
            // Decoded as UTF-8 for the eject row: its two bytes C3 97 are one character, the
            // multiplication sign, and would not be valid input for juce::String's plain char
            // constructor.
            EXPECT_EQ (b.getButtonText(), juce::String (juce::CharPointer_UTF8 (c.text)));
        }
        EXPECT_EQ (b.icon, c.icon);
        EXPECT_EQ (b.style, c.style);
        EXPECT_EQ (b.monoFont, c.mono);
        EXPECT_EQ (b.dropDown, c.caret);
        EXPECT_EQ (b.iconOnly, c.iconOnly);
        EXPECT_EQ (b.getTooltip(), juce::String (c.tooltip));
    }

    EXPECT_EQ (editor.midiSourceButton.dotColour, 0xFF3DDC8Au);
    EXPECT_EQ (editor.audioOutputButton.dotColour, 0xFF3DDC8Au);
    EXPECT_EQ (editor.fileButton.dotColour, HarmoTheme::textTertiary);

    // Order matters as well as wording, since selectedIndex counts into this list: 2 below is
    // "PLUG".
    EXPECT_EQ (editor.sourceSelector.segments, juce::StringArray ("MIDI", "AUD", "PLUG", "FILE"));
    EXPECT_EQ (editor.pluginModeSelector.segments, juce::StringArray ("INT", "EXT"));
    for (const auto* selector : { &editor.sourceSelector, &editor.pluginModeSelector })
        EXPECT_TRUE (selector->monoLabels && selector->insetSelection && selector->accentSelection);
    // No layout names a source: the selector starts on the instrument.
    EXPECT_EQ (editor.sourceSelector.selectedIndex, 2);

    EXPECT_EQ (editor.synthVolumeSlider.getMinimum(), 0.0);
    EXPECT_EQ (editor.synthVolumeSlider.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (editor.synthVolumeSlider.getInterval(), 0.01);
    EXPECT_EQ (editor.synthVolumeSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Compared with the processor's own volume, not a fixed number, so the default may change. It
    // should stay a multiple of 0.01, as the slider snaps its value to that step.
    EXPECT_FLOAT_EQ ((float) editor.synthVolumeSlider.getValue(), processor.play().synthVolume());
}

TEST_F (TopBarTest, ThePluginSelectorStartsOnTheSoundSource)
{
    for (const auto source : { SoundSource::plugin, SoundSource::sampled })
    {
        AudioPluginAudioProcessor processor;
        // Set before the editor is constructed, because the test checks the position the selector
        // starts in, not how it follows a later change.
        processor.prefs().edit().play.soundSource = source;
        AudioPluginAudioProcessorEditor editor (processor);
        // The index counts into "INT", "EXT": the plugin source gives 1, the sampled one 0.
        EXPECT_EQ (editor.pluginModeSelector.selectedIndex, source == SoundSource::plugin ? 1 : 0);
    }
}

TEST_F (TopBarTest, TheVolumeSliderSetsTheInstrumentVolume)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    // The synchronous notification runs the slider's callbacks before setValue returns, so the
    // volume can be read on the next line without pumping messages. JUCE notifies only when the
    // value changes, so 0.25 must differ from the starting volume.
    editor.synthVolumeSlider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.play().synthVolume(), 0.25f);
}

TEST_F (TopBarTest, OnlyTheStandaloneShellHasAFullScreenButton)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone);
        // Declared ahead of the processor and editor, so the wrapper type is in place while both
        // are constructed and, as locals are destroyed in reverse order, until both are gone.
        ScopedWrapperType wrapper (standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_Undefined);
        AudioPluginAudioProcessor processor;
        AudioPluginAudioProcessorEditor editor (processor);

        EXPECT_EQ (editor.fullScreenButton.getParentComponent() == &editor, standalone);
        EXPECT_EQ (editor.fullScreenButton.onClick != nullptr, standalone);
        // isVisible reads the button's own flag, not whether it is on screen, so the check works
        // although the editor is never shown.
        EXPECT_EQ (editor.fullScreenButton.isVisible(), standalone);
        // Checked in both passes: these four belong to the window whichever shell hosts it.
        for (auto* b : { &editor.settingsButton, &editor.focusButton, &editor.layoutButton, &editor.editButton })
            EXPECT_EQ (b->getParentComponent(), &editor);
    }
}
