// The main window's layout pass and painting: where the bars, the canvas, the panels and the
// dialogs go for the window's size and modes, and the window's own background and top bar.

#include "base/TonariumLog.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PluginsService.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/fx/SoftwareTarget.h"
#include "uisettings/UiSettings.h"
#include "window/PluginEditor.h"
#include "window/chrome/TopBarLayout.h"
#include "window/frame/WindowGeometry.h"

namespace
{
// Divides the window between the bars and the canvas, and paints the background behind them. The
// layout pass works downwards with y as the next free row and R as the height left: each bar takes
// its share, the canvas gets the rest, and panels and dialogs are placed on top. In chrome focus
// the canvas takes the whole window instead. The areas are kept in laidOut, where painting finds
// the top bar's place, so the bar is drawn where the last pass put it.
constexpr int kExitSquare = 28;
constexpr int kEditBarHeight = 44;
constexpr int kStatusBarHeight = 48;
constexpr int kEditBarWideFrom = 920;

/** The palette's height for its sections: a title row and two tiles a row. */
int paletteHeight (const WidgetPalette& palette)
{
    // Two tiles share a row, so an odd count rounds up: five entries make (5 + 1) / 2 = 3 rows,
    // and their section adds 26 + 53 * 3 = 185.
    int height = 67;
    for (const auto& section : palette.getSections())
        height += 26 + 53 * (((int) section.entries.size() + 1) / 2);
    return height;
}
} // namespace

