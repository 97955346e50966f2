// What each top-bar control is and does, on a host component standing in for the window; and
// the bar's wiring inside the whole window.

#include "window/chrome/TopBar.h"

#include "EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "look/Theme.h"
#include "support/LookContextParent.h"
#include "window/PluginEditor.h"

namespace
{
// Holds a configured bar and a log of its clicks. host is declared before bar and so is destroyed
// after it, which lets the controls leave a parent that still exists.
class TopBarTest : public EditorTest
{
protected:
    /** Clicks that write down which control was clicked. */
    TopBar::Clicks noted()
    {
        // Each callback only appends to clicked, so a test can read from the log which control
        // fired, how often and in what order.
        TopBar::Clicks c;
        // Makes one callback per name. The inner lambda keeps the bare pointer, which is fine for
        // string literals because they last as long as the program; a temporary string would
        // dangle.
        const auto note = [this] (const char* name)
        { return [this, name]
          { clicked.add (name); }; };
        // The two selectors pass the chosen segment, so their entries carry the index, as in
        // "source 3".
        c.sourceMode = [this] (int index)
        { clicked.add ("source " + juce::String (index)); };
        c.pluginMode = [this] (int index)
        { clicked.add ("pluginMode " + juce::String (index)); };
        c.plugin = note ("plugin");
        c.pluginEditor = note ("open");
        c.scan = note ("scan");
        c.midiSource = note ("midi");
        c.audioOutput = note ("audio");
        c.file = note ("file");
        c.eject = note ("eject");
        c.overflow = note ("overflow");
        c.layout = note ("layout");
        c.save = note ("save");
        c.edit = note ("edit");
        c.focus = note ("focus");
        c.fullScreen = note ("fullScreen");
        c.settings = note ("settings");
        return c;
    }

    /** A bar configured on the host, its instrument controls included. */
    void configure (bool standalone, int sourceMode = 2, int pluginMode = 1)
    {
        // The theme is set before the bar is configured, and the file button's dot is later
        // compared with a colour of this same theme.
        host.context.setTheme (Theme::make (Theme::Mode::light, {})); // dots in the host's look
        // The defaults, 2 and 1, select PLUG and EXT.
        bar.configure (host, standalone, sourceMode, pluginMode, noted());
        // The instrument button and the volume slider come in through this second call, on the
        // same parent. A test that builds its own bar has to make both calls if it looks at them.
        bar.configureInstrumentControls (host);
    }

    LookContextParent host;
    TopBar bar;
    juce::StringArray clicked;
};

// One row of expectations for one button. member is used twice: it labels failures and is the text
// that noted() logs for the click, so the two must stay spelled alike.
struct ButtonCase
{
    const char* member;
    // A pointer to the accessor, not to a button, so the table can be constant and applied to
    // whichever bar the test has built.
    IconTextButton& (TopBar::*button)();
    const char* text;
    int icon, style;
    bool mono, caret, iconOnly;
    const char* tooltip;
    // Whether the button is visible right after configuring, before any layout has run.
    bool shownAtOnce;
};

// The expectations hold for a standalone bar, which is why fullScreen counts as shown at once. The
// overflow button has both a text and iconOnly set, so its text is checked although the button is
// marked as icon only.
const ButtonCase buttonCases[] = {
    { "plugin", &TopBar::pluginButton, "Vital", 0, 3, true, true, false, "", true },
    { "open", &TopBar::pluginEditorButton, "Open", 0, 3, true, false, false, "", false },
    { "scan", &TopBar::scanButton, "Scan", 12, 3, true, false, false, "Rescan plugin folders", false },
    { "midi", &TopBar::midiSourceButton, "MIDI in", 0, 3, true, true, false, "", true },
    { "audio", &TopBar::audioOutputButton, "Audio", 0, 3, true, true, false, "", true },
    { "file", &TopBar::fileButton, "No file", 0, 3, true, true, false, "", false },
    { "eject", &TopBar::ejectButton, "\xc3\x97", 0, 3, false, false, false, "Remove the loaded MIDI file", false },
    { "overflow", &TopBar::overflowButton, "PLUG", 16, 3, false, false, true, "More", false },
    { "layout", &TopBar::layoutButton, "Layout", 0, 3, true, true, false, "", true },
    { "save", &TopBar::saveButton, "Save", 0, 0, false, false, false, "Save layout (Ctrl+S)", true },
    { "edit", &TopBar::editButton, "EDIT", 0, 3, true, false, false, "", true },
    // Icon-only buttons: the tip is their only label.
    { "settings", &TopBar::settingsButton, "", 2, 3, false, false, false, "Settings", true },
    { "fullScreen", &TopBar::fullScreenButton, "", 10, 3, false, false, false, "Full screen", true },
    { "focus", &TopBar::focusButton, "", 11, 3, false, false, false, "Focus mode", true },
    { "instrument", &TopBar::instrumentButton, "CP80 El. Grand", 0, 3, true, true, false, "", false },
};
} // namespace

