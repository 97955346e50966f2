#include "widgets/timeline/MusicStaffWidget.h"

#include "../keyboard/KeyboardWidgetTestSupport.h"
#include "look/HarmoFonts.h"
#include "look/LookTestSupport.h"
#include "support/Mutator.h"
#include "support/PendingWidget.h"

#include <gtest/gtest.h>

namespace
{
class MusicStaffTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HarmoFonts::loadEmbeddedTypefaces();
        staff->setBounds (0, 0, 480, 320);
        staff->setVisible (true);
    }

    // Held by pointer so that a test can destroy the widget midway and then run a callback it
    // handed out earlier.
    std::unique_ptr<MusicStaffWidget> staff = std::make_unique<MusicStaffWidget> (noMidiHub());
};

/** Both switches (music font family names). */
const char* const kFonts[] { "Bravura", "Petaluma" };
} // namespace

TEST_F (MusicStaffTest, AWholeNoteheadIsAboutOneStaffSpaceHighInBothFonts)
{
    for (const char* family : kFonts)
        for (const float s : { 4.0f, 8.0f, 13.0f })
        {
            SCOPED_TRACE (juce::String (family) + " " + juce::String (s));
            staff->staffFont = family;
            // The paint's own font and measure: SMuFL's em is four spaces, a space two steps.
            const auto box = MusicStaffWidget::glyphBox (staff->musicFont (8.0f * s), 0xE0A2);
            // With s = 4 the font is 32 px high and a space is 8 px, so Bravura's head should be
            // about 8 px high and Petaluma's about 11.3 px. Dividing by the space lets one
            // tolerance serve all three sizes.
            const float space = 2.0f * s;
            // Bravura's head is one space; Petaluma's hand-drawn one is drawn larger, 1.41.
            EXPECT_NEAR (box.getHeight() / space, juce::String (family) == "Bravura" ? 1.0f : 1.41f, 0.05f);
            EXPECT_GT (box.getWidth(), box.getHeight()); // a whole note lies on its side
        }
}

TEST_F (MusicStaffTest, ReadsAndWritesItsSettings)
{
    struct Case
    {
        std::vector<std::pair<const char*, juce::String>> attributes;
        int layoutKey;
        StaffLayout::Clef clef;
        juce::String font;
    };
    // The key is kept as read, so 30 stays 30, while the clef is clamped: 9 becomes alto and -4
    // becomes grand. Text that is no number reads as 0, and an absent key gives -1, which differs
    // from a stored key of 0.
    const Case cases[] {
        { { { "keyIndex", "30" }, { "staffClef", "9" } }, 30, StaffLayout::Clef::alto, "" },
        { { { "staffClef", "-4" }, { "staffFont", "Petaluma" } }, -1, StaffLayout::Clef::grand, "Petaluma" },
        { { { "staffClef", "2" }, { "keyIndex", "x" } }, 0, StaffLayout::Clef::bass, "" },
        { {}, -1, StaffLayout::Clef::grand, "" },
    };
    for (const auto& c : cases)
    {
        // No case expects treble or Bravura, so a reader that left an absent attribute's old value
        // in place would fail here.
        staff->staffClef = StaffLayout::Clef::treble;
        staff->staffFont = "Bravura";
        juce::XmlElement element ("Widget");
        for (const auto& [name, value] : c.attributes)
            element.setAttribute (name, value);
        staff->readSettings (element);
        EXPECT_EQ (staff->layoutKey, c.layoutKey);
        EXPECT_EQ (staff->getGlobalKey(), c.layoutKey);
        EXPECT_EQ (staff->staffClef, c.clef);
        EXPECT_EQ (staff->staffFont, c.font);
    }

    // The last case left the grand clef, an empty font and a layoutKey of -1. The output therefore
    // shows that the key comes from keyIndex, that grand is stored as 0 and that an empty font
    // writes no attribute.
    staff->keyIndex = 14;
    staff->staffShowKey = false;
    juce::XmlElement written ("Widget");
    staff->writeSettings (written);
    EXPECT_EQ (written.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Widget keyIndex=\"14\" staffClef=\"0\" staffShowKey=\"0\" staffAccentNotes=\"0\"/>");
}

