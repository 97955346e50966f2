/*
 * Checks the panel that edits one widget: its own settings editor, and below it a section of
 * options that follow the app unless the widget overrides them. The fixture shows a widget in the
 * panel, works the controls directly and records what each callback receives. Two rules run
 * through the tests: showing a widget sends nothing back, and a control's change reaches the
 * callbacks just while the widget shown is still alive. Many checks are pixel or item-id sums,
 * whose parts are explained where they first appear.
 */
#include "CanvasTestSupport.h"

#include "canvas/SettingsStack.h"
#include "canvas/WidgetInspector.h"
#include "engine/midi/MidiTracks.h"
#include "look/HarmoFonts.h"

#include "look/ToggleSwitch.h"
#include "look/paint/GradientLibrary.h"
#include "support/FakeMidiPorts.h"
#include "support/LookContextParent.h"
#include "support/TextMutator.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
/** A widget whose inherited options are switched on by the test. */
class OptionsWidget final : public VizWidget
{
public:
    // The base class gets the hub, so the hub has to exist before the widget does.
    explicit OptionsWidget (WidgetMidiHub& hub)
        : VizWidget (hub)
    {
    }

    bool usesMidi() const override { return midi; }
    bool usesNoteNames() const override { return names; }
    bool usesAccent() const override { return accent; }
    bool usesGlow() const override { return glow; }

    // The defaults leave Font and Glow as the options on offer. A test sets the flags before
    // showWidget, since the panel works out its rows from them when it is shown.
    bool midi = false, names = false, accent = false, glow = true;
};

// Wrapped as UTF-8 because juce::String expects plain ASCII from a bare char pointer.
const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

/** An inspector at its preferred size, with every callback recorded. */
class WidgetInspectorTest : public ::testing::Test
{
protected:
    WidgetInspectorTest()
    {
        inspector.onFontChanged = [this] (const juce::String& f)
        { fonts.push_back (f); };
        inspector.onGlowChanged = [this] (int mode, float amount)
        { glows.push_back ({ mode, amount }); };
        inspector.onMidiDeviceChanged = [this] (juce::String id, juce::String name)
        { devices.push_back ({ id, name }); };
        inspector.onNoteNamesChanged = [this] (int style)
        { names.push_back (style); };
        inspector.onAccentChanged = [this] (juce::String text)
        { accents.push_back (text); };
        // Counts and nothing more: the panel is not resized here, so after a change getHeight()
        // may differ from preferredHeight().
        inspector.onPreferredHeightChanged = [this]
        { ++heightChanges; };
        inspector.onClose = [this]
        { ++closes; };
        inspector.onRemove = [this]
        { ++removes; };
    }

    /** A settings editor of one group and one switch: 70 px high. */
    static std::unique_ptr<SettingsStack> smallEditor()
    {
        auto stack = std::make_unique<SettingsStack>();
        stack->addGroup ("Display");
        stack->addToggle ("Labels", true, {});
        return stack;
    }

    // May be called again in the same test to show changed widget fields; each call passes a new
    // editor. The size is set after show, because the preferred height depends on the rows and the
    // editor just shown.
    void showWidget (std::unique_ptr<juce::Component> editor = smallEditor())
    {
        inspector.show ("Chord Name", {}, std::move (editor), widget.get());
        inspector.setSize (300, inspector.preferredHeight());
    }

    // Clicks the middle of a segment: at a width of 150 the three lie at x = 25, 75 and 125.
    // Segments 0, 1 and 2 are Auto, Off and On, which the callback reports as modes -1, 0 and 1.
    void clickGlow (int segment)
    {
        auto& seg = inspector.glowModeControl;
        // At zero width the three points would all fall on x = 0 and the segments could not be
        // told apart.
        if (seg.getWidth() == 0) // the closed section has not laid the row out
            seg.setSize (150, 24);
        const juce::Point<float> p ((float) seg.getWidth() * ((float) segment + 0.5f) / 3.0f, 5.0f);
        seg.mouseUp (mouseEvent (seg, p, leftButton, p));
    }

