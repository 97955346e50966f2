/*
 * Checks the controller that ties the top bar's source, plugin mode, volume and instrument
 * controls to the play service and the preferences. A choice goes in through the controller, which
 * updates its modes, the stored sound source and the selectors, and reports through hooks that the
 * tests count. The counts separate a user's edit of the layout from a mode that was merely loaded
 * or restored. The last tests cover where a captured chord is sent and the clearing of latched
 * notes.
 */
#include "window/play/PlayController.h"
#include "../EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "look/IconTextButton.h"
#include "look/LookContext.h"
#include "look/SegmentedControl.h"
#include "options/OptionsPanel.h"
#include "widgets/harmony/ZirovUzielDialog.h"

#include <memory>

namespace
{
/** A controller on a processor of its own, driving stand-alone top-bar controls, with its hooks
    counted. The controller is made by each test, after it has set the stored sound source. */
class PlayControllerTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        parent.setBounds (0, 0, 800, 600);
        // Added hidden, so the dialog counts as closed until a test or a captured chord shows it.
        parent.addChildComponent (dialog);
    }

    void TearDown() override
    {
        // The controller refers to the processor's services and preferences, so it has to go
        // first.
        play.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    PlayController& make()
    {
        // Each call replaces the controller, so a reference from an earlier call is no longer
        // valid. The processor, its preferences and the hook counters carry over, which lets a
        // test change a stored value and then make a controller that starts from it.
        PlayController::Hooks hooks;
        hooks.layoutChanged = [this]
        { ++layoutChanges; };
        hooks.layoutSaveDue = [this]
        { ++saveRequests; };
        hooks.modesApplied = [this]
        { ++modesApplied; };
        // The hooks are moved in last. The controls and chord targets are members of the fixture
        // and stay alive until after TearDown has destroyed the controller.
        play = std::make_unique<PlayController> (processor->play(), processor->midiFile(), processor->prefs(), nullptr, look, PlayController::Controls { sourceSelector, pluginModeSelector, volume, instrumentButton }, PlayController::ChordTargets { panel, [this] (const std::vector<int>& notes)
                                                                                                                                                                                                                                                        { panel.setChordCapture (notes); },
                                                                                                                                                                                                                                                        dialog },
                                                 std::move (hooks));
        return *play;
    }

    SoundSource soundSource() const { return processor->prefs().values().play.soundSource.load(); }

    LookContext look;
    SegmentedControl sourceSelector, pluginModeSelector;
    juce::Slider volume;
    IconTextButton instrumentButton;
    OptionsPanel panel;
    juce::Component parent;
    ZirovUzielDialog dialog;
    int layoutChanges = 0, saveRequests = 0, modesApplied = 0;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<PlayController> play;
};

using Source = PlayController::SourceMode;
using Plugin = PlayController::PluginMode;
} // namespace

TEST_F (PlayControllerTest, ThePluginModeStartsFromTheStoredSoundSource)
{
    struct Case
    {
        SoundSource stored;
        Plugin expected;
    };
    // Only a stored plugin source starts in hosted mode. MIDI out has no segment of its own and
    // shows as built-in.
    const Case cases[] { { SoundSource::plugin, Plugin::hosted }, { SoundSource::sampled, Plugin::builtIn }, { SoundSource::midiOut, Plugin::builtIn } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.stored);
        // Set before make(), since the plugin mode is read from the preferences when the
        // controller is built.
        processor->prefs().edit().play.soundSource = c.stored;
        auto& controller = make();
        EXPECT_EQ (controller.pluginMode(), c.expected);
        EXPECT_EQ (controller.sourceMode(), Source::instrument);
        EXPECT_EQ (controller.liveSourceMode(), Source::instrument);
    }
}

TEST_F (PlayControllerTest, FileThenTheSameLiveSegmentLeavesTheLayoutUnchanged)
{
    struct Case
    {
        std::vector<int> choices;
        int layoutChanges;
        Source live;
    };
    // The segments are 0 MIDI inputs, 1 audio output, 2 instrument and 3 file. The layout changes
    // only when the live mode does: 3 then 2 starts and ends on instrument and counts 0, while 3
    // then 0 moves the live mode once. In 0 then 0 only the first choice counts.
    const Case cases[] {
        { { 3 }, 0, Source::instrument },
        { { 3, 2 }, 0, Source::instrument },
        { { 3, 0 }, 1, Source::midiInputs },
        { { 1 }, 1, Source::audioOutput },
        { { 2 }, 0, Source::instrument },
        { { 0, 0 }, 1, Source::midiInputs },
    };
    for (const auto& c : cases)
    {
        // A new controller starts on the instrument again, so no case inherits the modes of the
        // one before. The counter belongs to the fixture and is set back by hand.
        auto& controller = make();
        layoutChanges = 0;
        for (auto mode : c.choices)
            controller.chooseSourceMode (mode);
        SCOPED_TRACE (c.choices.back());
        EXPECT_EQ (layoutChanges, c.layoutChanges);
        EXPECT_EQ (controller.liveSourceMode(), c.live);
        EXPECT_EQ ((int) controller.sourceMode(), c.choices.back());
        EXPECT_EQ (sourceSelector.selectedIndex, c.choices.back());
    }
}

