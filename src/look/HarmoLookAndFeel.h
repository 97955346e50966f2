#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LookContext;

/** Draws every stock JUCE control in the theme's colours and the embedded fonts.

    A control inside a look context provider (the window, a canvas, a pop-out) is drawn in that
    context's theme and interface scale. What sits outside every provider (a desktop window's title
    bar, a dialog, a menu shown without a target) is drawn in the context this look-and-feel was
    last given. Constructing it loads the embedded typefaces (once per process) and applies a
    context. The colour ids it sets are copies: call `applyTheme` again after the context's theme
    or interface font family changes, then send a look-and-feel change through the component
    trees. JUCE 7 on Linux cannot find in-memory faces by name, so this look-and-feel resolves
    fonts that name an embedded family (or the default sans-serif face) to the embedded typefaces;
    `instance` makes the process-wide object JUCE's default, so that every font resolves that way.
    [[ message_thread ]] everything here.
*/
class HarmoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Applies the defaults (see LookContext::defaults). */
    HarmoLookAndFeel();
    /** Applies the given context; it need not outlive this object. */
    explicit HarmoLookAndFeel (const LookContext& context);
    ~HarmoLookAndFeel() override;

    /** The process-wide look-and-feel, made on first use and installed as JUCE's default; it
        lives until JUCE shuts down. */
    static HarmoLookAndFeel& instance();

    /** Keeps a copy of the context's theme and interface scale for what is drawn outside every
        provider, copies the theme's colours onto JUCE's colour ids and sets the default
        sans-serif face. */
    void applyTheme (const LookContext& context);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    /** Draws the item in the theme of the menu's target component, if it has one. */
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted, const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    /** A tip in the theme last applied, rounded (see drawTip). */
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** A tooltip of this size: the theme's accent as its fill, its text in a colour that keeps
        kLargeTextContrast there (dark on a white accent). Rounded, its corners are left clear for
        what lies behind a see-through window; square, the fill reaches every pixel, for a window
        whose clear pixels would show black. */
    static void drawTip (juce::Graphics& g, const juce::String& text, int width, int height, const Theme& theme, bool rounded);
    /** The fill and the text colour of a tip in the theme. */
    static juce::Colour tipFill (const Theme& theme);
    static juce::Colour tipText (const Theme& theme);

    /** Gives a text field this look's field colours in the theme: what every editor takes by
        default, for a field that must follow a context other than the one last applied. Typed
        text already in the field is recoloured too. */
    static void applyFieldColours (juce::TextEditor& field, const Theme& theme);

    /** C with its alpha multiplied by f (rounded, at most 255). */
    static juce::Colour times (juce::Colour c, float f);

    /** The theme and interface scale of the component's nearest provider, else the ones last
        applied (also for a null component). */
    const Theme& themeFor (const juce::Component*) const;
    float scaleFor (const juce::Component*) const;
    /** Interface text for the component, in its look's interface family. */
    juce::Font uiFontFor (const juce::Component*, float size, int weight) const;

private:
    void drawMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, const Theme&, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, const juce::String& text, const juce::Colour* textColour);

    Theme applied;
    float appliedScale = 1.0f;
    juce::String appliedFamily; // the interface family; empty: the embedded faces

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoLookAndFeel)
};
