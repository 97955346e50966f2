// JUCE's stock controls as the look-and-feel draws them: buttons and switches in each state,
// combo box, text editor, slider, label, tabs, scroll bar, menu items and a window title bar.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"

namespace
{
// Shows stock JUCE controls in two ways. Those whose state can simply be set are real child
// components, filled in the constructor and placed in resized. States that need a mouse, an open
// menu or a window are drawn in paint by calling the look-and-feel's drawing methods directly,
// with the state passed as flags. Both ways share fixed page coordinates, so the captions,
// children and drawn samples must be moved together.
class StockControls final : public juce::Component
{
public:
    StockControls()
    {
        for (auto* b : { &button, &disabledButton })
            addAndMakeVisible (b);
        disabledButton.setEnabled (false);

        for (auto* t : { &toggleOn, &toggleOff, &toggleDisabled })
            addAndMakeVisible (t);
        toggleOn.setToggleState (true, juce::dontSendNotification);
        toggleDisabled.setEnabled (false);

        // Item ids count up from 1, because 0 means no selection in a combo box; id 2 below is
        // therefore Magma.
        combo.addItemList ({ "Accent", "Magma", "Viridis" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        addAndMakeVisible (combo);

        editor.setText ("Cmaj7/E");
        addAndMakeVisible (editor);

        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.35, juce::dontSendNotification);
        addAndMakeVisible (slider);

        label.setFont (juce::Font (15.0f));
        addAndMakeVisible (label);

        // An index of -1 appends, so the tabs keep this order and index 1 below selects Audio.
        for (const auto* name : { "General", "Audio", "Widgets" })
            tabs.addTab (name, juce::Colours::transparentBlack, -1);
        tabs.setCurrentTabIndex (1);
        addAndMakeVisible (tabs);

        scrollBar.setRangeLimits (0.0, 100.0);
        // The second number is a size, not an end: the thumb covers 20 to 60. The limits must be
        // set first, since the current range is held within them.
        scrollBar.setCurrentRange (20.0, 40.0);
        addAndMakeVisible (scrollBar);
    }

    void resized() override
    {
        button.setBounds (20, 56, 120, 28);
        disabledButton.setBounds (20, 94, 120, 28);
        toggleOn.setBounds (20, 190, 170, 26);
        toggleOff.setBounds (20, 220, 170, 26);
        toggleDisabled.setBounds (20, 250, 170, 26);
        combo.setBounds (300, 56, 180, 28);
        editor.setBounds (300, 94, 180, 28);
        slider.setBounds (300, 132, 180, 24);
        label.setBounds (300, 166, 180, 24);
        tabs.setBounds (300, 200, 300, 34);
        scrollBar.setBounds (620, 56, 10, 220);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        auto& lf = HarmoLookAndFeel::instance();
        g.fillAll (juce::Colour (theme.bgBase));

        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.drawText ("Buttons: normal, disabled, hover, pressed", 20, 30, 260, 20, juce::Justification::centredLeft);
        g.drawText ("Switches: on, off, disabled", 20, 168, 260, 20, juce::Justification::centredLeft);
        g.drawText ("Menu: item, highlighted, ticked, inactive, separator", 20, 290, 360, 20, juce::Justification::centredLeft);
        g.drawText ("Window title bar, buttons hovered", 300, 290, 300, 20, juce::Justification::centredLeft);

        drawStateButtons (g, lf);
        // The height allows 24 for each of the five menu rows; a new entry in drawMenu needs
        // another 24 here.
        drawMenu (g, lf, { 20, 314, 240, 24 * 5 });
        drawTitleBar (g, lf, { 300, 314, 330, 34 });
    }

private:
    // Draws the hover and pressed looks beside the real buttons. Each sample is a temporary button
    // that is never added to the page; it supplies text, size and colours while the flags say
    // which state to draw.
    static void drawStateButtons (juce::Graphics& g, HarmoLookAndFeel& lf)
    {
        const char* labels[] { "Hover", "Pressed" };
        for (int i = 0; i < 2; ++i)
        {
            juce::TextButton sample (labels[i]);
            sample.setLookAndFeel (&lf);
            sample.setBounds (0, 0, 120, 28);
            juce::Graphics::ScopedSaveState state (g);
            // The rows at 56 and 94 line up with the two real buttons that resized puts at the
            // left.
            g.setOrigin (150, 56 + 38 * i);
            lf.drawButtonBackground (g, sample, juce::Colours::transparentBlack, i == 0, i == 1);
            lf.drawButtonText (g, sample, i == 0, i == 1);
            sample.setLookAndFeel (nullptr);
        }
    }

    // Draws an open menu without opening one: first the background, then one row for each table
    // entry, from the top down.
    static void drawMenu (juce::Graphics& g, HarmoLookAndFeel& lf, juce::Rectangle<int> area)
    {
        {
            juce::Graphics::ScopedSaveState state (g); // the menu background fills all it may
            g.reduceClipRegion (area);
            lf.drawPopupMenuBackgroundWithOptions (g, area.getWidth(), area.getHeight(), juce::PopupMenu::Options());
        }
        const struct
        {
            const char* text;
            bool separator, active, highlighted, ticked;
        } items[] {
            { "Add widget", false, true, false, false },
            { "Snap to grid", false, true, true, false },
            { "Show guides", false, true, false, true },
            { "Paste", false, false, false, false },
            { "", true, true, false, false },
        };

        // area is a copy, and each removeFromTop cuts the next 24 pixels off it. The true after
        // ticked asks for the submenu arrow, so every row gets that flag and the same shortcut
        // text; the two nulls mean no icon and no text colour of its own.
        for (const auto& item : items)
            lf.drawPopupMenuItem (g, area.removeFromTop (24), item.separator, item.active, item.highlighted, item.ticked, true, item.text, "Ctrl+K", nullptr, nullptr);
    }

    // Draws the title bar first and the three window buttons over it, since the look-and-feel
    // makes the buttons as separate components.
    static void drawTitleBar (juce::Graphics& g, HarmoLookAndFeel& lf, juce::Rectangle<int> area)
    {
        // The last argument keeps the window off the desktop; it exists just to be handed to the
        // title bar drawing.
        juce::DocumentWindow window ("Tonarium", juce::Colours::black, juce::DocumentWindow::allButtons, false);
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (area.getPosition());
            // The clip is taken after the origin has moved, so it needs the area's size at 0, 0
            // rather than its place on the page.
            g.reduceClipRegion (area.withZeroOrigin());
            lf.drawDocumentWindowTitleBar (window, g, area.getWidth(), area.getHeight(), 0, area.getWidth(), nullptr, true);
        }

        int x = area.getRight();
        // JUCE's numbers for close, maximise and minimise, placed from the right edge inwards.
        // With the edge at 630 and square buttons of 34, they start at 596, 562 and 528.
        for (const int type : { 4, 2, 1 })
        {
            // The look-and-feel hands over a new button that the caller must delete, hence the
            // unique_ptr.
            std::unique_ptr<juce::Button> button (lf.createDocumentWindowButton (type));
            button->setBounds (0, 0, area.getHeight(), area.getHeight());
            x -= area.getHeight();
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ x, area.getY() });
            // Close and minimise appear hovered, while maximise stays normal, so both looks can be
            // compared in one bar.
            button->setState (type != 2 ? juce::Button::buttonOver : juce::Button::buttonNormal);
            // The button is not a child of the page, so it is painted by hand at the origin set
            // above; the saved state puts the origin back before the next one.
            button->paintEntireComponent (g, false);
        }
    }

    juce::TextButton button { "Apply" }, disabledButton { "Disabled" };
    juce::ToggleButton toggleOn { "Glow" }, toggleOff { "Particles" }, toggleDisabled { "Camera" };
    juce::ComboBox combo;
    juce::TextEditor editor;
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label label { "label", "Label text" };
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::ScrollBar scrollBar { true };
};
} // namespace

GalleryPage stockControlsPage()
{
    return { "stock-controls", 660, 460, []
             { return std::make_unique<StockControls>(); } };
}