TEST_F (PlayControllerTest, ModesOutOfRangeClamp)
{
    auto& controller = make();
    // 9 clamps to 3, the file, and -4 below clamps to 0, the MIDI inputs.
    controller.chooseSourceMode (9);
    EXPECT_EQ (controller.sourceMode(), Source::midiFile);
    // The clamped choice follows the same rule as a direct one: choosing the file leaves the last
    // live mode in place.
    EXPECT_EQ (controller.liveSourceMode(), Source::instrument) << "the file is never the live mode";
    controller.chooseSourceMode (-4);
    EXPECT_EQ (controller.sourceMode(), Source::midiInputs);
    controller.choosePluginMode (7);
    EXPECT_EQ (controller.pluginMode(), Plugin::hosted);
    controller.choosePluginMode (-1);
    EXPECT_EQ (controller.pluginMode(), Plugin::builtIn);
    EXPECT_EQ (pluginModeSelector.selectedIndex, 0);
}

TEST_F (PlayControllerTest, AHardwareMidiOutputKeepsTheMidiOutSource)
{
    struct Case
    {
        const char* outputId;
        int pluginMode;
        SoundSource expected;
    };
    // A chosen hardware output decides the sound source whatever the plugin mode is. The mode
    // picks between sampled and plugin only while the id is empty.
    const Case cases[] {
        { "", 0, SoundSource::sampled },
        { "", 1, SoundSource::plugin },
        { "port-1", 0, SoundSource::midiOut },
        { "port-1", 1, SoundSource::midiOut },
    };
    auto& controller = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.outputId) + " " + juce::String (c.pluginMode));
        processor->prefs().edit().midi.hardwareMidiOutId = c.outputId;
        const auto applied = modesApplied;
        controller.choosePluginMode (c.pluginMode);
        EXPECT_EQ (soundSource(), c.expected);
        // The selector still shows the chosen mode even where the hardware output overrides it.
        EXPECT_EQ (pluginModeSelector.selectedIndex, c.pluginMode);
        EXPECT_EQ (modesApplied, applied + 1) << "the rest of the window follows every change";
    }
}

TEST_F (PlayControllerTest, ApplyingTheModesMarksTheSettingsForSavingOnlyWhenTheSourceChanged)
{
    auto& controller = make();
    // Brings the stored source in line with the mode first, so the revision read next is not moved
    // by a leftover difference.
    controller.choosePluginMode (0);

    // The revision grows with each edit of the preferences, so an equal number means that nothing
    // was marked for saving.
    const auto before = processor->prefs().revision();
    controller.applySourceMode();
    controller.applySourceMode();
    EXPECT_EQ (processor->prefs().revision(), before) << "the same sound source again is no edit";

    controller.choosePluginMode (1);
    EXPECT_EQ (soundSource(), SoundSource::plugin);
    EXPECT_GT (processor->prefs().revision(), before) << "a new sound source is saved";
}

TEST_F (PlayControllerTest, AFileLoadedOrALayoutReadChangesTheModesWithoutMarkingTheLayout)
{
    auto& controller = make();
    // Moves the live mode off its starting value, so the check after the file is shown proves that
    // it was kept and not reset.
    controller.chooseSourceMode (1);
    layoutChanges = 0;

    controller.showFileAsSource();
    EXPECT_EQ (controller.sourceMode(), Source::midiFile);
    EXPECT_EQ (controller.liveSourceMode(), Source::audioOutput);
    EXPECT_EQ (sourceSelector.selectedIndex, 3);

    // Restoring only stores the modes, in the order source, live source, plugin mode. The
    // selectors and the sound source follow when applySourceMode runs, so a caller needs both
    // steps.
    controller.restoreModes (Source::midiInputs, Source::midiInputs, Plugin::builtIn);
    EXPECT_EQ (sourceSelector.selectedIndex, 3) << "a restored mode shows once it is applied";
    controller.applySourceMode();
    EXPECT_EQ (sourceSelector.selectedIndex, 0);
    EXPECT_EQ (pluginModeSelector.selectedIndex, 0);
    EXPECT_EQ (soundSource(), SoundSource::sampled);
    // Neither path is a choice by the user, so the layout is not reported as changed.
    EXPECT_EQ (layoutChanges, 0);
}