    // The header area is in the body's coordinates, so the event goes to the body and not to the
    // inspector.
    void clickInheritHeader()
    {
        const auto p = inspector.getInheritHeaderArea().getCentre().toFloat();
        inspector.getBody().mouseUp (mouseEvent (inspector.getBody(), p, leftButton, p));
    }

    // Declared in the order of dependence. Members are destroyed in reverse, so the inspector goes
    // first, then the widget, its hub and last the ports.
    FakeMidiPorts ports;
    WidgetMidiHub hub { ports };
    std::unique_ptr<OptionsWidget> widget = std::make_unique<OptionsWidget> (hub);
    WidgetInspector inspector { ports };

    std::vector<juce::String> fonts;
    std::vector<std::pair<int, float>> glows;
    std::vector<std::pair<juce::String, juce::String>> devices;
    std::vector<int> names;
    std::vector<juce::String> accents;
    int heightChanges = 0, closes = 0, removes = 0;
};
} // namespace

// With nothing overridden the section stays closed, and its summary names each option the widget
// uses.
TEST_F (WidgetInspectorTest, AWidgetFollowingEverythingStartsClosed)
{
    showWidget();
    EXPECT_TRUE (inspector.isVisible());
    EXPECT_FALSE (inspector.isInheritExpanded());
    EXPECT_EQ (inspector.getInheritSummary(), "Font" + dot + "Glow -- following app settings");
    // 190 is the fixed part: 62 above the scrolling body, 104 for the footer and 24 of space
    // inside the body. The editor adds 70 and the closed section 46, which gives 306.
    EXPECT_EQ (inspector.preferredHeight(), 190 + 70 + 46);
    EXPECT_EQ (inspector.titleLabel.getText(), "Chord Name");
    EXPECT_EQ (inspector.saveButton.getButtonText(), "Save as default for new chord name widgets");
    EXPECT_FALSE (inspector.fontBox.isVisible()) << "the closed section shows no rows";
    EXPECT_TRUE (fonts.empty() && glows.empty() && heightChanges == 0) << "show calls no callback";
}

// A single override is enough to open the section, so that the changed value is in view. The
// summary then names what is overridden and drops the options that still follow the app.
TEST_F (WidgetInspectorTest, AnOverrideOpensTheSectionByItself)
{
    widget->glowMode = 1;
    widget->glowAmount = 0.6f;
    showWidget();
    EXPECT_TRUE (inspector.isInheritExpanded());
    // Font, Glow and the amount row, which is there because glow is on.
    EXPECT_EQ (inspector.getInheritRows(), 3);
    // An open section takes 70 px plus 32 for each row: 70 + 3 * 32 = 166.
    EXPECT_EQ (inspector.preferredHeight(), 190 + 70 + 166);
    EXPECT_EQ (inspector.getInheritSummary(), "Glow -- overridden");
    EXPECT_TRUE (inspector.glowAmountSlider.isVisible());
    EXPECT_NEAR (inspector.glowAmountSlider.getValue(), 0.6, 1e-6);

    // Layout of the open section at width 300: rows of 26 px, 6 px apart, label 84 wide.
    const int top = inspector.getInheritHeaderArea().getBottom();
    EXPECT_EQ (inspector.getInheritHeaderArea(), juce::Rectangle<int> (14, 12 + 70, 272, 46));
    // The column starts at 14 + 84 = 98 and is 300 - 98 - 14 = 188 wide. Lower controls are
    // centred in their 26 px row, hence 1 px extra for a height of 24 and 3 px for a height of 20.
    EXPECT_EQ (inspector.fontBox.getBounds(), juce::Rectangle<int> (98, top, 188, 26));
    EXPECT_EQ (inspector.glowModeControl.getBounds(), juce::Rectangle<int> (98, top + 32 + 1, 188, 24));
    EXPECT_EQ (inspector.glowAmountSlider.getBounds(), juce::Rectangle<int> (98, top + 64 + 3, 188, 20));

    // Glow goes back to following the app, so the accent is the one override left and the count is
    // 1.
    widget->glowMode = -1;
    widget->accentText = "FF00FF00";
    widget->accent = true;
    showWidget();
    EXPECT_EQ (inspector.getInheritSummary(), "Accent -- overridden");
    EXPECT_EQ (inspector.getOverriddenCount(), 1);
}

