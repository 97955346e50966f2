/*
 * Drives ChordDisplayController from both sides: through its own methods, and through the
 * callbacks that a canvas and a label dialog fire. After each action the tests read back the
 * stored preferences, the chord list held by the look, the widgets on the canvas and the calls
 * counted by the hooks. make() has to come before a dialog or canvas callback is fired, because
 * the controller is what answers it. Preferences are checked both in memory and through the file,
 * which the fixture keeps in a folder wiped around each test.
 */
#include "window/layout/ChordDisplayController.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "look/LookContext.h"
#include "music/ChordDictionary.h"
#include "support/FakeMidiPorts.h"
#include "uisettings/UiSettings.h"
#include "widgets/harmony/ZirovUzielDialog.h"

namespace
{
/** A widget that offers a global key of its own, as a key badge does. */
class KeyedWidget final : public VizWidget
{
public:
    // An offeredKey of -1 stands for a widget without a key.
    KeyedWidget (WidgetMidiHub& hub, int offeredKey)
        : VizWidget (hub)
        , key (offeredKey)
    {
    }
    int getGlobalKey() const override { return key; }

private:
    int key;
};

// The mask comes from notes 60, 64 and 67 and not from the name, so any two of these labels
// compete for the same chord and differ only in id and on. That also lets a test look the chord up
// with a throwaway name.
ChordDefinition cMajorLabel (const juce::String& name, bool on = true)
{
    ChordDefinition d;
    d.mask = ChordDictionary::maskFor (std::vector<int> { 60, 64, 67 });
    d.id = name;
    d.on = on;
    return d;
}

/** A controller over a canvas of widgets offering the keys in their type names ("key4"; "plain"
    offers none), a label dialog inside a stand-in window and a processor's preferences, in a
    fresh application folder; it counts what it asks of the window. */
class ChordDisplayControllerTest : public WindowTest
{
protected:
    ChordDisplayControllerTest()
    {
        // Members are built before this body runs, so the wipe also removes files their
        // constructors may have left there.
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
        window.setSize (800, 600);
        // addChildComponent leaves the dialog hidden, so a visible dialog later means that the
        // controller opened it.
        window.addChildComponent (dialog);
    }

    ~ChordDisplayControllerTest() override
    {
        // The counters and vectors declared after the controller are destroyed before it, so it is
        // reset here while its hooks still have valid targets. The folder goes afterwards, along
        // with anything written up to that point.
        controller.reset();
        AppPaths::appDataFolder().deleteRecursively();
    }

    ChordDisplayController& make()
    {
        ChordDisplayController::Hooks hooks;
        hooks.disarmCapture = [this]
        { ++disarms; };
        hooks.recapture = [this]
        { ++recaptures; };
        hooks.showKey = [this] (int key)
        { shownKeys.push_back (key); };
        hooks.openOptions = [this] (int page)
        { pages.push_back (page); };
        // The new controller is complete before the assignment destroys the old one. A test that
        // builds several resets the pointer first, so that two are not attached to the same canvas
        // and dialog at once.
        controller = std::make_unique<ChordDisplayController> (processor.prefs(), look, canvas, dialog, std::move (hooks));
        return *controller;
    }

    // Place and size are the same for each widget; only the type matters, as the canvas's factory
    // reads the key from it.
    void addWidget (const juce::String& type) { canvas.addWidget (type, 0.0f, 0.0f, 2.0f, 1.0f, {}); }

    FakeMidiPorts ports;
    // Declaration order matters from here on: the hub uses the ports, the canvas's factory uses
    // the hub, and the controller refers to the processor, look, canvas and dialog, so each is
    // declared after what it needs.
    WidgetMidiHub hub { ports };
    AudioPluginAudioProcessor processor;
    LookContext look;
    // The trailing digits become the key: "key4" gives 4, and a type that does not start with
    // "key" gives -1.
    WidgetCanvas canvas { [this] (const juce::String& type) -> std::unique_ptr<VizWidget>
                          { return std::make_unique<KeyedWidget> (hub, type.startsWith ("key") ? type.getTrailingIntValue() : -1); } };
    juce::Component window;
    ZirovUzielDialog dialog;
    std::unique_ptr<ChordDisplayController> controller;
    int disarms = 0, recaptures = 0;
    std::vector<int> shownKeys, pages;
};
} // namespace

