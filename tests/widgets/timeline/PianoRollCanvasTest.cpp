// The roll on a real canvas, attached to a keyboard: lanes on the keys, widths that follow, and
// pop-outs that detach at the next frame and re-attach when brought back.
#include "PianoRollTestSupport.h"

#include "../keyboard/KeyboardWidgetTestSupport.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "support/TestPaths.h"
#include "widgets/timeline/MusicStaffWidget.h"

#include <gtest/gtest.h>

using namespace RollTest;

// A real canvas places both widgets, and the roll is tied to the keyboard only by the uid in its
// anchor. The test first compares the two in canvas coordinates, then breaks the tie three ways:
// the keyboard popped out, the roll popped out, the keyboard removed. After each one the roll must
// fall back to its own range, 36 to 96.
TEST (PianoRollCanvas, AttachedLanesFollowTheKeyboardAndPopOutsDetachUntilBroughtBack)
{
    KeyboardRig rig;
    // Only the roll is built here, without a transport since no file plays; other types go to the
    // rig's factory. The lambda holds the rig by reference, so the rig is declared before the
    // canvas and outlives it.
    WidgetCanvas canvas ([&rig] (const juce::String& type) -> std::unique_ptr<VizWidget>
                         {
                             if (type == "pianoRoll")
                                 return std::make_unique<PianoRollWidget> (nullptr, noMidiHub());
                             return rig.factory() (type); },
                         builtInWidgetTypes());
    canvas.setSize (1200, 800);
    // The two are added with different columns and widths, 2 and 8 against 0 and 12, so the equal
    // edges expected below can only come from the attachment.
    auto* keyboard = dynamic_cast<KeyboardWidget*> (canvas.addWidget ("keyboard", 2, 5, 8, 2, {}));
    auto* roll = dynamic_cast<PianoRollWidget*> (canvas.addWidget ("pianoRoll", 0, 0, 12, 4, {}));
    ASSERT_NE (keyboard, nullptr);
    ASSERT_NE (roll, nullptr);
    keyboard->setRange (48, 84);
    // Setting the anchor is a plain field write; the layout pass that follows is what moves the
    // roll, so it has to come after.
    roll->rollAnchor = keyboard->uid;
    canvas.refreshLayout();

    // The canvas keeps the roll as wide as its keyboard, and every lane lies on its key.
    const auto keyboardArea = canvas.getLocalArea (keyboard, keyboard->getLocalBounds());
    // Both areas are converted to canvas coordinates, because local bounds of two different
    // widgets can't be compared.
    const auto rollArea = canvas.getLocalArea (roll, roll->getLocalBounds());
    EXPECT_EQ (rollArea.getX(), keyboardArea.getX());
    EXPECT_EQ (rollArea.getWidth(), keyboardArea.getWidth());
    auto f = roll->frame();
    ASSERT_EQ (f.map.keyboard, keyboard);
    EXPECT_EQ (f.low, 48);
    EXPECT_EQ (f.high, 84);
    // Both ends of the range, a black key (61) and a C inside it (72).
    for (const int note : { 48, 61, 72, 84 })
    {
        SCOPED_TRACE (note);
        const auto key = canvas.getLocalArea (keyboard, keyboard->keyRect (note));
        const auto lane = roll->keySpan (note, f.map);
        // A lane is measured from the roll's own left edge, so the roll's place on the canvas is
        // added before comparing it with the key.
        EXPECT_NEAR (lane.getStart() + (float) rollArea.getX(), key.getX(), 0.01f);
        EXPECT_NEAR (lane.getEnd() + (float) rollArea.getX(), key.getRight(), 0.01f);
    }

    roll->audioTick();
    const auto attachedPrint = roll->keyboardGeometryPrint();
    // Nonzero while attached, which gives the zero expected after a pop-out its meaning.
    EXPECT_NE (attachedPrint, 0u);

    // The casts give both entries one type, which a braced list in a range-for needs.
    for (VizWidget* popped : { (VizWidget*) keyboard, (VizWidget*) roll })
    {
        SCOPED_TRACE (popped == roll ? "roll popped out" : "keyboard popped out");
        auto* frame = canvas.frameOf (popped);
        ASSERT_NE (frame, nullptr);
        canvas.popOutFrame (frame);
        EXPECT_EQ (roll->attachedKeyboard(), nullptr);
        EXPECT_EQ (roll->frame().low, 36); // its own range at the next frame
        EXPECT_EQ (roll->keyboardGeometryPrint(), 0u);

        // The frame is asked for again instead of reusing the pointer taken before the pop-out.
        canvas.bringBackFrame (canvas.frameOf (popped));
        EXPECT_EQ (roll->attachedKeyboard(), keyboard);
        EXPECT_EQ (roll->frame().low, 48);
    }
    EXPECT_EQ (roll->rollAnchor, keyboard->uid); // the setting itself never changed

    auto* keyboardFrame = canvas.frameOf (keyboard);
    // Removal works on the selection, so the frame is selected first. The keyboard pointer is only
    // compared before this point and not used after it.
    canvas.selectFrame (keyboardFrame, {});
    canvas.removeSelected();
    EXPECT_EQ (roll->attachedKeyboard(), nullptr);
    EXPECT_EQ (roll->frame().high, 96);
}