TEST_F (MusicStaffTest, AMenuAnswerSetsTheKeyThenTellsTheWindowThenSaves)
{
    juce::StringArray calls;
    // Records the argument and the field together: "key 21 with 21" can only appear if keyIndex
    // was already set when the callback ran.
    staff->onGlobalKeyChanged = [&] (int k)
    { calls.add ("key " + juce::String (k) + " with " + juce::String (staff->keyIndex)); };
    staff->onSettingsChanged = [&]
    { calls.add ("saved"); };

    // JUCE reports a dismissed menu as 0, so item IDs are the key plus one and an answer of 22
    // means key 21.
    staff->keyMenuAnswer() (0); // dismissed
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (staff->keyIndex, 0);

    staff->keyMenuAnswer() (22); // Bbm
    EXPECT_EQ (staff->keyIndex, 21);
    EXPECT_EQ (calls, juce::StringArray ({ "key 21 with 21", "saved" }));

    const auto menu = staff->keyMenu();
    // The second argument makes the iterator enter submenus as well. Entries with ID 0 cannot be
    // chosen and are left out of the count.
    juce::PopupMenu::MenuItemIterator items (menu, true);
    juce::StringArray texts;
    while (items.next())
        if (items.getItem().itemID > 0)
            texts.add (items.getItem().text + (items.getItem().isTicked ? "*" : ""));
    // Twelve major keys come first, then twelve minor ones, so 21 is 12 + 9, A minor. The star
    // marks the ticked item, which has to match the key chosen above.
    ASSERT_EQ (texts.size(), 24);
    EXPECT_EQ (texts[0], "C");
    EXPECT_EQ (texts[21], "Am*");

    // The answer is fetched while the widget lives and called after it is gone, as happens when a
    // widget is removed under an open menu. It must then touch neither the widget nor the
    // callbacks, so the list keeps its two entries.
    const auto late = staff->keyMenuAnswer();
    staff.reset();
    late (5); // the widget went before the answer came
    EXPECT_EQ (calls.size(), 2);
}

TEST_F (MusicStaffTest, OnlyAShownLabelOpensTheMenu)
{
    juce::Image image (juce::Image::ARGB, 480, 320, true);
    {
        juce::Graphics g (image);
        staff->paintEntireComponent (g, false);
    }
    // The label area is a result of painting, which is why the test paints after each change of
    // staffShowKey before it reads the area or clicks.
    const auto label = staff->keyLabelArea();
    ASSERT_FALSE (label.isEmpty());
    EXPECT_EQ (label.getPosition(), juce::Point<int> (8, 8));

    staff->staffShowKey = false;
    {
        juce::Graphics g (image);
        staff->paintEntireComponent (g, false);
    }
    EXPECT_TRUE (staff->keyLabelArea().isEmpty());
    // Clicks where the label used to be. dismissAllActiveMenus returns whether a menu was open, so
    // it serves as the probe here and closes the menu in the later, positive check.
    staff->mouseDown (mouseEventOn (*staff, label.getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier, label.getCentre().toFloat()));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    staff->staffShowKey = true;
    {
        juce::Graphics g (image);
        staff->paintEntireComponent (g, false);
    }
    staff->addToDesktop (0);
    staff->mouseDown (mouseEventOn (*staff, label.getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier, label.getCentre().toFloat()));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives through the message queue; without this the key would be checked
    // before the dismissal had been delivered.
    pumpMessages();
    EXPECT_EQ (staff->keyIndex, 0); // dismissed: nothing changed
}

TEST_F (MusicStaffTest, MajorToMinorInTheEditorTurnsCIntoCm)
{
    std::vector<int> chosen;
    int changes = 0;
    staff->onGlobalKeyChanged = [&] (int k)
    { chosen.push_back (k); };
    auto editor = staff->createSettingsEditor ([&]
                                               { ++changes; });
    auto& stack = dynamic_cast<SettingsStack&> (*editor);
    // Positions of the mode and key rows in the editor's stack; a row added above them shifts
    // both.
    constexpr int kMode = 2, kKey = 3;
    EXPECT_EQ (KeyboardTest::itemsOf (stack, kKey)[0], "C");

    // The key is mode * 12 + position. Minor turns 0 into 12, position 7 then gives 19, and going
    // back to major leaves 7. The key box must also be refilled with minor names while its
    // selected position stays put.
    KeyboardTest::choose (stack, kMode, 1);
    EXPECT_EQ (staff->keyIndex, 12);
    EXPECT_EQ (KeyboardTest::itemsOf (stack, kKey)[0], "Cm");
    EXPECT_EQ (KeyboardTest::boxOf (stack, kKey).getSelectedItemIndex(), 0);

    KeyboardTest::choose (stack, kKey, 7); // Gm
    EXPECT_EQ (staff->keyIndex, 19);
    KeyboardTest::choose (stack, kMode, 0); // keeps the position: G
    EXPECT_EQ (staff->keyIndex, 7);
    EXPECT_EQ (chosen, (std::vector<int> { 12, 19, 7 }));
    EXPECT_EQ (changes, 3);
}

