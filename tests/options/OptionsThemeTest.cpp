/*
 * Paints whole options panels off screen and reads single pixels and label colours back, to check
 * that a panel takes its colours from the LookContext it was given. Two panels alive at once hold
 * a dark and a light context, so a theme shared between them would show. The contexts are declared
 * before the panels and outlive them.
 */
#include "options/OptionsPanel.h"
#include "support/FieldFace.h"

#include <gtest/gtest.h>

namespace
{
juce::Colour pixel (OptionsPanel& panel, juce::Point<int> at)
{
    // Scale 1 keeps image pixels equal to panel coordinates.
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f).getPixelAt (at.x, at.y);
}
} // namespace

TEST (OptionsTheme, TwoPanelsInOneProcessEachPaintAndColourInTheirOwnWindowsTheme)
{
    LookContext dark, light;
    dark.setTheme (Theme::make (Theme::Mode::dark, {}));
    light.setTheme (Theme::make (Theme::Mode::light, {}));
    // Were the two themes equal here, the checks below would pass for a panel painted in the wrong
    // one.
    ASSERT_NE (dark.theme().bgDeepest, light.theme().bgDeepest);

    OptionsPanel darkPanel, lightPanel;
    darkPanel.setLookContext (dark);
    lightPanel.setLookContext (light);
    for (auto* p : { &darkPanel, &lightPanel })
    {
        p->fullSize = true;
        p->setSize (900, 600);
        p->showPage (OptionsNav::interface);
        p->applyThemeColours();
    }

    const juce::Point<int> inNav { 4, 300 }, inContent { 208 + 10, 300 };
    EXPECT_EQ (pixel (darkPanel, inNav), juce::Colour (dark.theme().bgDeepest));
    EXPECT_EQ (pixel (lightPanel, inNav), juce::Colour (light.theme().bgDeepest));
    EXPECT_EQ (pixel (darkPanel, inContent), juce::Colour (dark.theme().appWindow));
    EXPECT_EQ (pixel (lightPanel, inContent), juce::Colour (light.theme().appWindow));

    const auto labelColour = [] (OptionsPanel& p)
    { return p.controls().modeLabel.findColour (juce::Label::textColourId); };
    EXPECT_EQ (labelColour (darkPanel), juce::Colour (dark.theme().textSecondary));
    EXPECT_EQ (labelColour (lightPanel), juce::Colour (light.theme().textSecondary));

    // A theme change reaches the panel as a look-and-feel change: its labels follow.
    dark.setTheme (Theme::make (Theme::Mode::light, {}));
    darkPanel.sendLookAndFeelChange();
    // The light context serves as the expected value because the dark one now carries a theme made
    // the same way.
    EXPECT_EQ (labelColour (darkPanel), juce::Colour (light.theme().textSecondary));
    EXPECT_EQ (pixel (darkPanel, inNav), juce::Colour (light.theme().bgDeepest));
}

// The search box sits on the look's field colour, as every other text field does, not on the
// faceplate (pure black in the dark theme, pure white in the light one).
TEST (OptionsTheme, TheSearchBoxTakesTheLooksFieldColourInBothThemes)
{
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        SCOPED_TRACE (mode == Theme::Mode::dark ? "dark" : "light");
        LookContext look;
        look.setTheme (Theme::make (mode, {}));
        OptionsPanel panel;
        panel.setLookContext (look);
        panel.fullSize = true;
        panel.setSize (900, 600);
        panel.applyThemeColours();
        // Tells the two candidates apart: with equal colours the check could not show which one
        // the box uses.
        ASSERT_NE (look.theme().bgElevated, look.theme().faceplate);
        EXPECT_EQ (fieldFace (panel, panel.search()), juce::Colour (look.theme().bgElevated));
    }
}
