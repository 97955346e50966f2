// The roll on a real canvas, attached to a keyboard: lanes on the keys, widths that follow, and
// pop-outs that detach at the next frame and re-attach when brought back.
#include "PianoRollTestSupport.h"

#include "../keyboard/KeyboardWidgetTestSupport.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"

#include <gtest/gtest.h>

TEST (PianoRollCanvas, AttachedLanesFollowTheKeyboardAndPopOutsDetachUntilBroughtBack)
{
    KeyboardRig rig;
    WidgetCanvas canvas ([&rig] (const juce::String& type) -> std::unique_ptr<VizWidget>
                         {
                             if (type == "pianoRoll")
                                 return std::make_unique<PianoRollWidget> (nullptr, noMidiHub());
                             return rig.factory() (type); },
                         builtInWidgetTypes());
    canvas.setSize (1200, 800);
    auto* keyboard = dynamic_cast<KeyboardWidget*> (canvas.addWidget ("keyboard", 2, 5, 8, 2, {}));
    auto* roll = dynamic_cast<PianoRollWidget*> (canvas.addWidget ("pianoRoll", 0, 0, 12, 4, {}));
    ASSERT_NE (keyboard, nullptr);
    ASSERT_NE (roll, nullptr);
    keyboard->setRange (48, 84);
    roll->rollAnchor = keyboard->uid;
    canvas.refreshLayout();

    // The canvas keeps the roll as wide as its keyboard, and every lane lies on its key.
    const auto keyboardArea = canvas.getLocalArea (keyboard, keyboard->getLocalBounds());
    const auto rollArea = canvas.getLocalArea (roll, roll->getLocalBounds());
    EXPECT_EQ (rollArea.getX(), keyboardArea.getX());
    EXPECT_EQ (rollArea.getWidth(), keyboardArea.getWidth());
    auto f = roll->frame();
    ASSERT_EQ (f.map.keyboard, keyboard);
    EXPECT_EQ (f.low, 48);
    EXPECT_EQ (f.high, 84);
    for (const int note : { 48, 61, 72, 84 })
    {
        SCOPED_TRACE (note);
        const auto key = canvas.getLocalArea (keyboard, keyboard->keyRect (note));
        const auto lane = roll->keySpan (note, f.map);
        EXPECT_NEAR (lane.getStart() + (float) rollArea.getX(), key.getX(), 0.01f);
        EXPECT_NEAR (lane.getEnd() + (float) rollArea.getX(), key.getRight(), 0.01f);
    }

    roll->audioTick();
    const auto attachedPrint = roll->keyboardGeometryPrint();
    EXPECT_NE (attachedPrint, 0u);

    for (VizWidget* popped : { (VizWidget*) keyboard, (VizWidget*) roll })
    {
        SCOPED_TRACE (popped == roll ? "roll popped out" : "keyboard popped out");
        auto* frame = canvas.frameOf (popped);
        ASSERT_NE (frame, nullptr);
        canvas.popOutFrame (frame);
        EXPECT_EQ (roll->attachedKeyboard(), nullptr);
        EXPECT_EQ (roll->frame().low, 36); // its own range at the next frame
        EXPECT_EQ (roll->keyboardGeometryPrint(), 0u);

        canvas.bringBackFrame (canvas.frameOf (popped));
        EXPECT_EQ (roll->attachedKeyboard(), keyboard);
        EXPECT_EQ (roll->frame().low, 48);
    }
    EXPECT_EQ (roll->rollAnchor, keyboard->uid); // the setting itself never changed

    auto* keyboardFrame = canvas.frameOf (keyboard);
    canvas.selectFrame (keyboardFrame, {});
    canvas.removeSelected();
    EXPECT_EQ (roll->attachedKeyboard(), nullptr);
    EXPECT_EQ (roll->frame().high, 96);
}
