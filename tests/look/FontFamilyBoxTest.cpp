#include "look/FontFamilyBox.h"

#include "FontFixtures.h"
#include "look/HarmoFonts.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
/** The box's items as "id:text" in order. */
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
    return items;
}

/** The families' items as a box with or without the no-family item lists them. */
juce::StringArray expectedItems (const juce::String& noFamilyText)
{
    juce::StringArray items;
    if (noFamilyText.isNotEmpty())
        items.add ("1:" + noFamilyText);
    const int first = noFamilyText.isEmpty() ? 1 : 2;
    const auto families = HarmoFonts::availableFamilies();
    for (int i = 0; i < families.size(); ++i)
        items.add (juce::String (first + i) + ":" + families[i]);
    return items;
}
} // namespace

TEST (FontFamilyBox, FollowsTheInstalledFontsAsTheyArriveAndShowsTheFamilyItWasGiven)
{
    // The installed fonts arrive after the first frame: a family stored before then, and one the
    // user picked, show once the list holds them, and the items follow the list.
    HarmoFonts::loadEmbeddedTypefaces();
    ASSERT_FALSE (HarmoFonts::availableFamilies().contains ("Late Family"));

    juce::Component window; // on the desktop, as the options and the inspector are
    window.setBounds (100, 100, 400, 200);
    FontFamilyBox stored ("Default (widget font)"), picked;
    int notices = 0;
    stored.onChange = picked.onChange = [&notices]
    { ++notices; };
    for (auto* box : { &stored, &picked })
    {
        window.addAndMakeVisible (box);
        box->setBounds (0, 0, 300, 26);
    }
    window.addToDesktop (0);

    stored.showFamily ("Late Family");
    EXPECT_EQ (stored.getText(), "Default (widget font)") << "not installed yet: the first item";
    EXPECT_EQ (stored.selectedFamily(), "");
    picked.setSelectedId (picked.getItemId (picked.getNumItems() - 1), juce::sendNotificationSync); // the user's pick
    const auto pick = picked.selectedFamily();
    ASSERT_EQ (pick, HarmoFonts::availableFamilies()[HarmoFonts::availableFamilies().size() - 1]);
    ASSERT_GT (pick.compare ("Late Family"), 0) << "the new family comes before it";
    EXPECT_EQ (itemsOf (stored), expectedItems ("Default (widget font)"));
    EXPECT_EQ (itemsOf (picked), expectedItems ({}));

    const auto folder = TestPaths::freshFolder ("fonts");
    FontFixtures::copyRenamed (FontFixtures::dejaVuSans(), "DejaVu Sans", "Late Family", folder.getChildFile ("LateFamily.ttf"));
    HarmoFonts::addFontFolder (folder); // the fonts arrive: every window on the desktop hears of it
    ASSERT_TRUE (HarmoFonts::availableFamilies().contains ("Late Family"));

    EXPECT_EQ (stored.getText(), "Late Family");
    EXPECT_EQ (stored.selectedFamily(), "Late Family");
    EXPECT_EQ (itemsOf (stored), expectedItems ("Default (widget font)"));
    EXPECT_EQ (picked.selectedFamily(), pick) << "the user's pick stays where the list moved it";
    EXPECT_EQ (picked.getText(), pick);
    EXPECT_EQ (itemsOf (picked), expectedItems ({}));
    EXPECT_EQ (notices, 1) << "only the user's pick notifies";

    stored.showFamily ({});
    EXPECT_EQ (stored.getSelectedId(), 1);
    stored.showFamily ("Late Family");
    EXPECT_EQ (stored.getText(), "Late Family");
    window.removeFromDesktop();
}