// Also called directly when no size changed, as after a mode change, and twice in a row by
// refreshChrome, so a pass has to bear being repeated.
void AudioPluginAudioProcessorEditor::resized()
{
    ++laidOut.passes;
    const int W = getWidth(), H = getHeight();

    if (chromeController.chromeFocus())
    {
        // The emptied top bar area is also what makes paint stop before drawing the bar.
        laidOut.topBar = laidOut.editBar = laidOut.statusBar = {};
        chromeController.statusBar().setVisible (false);
        if (canvas != nullptr)
            canvas->setBounds (0, 0, W, H);

        // One way out stays: in the window, or floating above it where the window is the shell's.
        auto& exit = topBar().fullScreenButton().isVisible() ? topBar().fullScreenButton() : topBar().focusButton();
        if (auto* floating = chromeController.floatingControls())
        {
            // Hiding the button affects the next pass: once fullScreenButton is hidden, the choice
            // above falls to focusButton, which is then hidden as well.
            exit.setVisible (false);
            floating->setAnchor (this, { 0, 0, W, H });
            floating->wake();
        }
        else
        {
            exit.setBounds (W - 40, 8, kExitSquare, kExitSquare);
            exit.toFront (false);
        }
        recordOverlay.setAnchor (this, { 0, 0, W, H }, 36);
        return;
    }

    if (auto* floating = chromeController.floatingControls())
    {
        // Hiding the controls alone would leave their timer running.
        floating->stopTimer();
        floating->setVisible (false);
    }

    TopBarLayout::State state;
    state.width = W;
    state.height = H;
    state.standalone = standalone;
    state.sourceMode = (int) play.sourceMode();
    state.pluginMode = (int) play.pluginMode();
    // A pass can run while there is no layoutController yet; the layout then counts as unchanged.
    state.layoutDirty = layoutController != nullptr && layoutController->isDirty();
    state.fileLoaded = audioProcessor.midiFile().published().loaded.load (std::memory_order_relaxed);
    state.pluginLoaded = audioProcessor.plugins().isLoaded();
    state.updateAvailable = updateAvailable;
    state.logoWidth = TopBarLayout::logoWidth (lookController.context(), W);
    auto controls = topBar().controls();
    const auto bar = TopBarLayout::layOut (controls, state);
    laidOut.topBar = bar.area;
    // showOverflowMenu reads this later, so its menu matches the bar as last laid out.
    laidOut.sourceMenuInOverflow = bar.sourceMenuInOverflow;

    int y = laidOut.topBar.getHeight();
    int R = H - y;
    const bool narrow = W < TopBarLayout::kNarrowBelow;

    if (canvas != nullptr && canvas->editMode)
    {
        const int wide = W >= kEditBarWideFrom ? 1 : 0, notNarrow = narrow ? 0 : 1;
        // The applied values are remembered, so the edit bar is rearranged only when the width
        // crosses a threshold and not on every step of a drag. At W = 920 wide is 1, at 919 it is
        // 0.
        if (wide != editBarWideApplied || notNarrow != editBarNotNarrowApplied)
        {
            editBarWideApplied = wide;
            editBarNotNarrowApplied = notNarrow;
            for (auto* c : std::initializer_list<juce::Component*> { &editBar.arrangeCaption, &editBar.gridCaption, &editBar.gridSlider, &editBar.gridValueLabel })
                c->setVisible (wide == 1);
            for (auto* b : { &editBar.tidyButton, &editBar.snapButton, &editBar.addButton })
                b->iconOnly = notNarrow == 0;
            editBar.showArrangeCaption = wide == 1;
            editBar.showGridControls = wide == 1;
            editBar.roomyButtons = notNarrow == 1;
            editBar.resized();
            editBar.repaint();
        }

        if (const double aspectRatio = chromeController.window().aspectRatio(); ! EditBar::ratiosMatch (editBar.ratio, aspectRatio))
        {
            editBar.ratio = aspectRatio;
            editBar.refreshRatioText();
        }

        const auto displays = WindowGeometry::desktopDisplays();
        const int index = WindowGeometry::displayFor (getScreenBounds(), displays);
        // With no matching display the index is negative, and the cap is asked for with null
        // instead of reading outside displays.
        const auto cap = WindowGeometry::contentSizeCap (index >= 0 ? &displays[(size_t) index] : nullptr);
        editBar.minResolutionW = 460;
        editBar.minResolutionH = 300;
        editBar.maxResolutionW = cap.x;
        editBar.maxResolutionH = cap.y;
        if (editBar.resolutionW != W || editBar.resolutionH != H)
        {
            editBar.resolutionW = W;
            editBar.resolutionH = H;
            editBar.refreshResolutionText (false);
        }

        // In a very low window the bar takes only what is left: with R = 30 it is 30 high and the
        // canvas gets a height of 0.
        laidOut.editBar = { 0, y, W, juce::jmin (R, kEditBarHeight) };
        editBar.setBounds (laidOut.editBar);
        y += laidOut.editBar.getHeight();
        R -= laidOut.editBar.getHeight();
    }
    else
    {
        laidOut.editBar = {};
    }

    if (UiSettings::of (audioProcessor.prefs().values()).window.statusBarVisible)
    {
        const int h = juce::jmin (R, kStatusBarHeight);
        // R shrinks first, so that y + R is the status bar's top edge. With H = 700, y = 50 and R
        // = 650, R becomes 602 and the bar runs from 652 to 700.
        R -= h;
        laidOut.statusBar = { 0, y + R, W, h };
        chromeController.statusBar().setBounds (laidOut.statusBar);
        chromeController.statusBar().setVisible (true);
    }
    else
    {
        chromeController.statusBar().setVisible (false);
        laidOut.statusBar = {};
    }

    recordOverlay.setAnchor (this, { 0, y, W, R }, 0);
    if (canvas != nullptr)
        canvas->setBounds (0, y, W, R);

    chromeController.window().trackContentSize();

    if (palette.isVisible())
    {
        // Taking 28 from R leaves 14 pixels free above and below a palette that is cut to fit.
        palette.setBounds (14, y + 14, 210, juce::jmin (paletteHeight (palette), R - 28));
        palette.toFront (false);
    }

    if (inspector.isVisible())
    {
        const int wanted = inspector.preferredHeight();
        if (! narrow)
        {
            // The height limit follows R but stops at 236: R = 265 gives 237, R = 264 gives 236,
            // and so does R = 200.
            inspector.setBounds (W - 374, y + 14, 360, juce::jmin (wanted, R < 265 ? 236 : R - 28));
        }
        else
        {
            // In a narrow window the panel sits at the foot of the canvas area, limited to 62
            // percent of R but not to less than 236. R = 500 allows 310; R = 300 would allow 186,
            // so 236 applies.
            const int h = juce::jmin (wanted, juce::jmax (236, (int) (R * 0.62)));
            inspector.setBounds (10, y + R - h - 10, juce::jmax (W, 200) - 20, h);
        }
        inspector.toFront (false);
    }

    if (zirovUzielDialog.isVisible())
    {
        // Raised after the palette and the inspector, so it ends up over them. Passing true to
        // toFront also asks for the keyboard focus, which the panels leave alone.
        zirovUzielDialog.setBounds (getLocalBounds());
        zirovUzielDialog.toFront (true);
    }
    promptsController.coverWindow();
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const auto& look = UiSettings::of (audioProcessor.prefs().values()).canvas;

    // What the widgets will be painted over, so they pick an ink that reads on it: nothing is
    // known over a transparent window.
    LookContext::Backdrop behind;

    if (chromeController.window().transparentBackground())
    {
        // An almost invisible fill keeps clicks on the canvas while it is being edited.
        if (canvas != nullptr && canvas->editMode)
        {
            const auto colour = look.canvasBgColour != 0 ? look.canvasBgColour : theme.canvasEdit;
            g.setColour (juce::Colour (colour).withAlpha ((juce::uint8) 0x01));
            g.fillRect (canvas->getBounds());
        }
    }
    else
    {
        // A stored colour of 0 counts as none chosen and gives way to the theme's. Without a
        // canvas the colour is fully transparent, so the window's fill below leaves nothing out.
        const auto canvasColour = canvas == nullptr ? juce::Colour()
                                                    : juce::Colour (look.canvasBgColour != 0 ? look.canvasBgColour : (canvas->editMode ? theme.canvasEdit : theme.appWindow));
        {
            // An opaque canvas covers the window's fill: filling under it too would lay most
            // repainted pixels twice.
            juce::Graphics::ScopedSaveState state (g);
            // The saved state has to end before the canvas is filled: with this exclusion still in
            // the clip, that fill would draw nothing.
            if (canvasColour.isOpaque())
                g.excludeClipRegion (canvas->getBounds());
            g.fillAll (juce::Colour (theme.appWindow));
        }
        if (canvas != nullptr)
        {
            g.setColour (canvasColour);
            // Opaque on whole device pixels, the canvas's colour is stored straight into them: the
            // renderer stores one pixel at a time, most of a repaint's cost at a scale of 2.
            const auto target = canvasColour.isOpaque() ? SoftwareTarget::of (g) : std::nullopt;
            // A translucent colour has to blend with the fill beneath it, so it takes the fillRect
            // path, as does a canvas for which no device area is found.
            if (const auto device = target ? target->deviceArea (canvas->getBounds()) : std::nullopt)
                target->fillOpaque (*device, canvasColour);
            else
                g.fillRect (canvas->getBounds());
            chromeController.window().paintCanvasPicture (g, canvas->getBounds());
            const auto& picture = chromeController.window().canvasPicture();
            behind = { canvas.get(), canvasColour, look.canvasBgImage.isNotEmpty() ? picture.rendered : juce::Image(), picture.renderedFor.scale };
        }
    }
    // Set for both kinds of window: over a transparent one the empty Backdrop replaces the last,
    // so widgets do not pick their ink for a background that is gone. JUCE paints children after
    // their parent, so they see it in the same repaint.
    lookController.context().setBackdrop (behind);

    if (laidOut.topBar.isEmpty())
        return;

    topBar().paintBar (g, lookController.context(), laidOut.topBar, getWidth());
}
