#pragma once

#include "look/IconTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The strip of edit-mode controls across the top of the canvas: align and distribute tools,
    TIDY UP, SNAP, the grid pitch, the window's aspect-ratio lock and size, and ADD WIDGET.

    The bar changes nothing itself: every control reports through a callback the owner assigns,
    and the owner pushes the window size, its limits, the ratio and the layout flags back in.
    [[ message_thread ]]
*/
class EditBar : public juce::Component
{
public:
    /** A size field: digits only; Up/Down (with Shift, by 10) ask for a nudge. */
    class NumberField : public juce::TextEditor
    {
    public:
        std::function<void (int)> onNudge; // the signed step an arrow key asked for

        bool keyPressed (const juce::KeyPress& key) override;
    };

    /** One of the five align/distribute tools, drawn as a small vector icon. */
    class ToolButton : public juce::Button
    {
    public:
        ToolButton()
            : juce::Button (juce::String())
        {
        }

        int kind = 0; // 0 align left, 1 centres, 2 right, 3 distribute horizontally, 4 vertically

        void paintButton (juce::Graphics& g, bool over, bool down) override;
    };

    struct AspectOption
    {
        const char* label;
        double ratio; // width / height; 0 = free
    };

    /** The ratio menu's entries; entry i has item id i + 1. */
    static constexpr std::array<AspectOption, 6> kAspectOptions { {
        { "Free", 0.0 },
        { "16:9", 16.0 / 9.0 },
        { "9:16", 0.5625 },
        { "1:1", 1.0 },
        { "4:5", 0.8 },
        { "4:3", 4.0 / 3.0 },
    } };

    EditBar();
    ~EditBar() override;

    std::function<void (int)> onAlign;      // 0 left, 1 centres, 2 right
    std::function<void (int)> onDistribute; // 0 horizontally, 1 vertically
    std::function<void()> onTidyUp;
    std::function<void (bool)> onSnapChanged;
    std::function<void (int)> onGridChanged; // pitch in pixels
    std::function<void()> onAddWidget;
    std::function<void (double)> onRatioChanged;          // width / height; 0 = free
    std::function<void (int, int)> onResolutionCommitted; // width, height in pixels

    juce::Label arrangeCaption;
    juce::Rectangle<int> toolGroupBounds;
    std::vector<std::unique_ptr<ToolButton>> toolButtons;
    IconTextButton tidyButton;
    IconTextButton snapButton;
    juce::Label gridCaption;
    juce::Slider gridSlider;
    juce::Label gridValueLabel;
    IconTextButton addButton;
    juce::Label ratioCaption;
    IconTextButton ratioButton;
    double ratio = 0.0;
    juce::Label sizeCaption;
    NumberField widthField;
    NumberField heightField;
    juce::Label timesLabel;
    juce::int32 resolutionW = 0, resolutionH = 0;
    juce::int32 minResolutionW = 200, minResolutionH = 200;
    juce::int32 maxResolutionW = 4096, maxResolutionH = 4096;
    bool snapOn = true;
    bool showArrangeCaption = true;
    bool roomyButtons = true;
    bool showGridControls = true;
    bool showWindowControls = true;

    /** Validates both fields, applies the ratio lock and the limits, shows the result and calls
        onResolutionCommitted (also when nothing changed). */
    void commitResolution (bool widthEdited);
    /** Shows the committed size; without `force` a focused field keeps what is being typed. */
    void refreshResolutionText (bool force);
    void refreshRatioText();
    /** Opens the ratio menu on the ratio button; its result arrives later. */
    void showRatioMenu();
    /** The ratio menu as it would open now: the current ratio ticked. */
    juce::PopupMenu buildRatioMenu() const;
    /** What a ratio-menu result does: 0 or out of range is ignored, the current ratio changes
        nothing. */
    void ratioMenuResult (int result);

    /** Equal within a relative double epsilon (absolute for values near zero); equal infinities. */
    static bool ratiosMatch (double a, double b);

    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // the captions take the colours and fonts of their new surroundings
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyLook(); // colours and fonts of the look the bar stands in
    void setUpField (NumberField& field, bool isWidth);
    void toggleSnap();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditBar)
};