// For a person: a keyboard, a falling roll attached to it and a staff while a file plays, on a
// real canvas, written to test-output/widgets/timeline-playing-<theme>.png.
TEST (PianoRollCanvas, ScreenshotOfAKeyboardAFallingRollAndAStaffWhileAFilePlays)
{
    HarmoFonts::loadEmbeddedTypefaces();
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        // Both rigs are declared before the canvas, because its widgets point into them and must
        // be destroyed first. They are new for each theme, so playback starts over and no key
        // stays down.
        PlayerRig file;
        KeyboardRig rig;
        WidgetCanvas canvas ([&] (const juce::String& type) -> std::unique_ptr<VizWidget>
                             {
                                 if (type == "pianoRoll")
                                     return std::make_unique<PianoRollWidget> (&file.player.transport(), noMidiHub());
                                 if (type == "musicStaff")
                                     return std::make_unique<MusicStaffWidget> (noMidiHub());
                                 return rig.factory() (type); },
                             builtInWidgetTypes());
        LookContext look; // as the window hands its own to the canvas
        look.setTheme (Theme::make (mode, AccentPaint {}));
        canvas.setLookContext (look);
        canvas.gutter = 8;
        canvas.setSize (1200, 640);
        // The three fill a grid of 12 by 8: the staff takes 3.5 columns and the others 8.5, and
        // the roll's 5.5 rows end where the keyboard's 2.5 begin.
        auto* staff = dynamic_cast<MusicStaffWidget*> (canvas.addWidget ("musicStaff", 0, 0, 3.5f, 8, {}));
        auto* keyboard = dynamic_cast<KeyboardWidget*> (canvas.addWidget ("keyboard", 3.5f, 5.5f, 8.5f, 2.5f, {}));
        auto* roll = dynamic_cast<PianoRollWidget*> (canvas.addWidget ("pianoRoll", 3.5f, 0, 8.5f, 5.5f, {}));
        ASSERT_TRUE (staff != nullptr && keyboard != nullptr && roll != nullptr);
        keyboard->setRange (48, 84);
        roll->rollAnchor = keyboard->uid;
        roll->setMode (PianoRollWidget::Mode::falling);
        roll->rollColor = 0;
        roll->clockSeconds = []
        { return 10.0; }; // the picture at the published position, however long the paint takes
        canvas.refreshLayout();

        file.player.transport().start();
        file.runUntil (1.3);
        std::vector<int> sounding;
        // What the player sounds at 1.3 s is pressed on the keys and handed to the staff, so all
        // three widgets show the same moment.
        for (int note = 0; note < MidiFilePlayer::kNotes; ++note)
            if (file.player.isSounding (0, note))
            {
                sounding.push_back (note);
                rig.keys.noteOn (1, note, 0.9f);
            }
        ASSERT_FALSE (sounding.empty());
        const auto state = makeMusicState (sounding, sounding, 0, {});
        staff->setMusicState (state);
        keyboard->setMusicState (state);
        keyboard->audioTick();

        std::vector<Emitted> bars;
        roll->collectFalling (into (bars), roll->frame());
        EXPECT_GT (bars.size(), 4u);

        // The theme's background goes down first, so it shows wherever the snapshot is
        // transparent. The inner block ends the Graphics before the image is encoded.
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (look.theme().bgBase));
            g.drawImageAt (canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f), 0, 0);
        }
        const auto folder = TestPaths::buildFolder().getChildFile ("test-output/widgets");
        ASSERT_TRUE (folder.createDirectory());
        const auto out = folder.getChildFile (juce::String ("timeline-playing-") + (mode == Theme::Mode::dark ? "dark" : "light") + ".png");
        // A FileOutputStream appends to an existing file, so an older picture has to go first.
        out.deleteFile();
        juce::FileOutputStream stream (out);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
        rig.keys.allNotesOff (1);
    }
}