TEST_F (TopBarTest, EachButtonHasItsTextIconLookTooltipAndClick)
{
    configure (true);

    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (c.member);
        // The accessor is called through its member pointer; the extra brackets are needed because
        // .* binds more weakly than the call.
        auto& b = (bar.*(c.button))();
        // Texts are decoded as UTF-8 because the eject label is written as raw UTF-8 bytes.
        EXPECT_EQ (b.getButtonText(), juce::String (juce::CharPointer_UTF8 (c.text)));
        EXPECT_EQ (b.icon, c.icon);
        EXPECT_EQ (b.style, c.style);
        EXPECT_EQ (b.monoFont, c.mono);
        EXPECT_EQ (b.dropDown, c.caret);
        EXPECT_EQ (b.iconOnly, c.iconOnly);
        EXPECT_EQ (b.getTooltip(), juce::String (c.tooltip));
        EXPECT_EQ (b.getParentComponent(), &host);
        EXPECT_EQ (b.isVisible(), c.shownAtOnce);

        // The instrument button's click is the play controller's.
        if (c.button == &TopBar::instrumentButton)
        {
            // Nobody has attached a handler at this point, so the click check below is skipped;
            // there would be nothing in the log to find.
            EXPECT_EQ (b.onClick, nullptr);
            continue;
        }
        clicked.clear();
        b.triggerClick();
        // triggerClick only posts a message, so the loop has to run briefly before the callback
        // has been called. Without this the log would still be empty.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // Joining the whole log also catches a double click or a wrong handler: two entries would
        // read "save,save" and not match.
        EXPECT_EQ (clicked.joinIntoString (","), juce::String (c.member));
    }

    // The MIDI and audio dots start on a fixed opaque colour, while the file dot takes its colour
    // from the host's theme.
    EXPECT_EQ (bar.midiSourceButton().dotColour, 0xFF3DDC8Au);
    EXPECT_EQ (bar.audioOutputButton().dotColour, 0xFF3DDC8Au);
    EXPECT_EQ (bar.fileButton().dotColour, host.context.theme().textTertiary);
}

TEST_F (TopBarTest, TheSelectorsStartOnTheModesAndReportChoices)
{
    struct Case
    {
        int sourceMode, pluginMode, sourceShown, pluginShown;
    };
    // Below -1 is none; past the end is the last segment.
    const Case cases[] { { 2, 1, 2, 1 }, { 0, 0, 0, 0 }, { 7, 5, 3, 1 }, { -4, -1, -1, -1 } };
    // The source selector has four segments and the mode selector two, so 7 and 5 end up as 3 and
    // 1, and -4 becomes -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sourceMode);
        TopBar fresh;
        // A plain component will do as parent here. It is destroyed before the bar, which is
        // harmless since juce detaches the children of a component without deleting them.
        juce::Component window;
        fresh.configure (window, false, c.sourceMode, c.pluginMode, noted());
        EXPECT_EQ (fresh.sourceSelector().segments, juce::StringArray ("MIDI", "AUD", "PLUG", "FILE"));
        EXPECT_EQ (fresh.pluginModeSelector().segments, juce::StringArray ("INT", "EXT"));
        for (auto* selector : { &fresh.sourceSelector(), &fresh.pluginModeSelector() })
        {
            EXPECT_TRUE (selector->monoLabels && selector->insetSelection && selector->accentSelection);
            EXPECT_TRUE (selector->isVisible());
        }
        EXPECT_EQ (fresh.sourceSelector().selectedIndex, c.sourceShown);
        EXPECT_EQ (fresh.pluginModeSelector().selectedIndex, c.pluginShown);

        // Cleared after configuring, so that the log holds just the two calls below.
        clicked.clear();
        // Calls the callback directly, with no mouse event. This proves that the selector's
        // callback leads to the matching entry of Clicks and passes the index on unchanged.
        fresh.sourceSelector().onChange (3);
        fresh.pluginModeSelector().onChange (0);
        EXPECT_EQ (clicked.joinIntoString (","), "source 3,pluginMode 0");
    }
}