TEST_F (PlayControllerTest, MenuChoicesOfTheInstrumentAreCarriedOutAndOthersAreNot)
{
    auto& controller = make();
    const auto instruments = processor->play().availableInstruments();
    ASSERT_FALSE (instruments.empty());
    const auto last = instruments.size() - 1;
    // Differs from the id expected below, so the check cannot pass merely because that instrument
    // was already stored.
    processor->prefs().edit().play.internalInstrument = "none-chosen";

    EXPECT_TRUE (controller.runMenuChoice ({ TopBarMenus::Action::chooseInstrument, (int) last }, instruments));
    EXPECT_EQ (processor->prefs().values().play.internalInstrument, instruments[last].id);
    EXPECT_EQ (layoutChanges, 1);
    // The result tells whether the action is one the controller handles, not whether anything
    // changed. With n instruments the valid indexes are 0 to n - 1, so n is accepted as handled
    // but alters neither the preference nor the layout count.
    EXPECT_TRUE (controller.runMenuChoice ({ TopBarMenus::Action::chooseInstrument, (int) instruments.size() }, instruments)) << "an index past the list is ignored";
    EXPECT_EQ (processor->prefs().values().play.internalInstrument, instruments[last].id);
    EXPECT_EQ (layoutChanges, 1);

    // Goes through the menu's own resolver, so the id is turned into an action before the
    // controller sees it. The choice ends in built-in mode and counts as one more layout change.
    EXPECT_TRUE (controller.runMenuChoice (TopBarMenus::resolveInstrumentMenu (10, (int) instruments.size()), instruments));
    EXPECT_EQ (controller.pluginMode(), Plugin::builtIn);
    EXPECT_EQ (layoutChanges, 2);

    // False hands the choice back, so the caller has to carry out these actions itself.
    for (auto action : { TopBarMenus::Action::loadPlugin, TopBarMenus::Action::resetStuckNotes, TopBarMenus::Action::ejectFile, TopBarMenus::Action::none })
        EXPECT_FALSE (controller.runMenuChoice ({ action, 0 }, instruments)) << (int) action;
    EXPECT_EQ (layoutChanges, 2);
}

TEST_F (PlayControllerTest, TheVolumeSliderSetsTheSynthVolumeAndIsSavedUnmarked)
{
    auto& controller = make();
    // Set before the controls are configured, so the slider has to take its value from the play
    // service and not the other way round.
    processor->play().setSynthVolume (0.6f);
    controller.configureInstrumentControls();
    EXPECT_FLOAT_EQ ((float) volume.getValue(), 0.6f);
    EXPECT_EQ (saveRequests, 0) << "showing the stored volume saves nothing";

    // A synchronous notification runs the slider's callback before setValue returns, so the result
    // can be checked on the next line.
    volume.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->play().synthVolume(), 0.25f);
    EXPECT_EQ (saveRequests, 1);
    // A volume move asks for a save through its own hook and does not report the layout as
    // changed.
    EXPECT_EQ (layoutChanges, 0);
    EXPECT_NE (instrumentButton.onClick, nullptr);
}

TEST_F (PlayControllerTest, ACapturedChordGoesToTheDialogWhenItIsOpenOrAsked)
{
    struct Case
    {
        bool dialogOpen;
        MusicFeed::CaptureTarget target;
        bool toDialog;
    };
    // An open dialog takes the chord even when the panel asked for it. A closed one takes it only
    // when it is the target, and is then opened.
    const Case cases[] {
        { false, MusicFeed::CaptureTarget::panel, false },
        { false, MusicFeed::CaptureTarget::dialog, true },
        { true, MusicFeed::CaptureTarget::panel, true },
    };
    auto& controller = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.target);
        dialog.setVisible (c.dialogOpen);
        // Starts at 10 by 10 so that the later check on the full size shows the controller resized
        // it.
        dialog.setBounds (0, 0, 10, 10);
        panel.startChordCapture(); // listening: a chord sent to the panel is kept

        // Calls the callback the controller has set on its feed, so the routing is tested without
        // playing and latching a chord.
        controller.feed().onChordCaptured ({ 60, 64, 67 }, c.target);
        EXPECT_EQ (dialog.isVisible(), c.toDialog);
        // The chord goes to one place only: whenever the dialog takes it, the panel must stay
        // empty.
        EXPECT_EQ (panel.capturedNotes().empty(), c.toDialog);
        if (c.toDialog)
            EXPECT_EQ (dialog.getBounds(), parent.getLocalBounds()) << "the dialog covers the window";
    }
}

TEST_F (PlayControllerTest, ClearingHeldMusicForgetsTheLatches)
{
    auto& controller = make();
    auto& feed = controller.feed();
    // Set directly in place of playing notes. The capture and the chord hold have separate
    // latches, so a pending flag is raised in each and both have to be cleared.
    feed.captureWasLatched = true;
    feed.captureLatch.resetPending = true;
    feed.holdAndKeep.latch.resetPending = true;

    controller.clearHeldMusic();
    EXPECT_FALSE (feed.captureWasLatched);
    EXPECT_FALSE (feed.captureLatch.resetPending);
    EXPECT_FALSE (feed.holdAndKeep.latch.resetPending);
}