// The order in the summary is fixed, whether it lists all the options in use or just the
// overridden ones.
TEST_F (WidgetInspectorTest, SummaryListsEveryUsedSettingInOrder)
{
    widget->midi = widget->names = widget->accent = true;
    showWidget();
    EXPECT_EQ (inspector.getInheritSummary(), "Font" + dot + "Glow" + dot + "MIDI" + dot + "Note names" + dot + "Accent -- following app settings");
    EXPECT_EQ (inspector.getInheritRows(), 5);

    widget->glow = false;
    widget->noteNames = 1;
    widget->deviceId = MidiTracks::kStudentTrackId;
    showWidget();
    EXPECT_EQ (inspector.getInheritSummary(), "MIDI" + dot + "Note names -- overridden");
    // Font, MIDI, Note names and Accent. Accent still has its row, though the summary leaves it
    // out because it is not overridden.
    EXPECT_EQ (inspector.getInheritRows(), 4);
    EXPECT_FALSE (inspector.glowModeControl.isVisible());
    EXPECT_EQ (inspector.namesBox.getSelectedId(), 3);
}

// The amount row exists while glow is On. The height is reported when that row comes or goes, and
// a change between Auto and Off reports none, though each click still sends its mode.
TEST_F (WidgetInspectorTest, GlowOnAndOffTogglesTheAmountRowOnly)
{
    showWidget();
    clickGlow (1); // Auto -> Off
    EXPECT_EQ (heightChanges, 0);
    ASSERT_EQ (glows.size(), 1u);
    EXPECT_EQ (glows.back().first, 0);
    EXPECT_EQ (inspector.getInheritSummary(), "Glow -- overridden") << "the summary is refreshed before the callback";

    clickGlow (2); // Off -> On
    EXPECT_EQ (heightChanges, 1);
    EXPECT_EQ (glows.back().first, 1);
    EXPECT_EQ (inspector.getInheritRows(), 3);

    clickGlow (1); // On -> Off
    EXPECT_EQ (heightChanges, 2);
    clickGlow (0); // Off -> Auto
    EXPECT_EQ (heightChanges, 2);
    EXPECT_EQ (glows.back().first, -1);
    EXPECT_EQ (glows.size(), 4u);
}

// Switching glow on sends the amount along with the mode. A slider that limited the stored value
// to 1 would thereby overwrite it without the user having touched the amount.
TEST_F (WidgetInspectorTest, ShowingAStoredAmountAboveOneSendsItBackUnchanged)
{
    for (float stored : { 1.5f, 2.0f, 0.1f, 0.6f })
    {
        SCOPED_TRACE (stored);
        glows.clear();
        widget->glowMode = 0;
        widget->glowAmount = stored;
        showWidget();
        EXPECT_NEAR (inspector.glowAmountSlider.getValue(), stored, 1e-6) << "the slider shows what is stored";
        clickGlow (2);
        ASSERT_EQ (glows.size(), 1u);
        // Compared exactly, as the value has to survive the way from float to the slider's double
        // and back.
        EXPECT_EQ (glows[0].second, stored);
    }
}

TEST_F (WidgetInspectorTest, AmountSliderSendsEveryStepWithTheSelectedMode)
{
    widget->glowMode = 1;
    showWidget();
    // Sent synchronously, so the callback has run before the next line looks at it.
    inspector.glowAmountSlider.setValue (0.4, juce::sendNotificationSync);
    ASSERT_EQ (glows.size(), 1u);
    EXPECT_EQ (glows[0].first, 1);
    EXPECT_FLOAT_EQ (glows[0].second, 0.4f);
    // With the wheel off, JUCE passes the turn on to the parent, and the panel can scroll instead
    // of the value changing.
    EXPECT_FALSE (inspector.glowAmountSlider.isScrollWheelEnabled());
}