TEST_F (ChordDisplayControllerTest, LabelRequestsOpenTheDialogOrChangeTheStoredList)
{
    using Action = VizWidget::ZirovUzielRequest::Action;
    auto& chords = make();

    struct Case
    {
        const char* what;
        std::vector<ChordDefinition> stored;
        VizWidget::ZirovUzielRequest request;
        bool dialogOpens;
        // Receives the list in the preferences and the list the look draws from separately, as a
        // request has to reach both. An empty function skips these checks.
        std::function<void (const std::vector<ChordDefinition>& stored, const std::vector<ChordDefinition>& inForce)> expect;
    };

    // Notes 60 and 72 are both C, so two keys still count as one note and open nothing, while 60,
    // 64 and 67 make a chord. For editing, a stored label counts only if it is on.
    const Case cases[] {
        { "a new label for one note opens nothing", {}, { Action::newLabel, { 60 }, {} }, false, {} },
        { "nor for one note in two octaves", {}, { Action::newLabel, { 60, 72 }, {} }, false, {} },
        { "a new label for a chord opens the dialog", {}, { Action::newLabel, { 60, 64, 67 }, {} }, true, {} },
        { "editing a chord whose only label is off opens nothing", { cMajorLabel ("Home", false) }, { Action::editLabel, { 60, 64, 67 }, {} }, false, {} },
        { "editing a chord with a label on opens it", { cMajorLabel ("Home") }, { Action::editLabel, { 60, 64, 67 }, {} }, true, {} },
        { "switching off keeps every entry of the mask, off",
          { cMajorLabel ("A"), cMajorLabel ("B", false) },
          { Action::switchOff, {}, cMajorLabel ("x") },
          false,
          [] (const std::vector<ChordDefinition>& list, const std::vector<ChordDefinition>&)
          {
              ASSERT_EQ (list.size(), 2u);
              EXPECT_FALSE (list[0].on);
              EXPECT_FALSE (list[1].on);
          } },
        { "adopting a reading keeps one label per mask in force",
          { cMajorLabel ("Old") },
          { Action::adoptReading, {}, []
            {
                auto reading = cMajorLabel ("New");
                reading.slash = false;
                return reading;
            }() },
          false,
          [] (const std::vector<ChordDefinition>& list, const std::vector<ChordDefinition>& inForceList)
          {
              // The adopted reading goes ahead of the old label: entry 1 must be off, while the
              // lookup by mask finds "New".
              ASSERT_EQ (list.size(), 2u);
              EXPECT_FALSE (list[1].on) << "the old label stays, off";
              const auto* inForce = ChordDictionary::definitionFor (inForceList, cMajorLabel ("").mask);
              ASSERT_NE (inForce, nullptr);
              EXPECT_EQ (inForce->id, "New");
          } },
        { "an unknown action does nothing", {}, { (Action) 9, { 60, 64, 67 }, {} }, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialog.setVisible (false);
        chords.applyDefinitions (c.stored);
        // Taken after the stored list is applied, so the later comparison shows only what the
        // request changed.
        const auto before = look.chordDisplay().definitions;
        // With the file gone, finding "ChordDefinitions" in it afterwards proves that the request
        // itself wrote the preferences.
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();

        chords.handleRequest (c.request);

        EXPECT_EQ (dialog.isVisible(), c.dialogOpens);
        if (c.dialogOpens)
            EXPECT_EQ (dialog.getBounds(), window.getLocalBounds()) << "the dialog covers the window";
        if (c.expect)
        {
            c.expect (UiSettings::of (processor.prefs().values()).chords.chordDefinitions, *look.chordDisplay().definitions);
            EXPECT_NE (look.chordDisplay().definitions, before) << "a new list: the next frame shows it";
            EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString().contains ("ChordDefinitions"));
        }
    }
    // The hook's list is not cleared between cases, so this covers the whole table.
    EXPECT_TRUE (pages.empty());

    chords.handleRequest ({ Action::openDefinitions, {}, {} });
    EXPECT_EQ (pages, std::vector<int> { ChordDisplayController::kChordDefinitionsPage });
}

