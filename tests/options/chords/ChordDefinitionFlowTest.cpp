#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/LookTestSupport.h"
#include "music/MusicState.h"
#include "options/OptionsPanel.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
/** Does what the main window does with the panel's chord callbacks: arms its capture while the
    panel listens and hands it the notes the music state holds, puts every list the panel sends in
    force and pushes it back, and names what is played with the list in force. */
class FakeWindow
{
public:
    explicit FakeWindow (OptionsPanel& optionsPanel)
        : panel (optionsPanel)
    {
        panel.onChordCaptureActive = [this] (bool on)
        { capturing = on; };
        panel.onChordDefinitionsChanged = [this] (const std::vector<ChordDefinition>& list)
        {
            ++sends;
            look.setChordDefinitions (list);
            panel.setChordDefinitions (look.chordDisplay().definitions ? *look.chordDisplay().definitions : std::vector<ChordDefinition> {});
        };
    }

    /** One frame with these keys held. */
    void play (const std::vector<int>& notes)
    {
        const auto state = stateFor (notes);
        if (capturing)
            panel.setChordCapture (state.notes);
    }

    juce::String nameFor (const std::vector<int>& notes) const { return stateFor (notes).chord.name(); }

    bool capturing = false;
    int sends = 0;

private:
    MusicState stateFor (const std::vector<int>& notes) const
    {
        static const std::vector<ChordDefinition> none;
        const auto& inForce = look.chordDisplay().definitions ? *look.chordDisplay().definitions : none;
        return makeMusicState (notes, notes, 0, inForce);
    }

    OptionsPanel& panel;
    LookContext look;
};

void press (juce::Button& button)
{
    ASSERT_TRUE (button.isShowing() || button.isVisible()) << button.getButtonText();
    button.triggerClick();
    runPostedMessages();
}
} // namespace

TEST (ChordDefinitionFlow, AChordPlayedLabelledAndSavedIsNamedByItsLabelFromThenOn)
{
    HarmoFonts::loadEmbeddedTypefaces();
    OptionsPanel panel;
    panel.fullSize = true;
    panel.setSize (1000, 800);
    panel.showPage (OptionsNav::chordDefinitions);
    FakeWindow window (panel);
    auto& pages = panel.chordPages();
    auto& editor = pages.definitionEditor;

    const std::vector<int> aMinorSeventh { 57, 60, 64, 67 }; // A C E G
    const auto detected = window.nameFor (aMinorSeventh);
    ASSERT_EQ (detected, "Am7");

    press (pages.addDefinitionButton);
    ASSERT_TRUE (window.capturing);
    window.play (aMinorSeventh);
    window.play ({ 50, 53 }); // a later chord is not taken
    EXPECT_EQ (panel.capturedNotes(), aMinorSeventh);

    press (pages.addLabelButton);
    EXPECT_FALSE (window.capturing) << "labelling disarms the capture";

    // The user reads it as a C chord over A: the Root panel's cell 3 semitones above the bass.
    const ZirovUzielEditor::Cell* rootC = nullptr;
    for (const auto& cell : editor.cells)
        if (cell.kind == ZirovUzielEditor::CellKind::Root && cell.index == 3)
            rootC = &cell;
    ASSERT_NE (rootC, nullptr);
    editor.mouseDown (LookTestSupport::mouseAt (editor, rootC->bounds.getCentre().toFloat()));
    const auto label = editor.yoursText();
    ASSERT_NE (label, detected);
    ASSERT_NE (label, "--");

    press (editor.saveButton);
    EXPECT_EQ (window.sends, 1);
    EXPECT_EQ (panel.definitionMode(), OptionsPanel::DefinitionMode::idle);
    ASSERT_EQ (panel.definitions().size(), 1u);

    EXPECT_EQ (window.nameFor (aMinorSeventh), label);
    EXPECT_EQ (window.nameFor ({ 45, 60, 64, 67, 69 }), label) << "any voicing of the shape over the same bass";
    EXPECT_EQ (window.nameFor ({ 60, 64, 67, 70 }), "C7") << "other shapes keep the detector's name";
}