TEST_F (TopBarTest, EachSegmentOfTheSelectorsSaysWhatItChoosesInItsTip)
{
    configure (true);
    for (auto* selector : { &bar.sourceSelector(), &bar.pluginModeSelector() })
    {
        SCOPED_TRACE (selector->segments.joinIntoString (","));
        // A component starts with no size, so positions mean nothing until it has bounds. Every
        // segment gets 40 pixels: 160 for the four sources, 80 for the two modes.
        selector->setBounds (0, 0, 40 * selector->segments.size(), 24);
        juce::StringArray tips;
        for (int i = 0; i < selector->segments.size(); ++i)
        {
            // Asks at the middle of each segment, well away from the borders: segment 2 is probed
            // at 100.
            const auto tip = selector->tipAt (40.0f * (float) i + 20.0f);
            EXPECT_TRUE (tip.isNotEmpty()) << selector->segments[i];
            // Duplicates are dropped, so the count below matches the number of segments only if no
            // two share a tip.
            tips.addIfNotAlreadyThere (tip);
        }
        EXPECT_EQ (tips.size(), selector->segments.size()) << "each segment its own tip";
    }
}

// Its value and what moving it does are the play controller's.
TEST_F (TopBarTest, TheVolumeSliderIsAPlainZeroToOneSlider)
{
    configure (false);
    auto& slider = bar.synthVolumeSlider();
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 1.0);
    // Compared with a small tolerance, as 0.01 has no exact binary form; the limits 0 and 1 do and
    // are compared exactly.
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.01);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.getParentComponent(), &host);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (slider.onValueChange, nullptr);
}

TEST_F (TopBarTest, OnlyTheStandaloneShellHasAFullScreenButton)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone);
        TopBar fresh;
        juce::Component window;
        fresh.configure (window, standalone, 2, 1, noted());

        // Comparing two booleans covers both shells at once: the button must be on the window in
        // the standalone shell and must not be there otherwise.
        EXPECT_EQ (fresh.fullScreenButton().getParentComponent() == &window, standalone);
        EXPECT_EQ (fresh.fullScreenButton().onClick != nullptr, standalone);
        EXPECT_EQ (fresh.fullScreenButton().isVisible(), standalone);
        // The icon is expected in both shells, even where the button has no parent and no click
        // handler.
        EXPECT_EQ (fresh.fullScreenButton().icon, (int) IconTextButton::fullScreen) << "drawn right when the layout shows it";
        for (auto* b : { &fresh.settingsButton(), &fresh.focusButton(), &fresh.layoutButton(), &fresh.editButton() })
            EXPECT_EQ (b->getParentComponent(), &window);
    }
}

TEST_F (TopBarTest, FocusModeKeepsOnlyTheWayOut)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone);
        TopBar fresh;
        juce::Component window;
        fresh.configure (window, standalone, 2, 1, noted());
        fresh.configureInstrumentControls (window);
        // The instrument button starts hidden, so it is shown by hand; otherwise the check that
        // focus mode hides it would pass without proving anything.
        fresh.instrumentButton().setVisible (true);

        // The arguments are focus, standalone and changed layout. The layout counts as changed
        // here, which would normally show the save button, so focus mode is seen to win over it.
        fresh.showForFocus (true, standalone, true);
        juce::StringArray shown;
        // Components can't be copied, so this holds references, and the addresses taken below are
        // those of the bar's own controls.
        auto controls = fresh.controls();
        const std::pair<const char*, juce::Component*> named[] {
            { "source", &controls.sourceSelector }, { "pluginMode", &controls.pluginModeSelector }, { "volume", &controls.synthVolumeSlider }, { "instrument", &controls.instrumentButton }, { "plugin", &controls.pluginButton }, { "open", &controls.pluginEditorButton }, { "scan", &controls.scanButton }, { "midi", &controls.midiSourceButton }, { "audio", &controls.audioOutputButton }, { "file", &controls.fileButton }, { "eject", &controls.ejectButton }, { "overflow", &controls.overflowButton }, { "layout", &controls.layoutButton }, { "save", &controls.saveButton }, { "edit", &controls.editButton }, { "settings", &controls.settingsButton }, { "fullScreen", &controls.fullScreenButton }, { "focus", &controls.focusButton }
        };
        // Collects the names of all visible controls, so a failure lists exactly what was left on
        // screen. A control added to the bar has to be added to the table above, or this test
        // won't notice it.
        for (const auto& [name, control] : named)
            if (control->isVisible())
                shown.add (name);
        EXPECT_EQ (shown.joinIntoString (" "), "focus");

        // Leaving it: the bar's own switches come back; save only for a changed layout.
        for (const bool dirty : { false, true })
        {
            // The same bar leaves focus mode twice, first with an unchanged layout and then with a
            // changed one, so the save button has to go from hidden to shown.
            fresh.showForFocus (false, standalone, dirty);
            EXPECT_EQ (fresh.saveButton().isVisible(), dirty);
            for (auto* b : { &fresh.editButton(), &fresh.settingsButton(), &fresh.layoutButton(), &fresh.focusButton() })
                EXPECT_TRUE (b->isVisible());
            EXPECT_TRUE (fresh.sourceSelector().isVisible());
            EXPECT_EQ (fresh.fullScreenButton().isVisible(), standalone);
        }
    }
}