TEST_F (ChordDisplayControllerTest, TheDialogStopsTheCaptureAndASessionOnlyLabelIsOffOnceThePreferencesAreReadAgain)
{
    make();

    // The second argument makes the label session-only: it is stored with its session flag set and
    // is in force at once.
    dialog.onSave (cMajorLabel ("Today"), true);
    EXPECT_EQ (disarms, 1);
    ASSERT_EQ (UiSettings::of (processor.prefs().values()).chords.chordDefinitions.size(), 1u);
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).chords.chordDefinitions[0].session);
    ASSERT_NE (ChordDictionary::definitionFor (*look.chordDisplay().definitions, cMajorLabel ("").mask), nullptr) << "in force now";

    // A second processor reads the same preferences file, as a restart would. The session label is
    // still listed but comes back off.
    AudioPluginAudioProcessor later;
    later.prefs().load();
    ASSERT_EQ (UiSettings::of (later.prefs().values()).chords.chordDefinitions.size(), 1u);
    EXPECT_FALSE (UiSettings::of (later.prefs().values()).chords.chordDefinitions[0].on);

    // Cancel and "play it again" both hide the dialog; only the second waits for a chord.
    dialog.setVisible (true);
    dialog.onCancel();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (disarms, 2);
    dialog.setVisible (true);
    dialog.onRecapture();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (recaptures, 1);
    // Still 2, one for the save and one for the cancel: playing the chord again must leave the
    // capture running.
    EXPECT_EQ (disarms, 2);
}

TEST_F (ChordDisplayControllerTest, TheGlobalKeyIsClampedStoredAndShownEverywhere)
{
    addWidget ("plain");
    auto& chords = make();

    struct Case
    {
        int asked, shown;
    };
    // Valid keys run from 0 to 23, so -4 becomes 0 and 30 becomes 23, while 23 itself passes
    // unchanged.
    for (const auto c : { Case { 7, 7 }, Case { -4, 0 }, Case { 30, 23 }, Case { 23, 23 } })
    {
        SCOPED_TRACE (c.asked);
        // Cleared for each case, so the comparison below also proves that the key is shown exactly
        // once per change.
        shownKeys.clear();
        canvas.onGlobalKeyChanged (c.asked);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, c.shown);
        EXPECT_EQ (shownKeys, std::vector<int> { c.shown });
        EXPECT_EQ (canvas.frames[0]->widget->keyIndex, c.shown);
    }
    // Setting the key directly stores it just as the canvas's callback does.
    chords.setGlobalKey (3);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, 3);
}

TEST_F (ChordDisplayControllerTest, WithoutAStoredKeyTheFirstWidgetOfferingOneDecides)
{
    struct Case
    {
        const char* what;
        // -1 means that no key has been stored yet.
        int stored;
        std::vector<juce::String> widgets;
        int expected;
    };
    // In the second case "plain" offers -1 and is passed over, "key4" decides, and "key9" no
    // longer counts.
    const Case cases[] {
        { "a stored key wins", 7, { "key4" }, 7 },
        { "the first widget that offers one", -1, { "plain", "key4", "key9" }, 4 },
        { "no widget offering one: C major", -1, { "plain" }, 0 },
        { "an empty canvas: C major", -1, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old controller goes before the frames it works on are cleared and before make()
        // builds the next.
        controller.reset();
        canvas.frames.clear();
        for (const auto& type : c.widgets)
            addWidget (type);
        // Written straight into the preferences, bypassing the controller, so that
        // applyStoredKey() is the first to act on it.
        UiSettings::of (processor.prefs().edit()).chords.globalKeyIndex = c.stored;
        shownKeys.clear();

        make().applyStoredKey();

        EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, c.expected) << "the key found is stored";
        EXPECT_EQ (shownKeys, std::vector<int> { c.expected });
        for (const auto* frame : canvas.frames)
            EXPECT_EQ (frame->widget->keyIndex, c.expected);
    }
}