// A stored device that is not plugged in gets an entry of its own under id 900. Choosing it must
// not overwrite the stored device.
TEST_F (WidgetInspectorTest, DisconnectedSourceIsListedAndPickingItChangesNothing)
{
    ports.inputs = FakeMidiPorts::list ({ { "Keys", "usb-1" }, { "Pads", "usb-2" } });
    widget->midi = true;
    widget->deviceId = "usb-9";
    widget->deviceName = "Old Synth";
    showWidget();

    auto& box = inspector.midiBox;
    EXPECT_EQ (box.getSelectedId(), 900);
    EXPECT_EQ (box.getText(), "Old Synth (disconnected)");
    // ComboBox stays silent when the current id is set again, so the selection is first moved away
    // without a message.
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSelectedId (900, juce::sendNotificationSync);
    EXPECT_TRUE (devices.empty()) << "picking the disconnected entry sends nothing";

    // The lesson partner's stream comes first, then the inputs.
    const int keysId = (int) MidiTracks::all().size() + 2;
    EXPECT_EQ (box.getItemText (box.indexOfItemId (keysId)), "Keys");
    box.setSelectedId (keysId, juce::sendNotificationSync);
    ASSERT_EQ (devices.size(), 1u);
    EXPECT_EQ (devices[0], std::make_pair (juce::String ("usb-1"), juce::String ("Keys")));

    // Following the app is sent as an empty identifier and an empty name.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (devices.back(), std::make_pair (juce::String(), juce::String()));
}

// The match is tried by identifier first and then by name, so a device that returns under another
// identifier is still found. Rebuilding the list sends nothing, and the stored identifier stays as
// it was.
TEST_F (WidgetInspectorTest, DeviceListIsRebuiltEachTimeItOpensAndMatchesByIdThenName)
{
    widget->midi = true;
    widget->deviceId = "usb-2";
    widget->deviceName = "Pads";
    showWidget();
    EXPECT_EQ (inspector.midiBox.getSelectedId(), 900);

    // Plugged in after the panel opened, under a new identifier but the stored name.
    ports.inputs = FakeMidiPorts::list ({ { "Keys", "usb-1" }, { "Pads", "usb-7" } });
    inspector.midiBox.onBeforePopup();
    // Pads is the second input, one id after the first at size + 2.
    const int padsId = (int) MidiTracks::all().size() + 3;
    EXPECT_EQ (inspector.midiBox.getSelectedId(), padsId);
    // One entry to follow the app, the tracks and two inputs. The count leaves no room for the
    // disconnected entry, which has gone now that the device is found.
    EXPECT_EQ (inspector.midiBox.getNumItems(), (int) MidiTracks::all().size() + 3);

    ports.inputs = FakeMidiPorts::list ({ { "Renamed", "usb-2" } });
    inspector.rebuildDeviceCombo();
    EXPECT_EQ (inspector.midiBox.getText(), "Renamed") << "the identifier wins over the name";
    EXPECT_TRUE (devices.empty());
}