TEST_F (TopBarTest, ThePluginSelectorStartsOnTheSoundSourceInTheWindow)
{
    // No built-in layout is copied or loaded: the controls start from the settings alone.
    WidgetCanvas::factorySeedMarkerFile().replaceWithText ("1");
    // Both values are tried so that a fixed starting segment can't pass: plugin expects 1, which
    // is EXT, and sampled expects 0, which is INT.
    for (const auto source : { SoundSource::plugin, SoundSource::sampled })
    {
        AudioPluginAudioProcessor processor;
        // Must come before the editor is built, because the test checks where the selector starts
        // and nothing updates it afterwards.
        processor.prefs().edit().play.soundSource = source;
        AudioPluginAudioProcessorEditor editor (processor, processor);
        EXPECT_EQ (editor.chrome().topBar().pluginModeSelector().selectedIndex, source == SoundSource::plugin ? 1 : 0);
        // No layout names a source: the selector starts on the instrument.
        EXPECT_EQ (editor.chrome().topBar().sourceSelector().selectedIndex, 2);
    }
}

TEST_F (TopBarTest, TheVolumeSliderSetsTheInstrumentVolumeInTheWindow)
{
    // Written before the processor and the editor exist, for the same reason as in the test above:
    // no built-in layout may take part.
    WidgetCanvas::factorySeedMarkerFile().replaceWithText ("1");
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    auto& slider = editor.chrome().topBar().synthVolumeSlider();
    // The slider must first take over the processor's current volume; the slider works in double
    // and the processor in float, hence the cast.
    EXPECT_FLOAT_EQ ((float) slider.getValue(), processor.play().synthVolume());

    // The synchronous notification runs the handler inside setValue, so the volume can be read on
    // the next line without running the message loop. 0.25 is a multiple of the 0.01 step and is
    // therefore not rounded away.
    slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.play().synthVolume(), 0.25f);
}

TEST_F (TopBarTest, ScriptsFindTheNamedControlsInTheMap)
{
    configure (true);
    const auto entries = bar.mapEntries();
    // The names and their order are both part of the expectation. The volume slider and the open,
    // scan and eject buttons are not in the map. Controls that are still hidden, such as the
    // instrument, file and overflow buttons, are listed all the same.
    const std::pair<const char*, juce::Component*> expected[] {
        { "sourceSelector", &bar.sourceSelector() }, { "pluginModeSelector", &bar.pluginModeSelector() }, { "instrumentButton", &bar.instrumentButton() }, { "pluginButton", &bar.pluginButton() }, { "midiSourceButton", &bar.midiSourceButton() }, { "audioOutputButton", &bar.audioOutputButton() }, { "fileButton", &bar.fileButton() }, { "overflowButton", &bar.overflowButton() }, { "layoutButton", &bar.layoutButton() }, { "saveButton", &bar.saveButton() }, { "editButton", &bar.editButton() }, { "settingsButton", &bar.settingsButton() }, { "fullScreenButton", &bar.fullScreenButton() }, { "focusButton", &bar.focusButton() }
    };
    // An assertion that ends the test, since the loop indexes both lists together and would read
    // past the end of the shorter one.
    ASSERT_EQ (entries.size(), std::size (expected));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (entries[i].first, juce::String (expected[i].first));
        // Compares addresses: an entry has to point to the bar's own control, not merely to one of
        // the same kind.
        EXPECT_EQ (entries[i].second, expected[i].second);
    }
}
