#include "window/options/OptionsWindow.h"

namespace
{
constexpr int kSmallDisplayHeight = 528;    // below it the window keeps its smallest height
constexpr int kSmallestMinimumHeight = 480; // fits a display of that size under its bars
constexpr int kDisplayMargin = 48;          // room for the desktop's bars and the title
constexpr int kTallestDisplayCounted = 748; // taller displays ask no more than 700
constexpr int kUnknownDisplayMinimum = 700;
} // namespace

OptionsWindow::OptionsWindow (juce::Component& panel, juce::Colour background, std::optional<int> primaryUserAreaHeight, bool alwaysOnTop)
    : juce::DocumentWindow ("Options", background, juce::DocumentWindow::closeButton, false)
{
    // Built off the desktop and put on it last, at its place: on the desktop, a change of title
    // bar, of resizing or of staying on top makes the native window anew and shows it at once,
    // small and in the screen's corner, before its owner shows it.
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (alwaysOnTop);
    // The window hands the keyboard to its panel's first control (the search field) whenever it
    // gets it, so Tab has somewhere to start: from the window itself it would go nowhere.
    setWantsKeyboardFocus (false);
    setContentNonOwned (&panel, false);
    setResizable (true, false);
    setResizeLimits (kMinWidth, minimumHeight (primaryUserAreaHeight), kMaxWidth, kMaxHeight);
    centreWithSize (kWidth, kHeight);
    addToDesktop();
}

OptionsWindow::~OptionsWindow()
{
    // The look-and-feel outlives the window, but the window must stop using it before it goes;
    // the panel stays alive for the next opening.
    setLookAndFeel (nullptr);
    onClose = nullptr;
    clearContentComponent();
}

void OptionsWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

bool OptionsWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return juce::DocumentWindow::keyPressed (key);
    closeButtonPressed();
    return true;
}

int OptionsWindow::minimumHeight (std::optional<int> primaryUserAreaHeight)
{
    if (! primaryUserAreaHeight.has_value())
        return kUnknownDisplayMinimum;
    const int h = *primaryUserAreaHeight;
    if (h < kSmallDisplayHeight)
        return kSmallestMinimumHeight;
    return juce::jmin (h, kTallestDisplayCounted) - kDisplayMargin;
}