// Id 1 follows the app, the built-in gradients start at 2, the user's follow at builtIns + 2, and
// 1000 stands for a custom colour.
TEST_F (WidgetInspectorTest, AccentListOffersGradientsAndCustomColour)
{
    // The user's gradients come from the look the inspector stands in.
    LookContextParent window (inspector);
    window.context.values().gradients = { { "u1", "Mine", { { 0.0f, 0xFF112233 }, { 1.0f, 0xFF445566 } } }, { "u2", "", { { 0.0f, 0xFF000000 }, { 1.0f, 0xFFFFFFFF } } } };
    widget->accent = true;
    showWidget();
    auto& box = inspector.accentBox;
    EXPECT_EQ (box.getSelectedId(), 1);
    const int builtIns = (int) GradientLibrary::builtIns().size();
    EXPECT_EQ (box.getItemText (box.indexOfItemId (builtIns + 2)), "Mine");
    // Keeping the id means that a gradient's id still gives its place in the user's list, even
    // behind one without a name.
    EXPECT_EQ (box.indexOfItemId (builtIns + 3), -1) << "a nameless gradient keeps its id but shows no entry";

    box.setSelectedId (builtIns + 2, juce::sendNotificationSync);
    ASSERT_EQ (accents.size(), 1u);
    // Each stop is written as its position with four decimals, a colon and eight hex digits of
    // ARGB; commas separate the stops.
    EXPECT_EQ (accents[0], "0.0000:FF112233,1.0000:FF445566");

    widget->accentText = accents[0];
    showWidget();
    EXPECT_EQ (box.getSelectedId(), builtIns + 2) << "a stored gradient selects its entry";

    // One colour that matches no gradient text falls back to the custom entry.
    widget->accentText = "FF123456";
    showWidget();
    EXPECT_EQ (box.getSelectedId(), 1000);
    // The local window is destroyed before the fixture's inspector, so the inspector is taken out
    // first.
    window.removeChildComponent (&inspector);
}