TEST_F (MusicStaffTest, RepaintsOnlyWhenTheNotesOrRootChange)
{
    HarmonyTest::RepaintCounter repaints (*staff);
    staff->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));
    EXPECT_EQ (repaints.count(), 1);
    // An equal state delivered again must not cost a repaint, so the count stays at 1.
    staff->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (staff->shownNotes(), (std::vector<int> { 60, 64, 67 }));
}

TEST (TimelineStandIns, LayoutsSavedWhileTheStandInsStoodLoadWhole)
{
    struct Case
    {
        const char* type;
        const char* saved;
    };
    // Each layout carries something its widget may not know, such as the glow attribute or the
    // Lane child, next to non-default settings.
    const Case cases[] {
        { "musicStaff", R"(<Widget keyIndex="9" staffClef="2" staffShowKey="0" staffAccentNotes="1" staffFont="Petaluma" glow="1"/>)" },
        { "pianoRoll", R"(<Widget rollAnchor="k1" rollLow="48" rollHigh="72" rollDir="1" rollMode="1" rollFallDir="1" rollSpeed="1.5" rollFade="1" rollColor="5" rollBlackDark="0" rollBorder="0" rollCorner="0.2" showBg="0" showGuides="0" zoom="3.5"><Lane id="a"/></Widget>)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto original = juce::parseXML (c.saved);
        // What the stand-in handed back when the layout was saved.
        PendingWidget standIn (c.type, c.type);
        standIn.readSettings (*original);
        juce::XmlElement handedBack ("Widget");
        standIn.writeSettings (handedBack);

        auto real = builtInWidgetTypes().make (c.type, noWidgetContext());
        ASSERT_NE (real, nullptr);
        // Makes sure the factory now builds the real type; a placeholder would pass the round trip
        // without proving anything.
        EXPECT_EQ (dynamic_cast<PendingWidget*> (real.get()), nullptr);
        real->readSettings (handedBack);
        // The canvas hands every widget the application's key, which the staff's layout set.
        real->keyIndex = juce::jmax (0, real->getGlobalKey());
        juce::XmlElement written ("Widget");
        real->writeSettings (written);
        // Attributes and children the widget does not know come back too: nothing is lost.
        EXPECT_TRUE (written.isEquivalentTo (original.get(), true)) << written.toString().toStdString();
    }
}

TEST_F (MusicStaffTest, MutatedSettingsReadAsValidValuesAndPaint)
{
    staff->staffFont = "Petaluma";
    staff->setMusicState (HarmonyTest::state ({ 40, 61, 66, 90 }));
    juce::XmlElement seed ("Widget");
    staff->writeSettings (seed);
    const auto text = seed.toString();
    // The fixed seed makes the same mutations come up on every run, so a failing round can be
    // repeated.
    juce::Random random (107);
    juce::Image image (juce::Image::ARGB, 240, 160, true);
    for (int round = 0; round < 300; ++round)
    {
        auto parsed = juce::parseXML (mutated (text, random));
        // Many mutations break the XML itself; only those that still parse reach the widget.
        if (parsed == nullptr)
            continue;
        staff->readSettings (*parsed);
        ASSERT_TRUE ((int) staff->staffClef >= 0 && (int) staff->staffClef <= 3);
        // The layout's key may be -1 or beyond the last key, so it is clamped before it is used
        // for painting.
        staff->keyIndex = StaffNotation::clampKey (staff->getGlobalKey());
        staff->setSize (8 + round % 300, 4 + round % 200); // tiny sizes too
        juce::Graphics g (image);
        staff->paintEntireComponent (g, false);
    }
}