// Choosing the custom entry just opens the picker; the accent is sent when a colour is picked,
// with its alpha forced to FF.
TEST_F (WidgetInspectorTest, CustomColourSendsNothingUntilPickedThenEightHexDigitsOpaque)
{
    widget->accent = true;
    widget->accentText = "80123456";
    juce::Component parent;
    parent.setSize (400, 800);
    showWidget();
    parent.addAndMakeVisible (inspector);
    EXPECT_EQ (inspector.accentBox.getSelectedId(), 1000) << "a colour of no gradient shows as custom";
    // Moved away silently first, since setting 1000 again would count as no change and open
    // nothing.
    inspector.accentBox.setSelectedId (1, juce::dontSendNotification);
    inspector.accentBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_TRUE (accents.empty());

    auto* picker = inspector.getOpenColourPicker();
    ASSERT_NE (picker, nullptr);
    // The mask drops the alpha, so just the colour part of 80123456 is compared.
    EXPECT_EQ (picker->getCurrentColour().getARGB() & 0xFFFFFFu, 0x123456u) << "the picker starts at the stored colour";

    // A picker that keeps alpha stands for any source of a translucent colour.
    juce::ColourSelector withAlpha (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourspace);
    withAlpha.setCurrentColour (juce::Colour (0x40ABCDEFu), juce::dontSendNotification);
    // Called directly because a JUCE change broadcaster delivers its message later, through the
    // message loop. The colours are set without notification, so that each is sent once.
    inspector.changeListenerCallback (&withAlpha);
    picker->setCurrentColour (juce::Colour (0xFF00FF00u), juce::dontSendNotification);
    inspector.changeListenerCallback (picker);
    ASSERT_EQ (accents.size(), 2u);
    EXPECT_EQ (accents[0], "FFABCDEF");
    EXPECT_EQ (accents[1], "FF00FF00");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Dismissed modal components are cleaned up through the message loop, so it runs here while
    // the parent component still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// Each click on the header turns the section over and reports once. With the Font and Glow rows
// the open height is 190 + 70 + 70 + 64 = 394, against 306 when closed.
TEST_F (WidgetInspectorTest, OpeningAndClosingTheSectionReportsTheNewHeight)
{
    showWidget();
    clickInheritHeader();
    EXPECT_TRUE (inspector.isInheritExpanded());
    EXPECT_EQ (heightChanges, 1);
    EXPECT_EQ (inspector.preferredHeight(), 190 + 70 + 70 + 2 * 32);
    EXPECT_TRUE (inspector.fontBox.isVisible());
    clickInheritHeader();
    EXPECT_FALSE (inspector.isInheritExpanded());
    EXPECT_EQ (heightChanges, 2);
    EXPECT_FALSE (inspector.fontBox.isVisible());
}

// The panel follows its editor's height while it is shown, and reports it when the number differs
// from before.
TEST_F (WidgetInspectorTest, AGrowingEditorReportsOnlyRealHeightChanges)
{
    auto editor = std::make_unique<SettingsStack>();
    const int sw = editor->addToggle ("Trail", true, {});
    const int dep = editor->addSlider ("Length", 0, 1, 0.1, 0.5, {}, {}, {});
    editor->addToggle ("Other", true, {});
    editor->setParentRow (dep, sw);
    // Ownership moves to the inspector in the next line; the bare pointer stays usable as long as
    // the inspector keeps this editor.
    auto* stack = editor.get();
    showWidget (std::move (editor));
    EXPECT_EQ (inspector.preferredHeight(), 190 + 120 + 46);
    EXPECT_FALSE (dynamic_cast<juce::Slider*> (stack->getRows()[(size_t) dep].control)->isScrollWheelEnabled());

    // Hiding the switch takes the slider that depends on it along, so the editor falls from 120 to
    // 40 px, the height of the one row left.
    stack->setRowVisible (sw, false);
    EXPECT_EQ (heightChanges, 1);
    EXPECT_EQ (inspector.preferredHeight(), 190 + 40 + 46);
    stack->relayout();
    EXPECT_EQ (heightChanges, 1) << "an unchanged height is not reported";
}

// Id 1 is the default font and the families follow from 2, so families[1] is id 3. Choosing the
// default sends an empty string.
TEST_F (WidgetInspectorTest, FontChoiceSendsTheFamilyOrEmpty)
{
    const auto families = HarmoFonts::availableFamilies();
    // The test reads families[1], so it stops here on a machine with fewer than two.
    ASSERT_GE (families.size(), 2);
    inspector.show ("Keyboard", families[1], nullptr, widget.get());
    EXPECT_EQ (inspector.fontBox.getSelectedId(), 3);
    EXPECT_EQ (inspector.getInheritSummary(), "Font -- overridden");
    inspector.show ("Keyboard", "No Such Family 123", nullptr, widget.get());
    EXPECT_EQ (inspector.fontBox.getSelectedId(), 1) << "an uninstalled family shows the default";

    inspector.fontBox.setSelectedId (2, juce::sendNotificationSync);
    inspector.fontBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (fonts, (std::vector<juce::String> { families[0], {} }));
}

// A panel shown without a widget is not the same as one whose widget was deleted: here the font
// callback still fires. With no editor the height is 190 + 46.
TEST_F (WidgetInspectorTest, WithoutAWidgetOnlyFontAndGlowAreOffered)
{
    inspector.show ("Camera", {}, nullptr, nullptr);
    EXPECT_EQ (inspector.getInheritSummary(), "Font" + dot + "Glow -- following app settings");
    EXPECT_EQ (inspector.preferredHeight(), 190 + 46);
    inspector.fontBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (fonts.size(), 1u);
}

// clear() destroys the editor rather than hiding it. The SafePointer shows this, as JUCE sets it
// to null when its component is deleted.
TEST_F (WidgetInspectorTest, ClearDropsTheEditorAndHidesThePanel)
{
    widget->midi = widget->accent = true;
    widget->glowMode = 1;
    showWidget();
    juce::Component::SafePointer<juce::Component> editor (inspector.getSettingsEditor());
    inspector.clear();
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_FALSE (inspector.isVisible());
    EXPECT_FALSE (inspector.midiBox.isVisible());
    EXPECT_FALSE (inspector.glowAmountSlider.isVisible());
}

// Fixes the layout at a width of 300. The footer takes 104 px: the save button across 272, and
// below it two buttons of 132 with 8 px between them.
TEST_F (WidgetInspectorTest, CloseCrossAndFooterLayout)
{
    showWidget();
    const int h = inspector.getHeight();
    EXPECT_EQ (inspector.getCloseArea(), juce::Rectangle<int> (268, 15, 18, 18));
    EXPECT_EQ (inspector.saveButton.getBounds(), juce::Rectangle<int> (14, h - 104 + 13, 272, 34));
    EXPECT_EQ (inspector.duplicateButton.getBounds(), juce::Rectangle<int> (14, h - 104 + 55, 132, 34));
    EXPECT_EQ (inspector.removeButton.getBounds(), juce::Rectangle<int> (154, h - 104 + 55, 132, 34));
    EXPECT_EQ (inspector.getViewport().getBounds(), juce::Rectangle<int> (0, 62, 300, h - 62 - 104));

    // The number is the running total of closes. Right and bottom edges are exclusive: 268 + 18 =
    // 286, so x = 285 still hits the cross and 286 misses it.
    for (const auto& [p, expected] : std::vector<std::pair<juce::Point<float>, int>> { { { 270.0f, 20.0f }, 1 }, { { 285.0f, 32.0f }, 2 }, { { 286.0f, 20.0f }, 2 }, { { 100.0f, 20.0f }, 2 } })
    {
        inspector.mouseUp (mouseEvent (inspector, p, leftButton, p));
        EXPECT_EQ (closes, expected) << p.toString();
    }

    // A short panel scrolls its body, narrowing it by the scroll bar.
    inspector.setSize (300, 240);
    // At a height of 240 the viewport has 240 - 62 - 104 = 74 px for 140 px of content, so a
    // scroll bar appears and takes 8 px of the width.
    EXPECT_EQ (inspector.getBody().getWidth(), 292);
}

// The widget can be deleted while the panel still shows it. The controls stay usable, but neither
// the panel's callbacks nor those of the settings editor may run.
TEST_F (WidgetInspectorTest, AWidgetDeletedWhileShownGetsNothingSent)
{
    int editorCalls = 0;
    auto editor = std::make_unique<SettingsStack>();
    const int row = editor->addToggle ("Labels", true, [&] (bool)
                                       { ++editorCalls; });
    auto* stack = editor.get();
    widget->midi = widget->accent = true;
    showWidget (std::move (editor));

    widget.reset();
    auto& sw = *dynamic_cast<ToggleSwitch*> (stack->getRows()[(size_t) row].control);
    sw.mouseUp (mouseEvent (sw, { 5, 5 }, leftButton, { 5, 5 }));
    EXPECT_FALSE (sw.on) << "the switch itself still flips";
    // Entry 2 differs from the current choice in each box, so a live widget would have had a
    // callback for it.
    inspector.fontBox.setSelectedId (2, juce::sendNotificationSync);
    inspector.accentBox.setSelectedId (2, juce::sendNotificationSync);
    inspector.midiBox.setSelectedId (2, juce::sendNotificationSync);
    clickGlow (2);
    inspector.removeButton.triggerClick();
    // triggerClick() posts its click as a message, so without running the loop the check on
    // removes would prove nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editorCalls, 0);
    EXPECT_TRUE (fonts.empty() && accents.empty() && devices.empty() && glows.empty());
    EXPECT_EQ (removes, 0);

    // A new widget brings the callbacks back.
    widget = std::make_unique<OptionsWidget> (hub);
    showWidget();
    inspector.fontBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (fonts.size(), 1u);
}

// The search goes down through nested components. None of these were made visible, so hidden
// sliders must be covered as well.
TEST_F (WidgetInspectorTest, WheelIsTakenFromEverySliderBelowTheRoot)
{
    juce::Component root, middle;
    juce::Slider direct, nested;
    root.addChildComponent (direct);
    root.addChildComponent (middle);
    middle.addChildComponent (nested);
    WidgetInspector::disableSliderWheel (root);
    EXPECT_FALSE (direct.isScrollWheelEnabled());
    EXPECT_FALSE (nested.isScrollWheelEnabled());
}

// Runs 300 rounds of damaged field values. Whatever is stored, the panel has to settle on a valid
// choice in each control and must not write a corrected value back just by being shown.
TEST_F (WidgetInspectorTest, StoredValuesFromALayoutNeverBreakThePanel)
{
    // A layout file may carry anything in these fields: the panel shows them and sends nothing.
    TextMutator mutator ("0123456789ABCDEFabcdef:,.-track ", 0xC3A7);
    juce::Random random (0xC3A7);
    const float amounts[] = { 0.0f, 0.2f, 1.0f, 2.0f, 7.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    ports.inputs = FakeMidiPorts::list ({ { "Keys", "usb-1" } });
    widget->midi = widget->names = widget->accent = true;

    for (int round = 0; round < 300; ++round)
    {
        // The end of a juce::Range is exclusive, so this gives -5 to 5, well outside the modes -1,
        // 0 and 1.
        widget->glowMode = random.nextInt ({ -5, 6 });
        widget->glowAmount = amounts[random.nextInt (8)];
        widget->noteNames = random.nextInt ({ -4, 8 });
        widget->accentText = mutator.mutate ("0.0000:FFFF5B5B,1.0000:FFEAB308");
        widget->deviceId = mutator.mutate ("usb-1");
        widget->deviceName = mutator.mutate ("Keys");
        showWidget();

        // Five options are in use. The amount row is added when the mode control ended up on On,
        // so the count is taken from what the panel shows and not from the raw mode.
        const int expectedRows = 5 + (inspector.glowModeControl.selectedIndex == 2 ? 1 : 0);
        ASSERT_EQ (inspector.getInheritRows(), expectedRows);
        ASSERT_TRUE (inspector.getInheritSummary().endsWith ("overridden") || inspector.getInheritSummary().endsWith ("settings"));
        ASSERT_GE (inspector.glowModeControl.selectedIndex, 0);
        ASSERT_LE (inspector.glowModeControl.selectedIndex, 2);
        // ComboBox returns 0 when nothing is selected, so this demands that some entry is shown
        // for any text.
        ASSERT_GT (inspector.midiBox.getSelectedId(), 0);
        ASSERT_GT (inspector.accentBox.getSelectedId(), 0);
    }
    EXPECT_TRUE (glows.empty() && accents.empty() && devices.empty() && names.empty());
}

// The title and the row captions take the colours of the window the panel stands in, and follow
// a theme change there when the window sends its look-and-feel change.
TEST_F (WidgetInspectorTest, CaptionsTakeTheColoursOfTheirWindow)
{
    // Looks a caption up by its text among the body's children. The section was never opened here,
    // so the captions have to carry the right colour even while their rows are closed.
    const auto captionColour = [this] (const juce::String& text)
    {
        for (auto* child : inspector.getBody().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return label->findColour (juce::Label::textColourId);
        // ADD_FAILURE records the miss and goes on; a fatal assertion cannot be used in a function
        // that returns a value.
        ADD_FAILURE() << "no caption " << text;
        return juce::Colour();
    };
    const auto expectColours = [&] (const Theme& theme)
    {
        EXPECT_EQ (inspector.titleLabel.findColour (juce::Label::textColourId), juce::Colour (theme.textPrimary));
        for (const auto* text : { "Font", "Glow", "Amt", "MIDI", "Names" })
            EXPECT_EQ (captionColour (text), juce::Colour (theme.textSecondary)) << text;
    };

    LookContextParent window;
    window.context.setTheme (Theme::make (Theme::Mode::light, {}));
    window.addChildComponent (inspector);
    {
        SCOPED_TRACE ("in a light window");
        expectColours (window.context.theme());
    }
    window.context.setTheme (Theme::make (Theme::Mode::dark, {}));
    // Changing the theme does not recolour the captions by itself in this setup; they are expected
    // to update on this message.
    window.sendLookAndFeelChange();
    {
        SCOPED_TRACE ("the window turned dark");
        expectColours (window.context.theme());
    }
    window.removeChildComponent (&inspector);
}
