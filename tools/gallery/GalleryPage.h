#pragma once

#include "look/LookContext.h"
#include "look/paint/AccentPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One picture of the gallery: a component rendered at a fixed size, once per theme mode, into
    "<name>-dark.png" and "<name>-light.png". */
struct GalleryPage
{
    juce::String name; // file name stem: lower case, words joined by "-"
    int width = 0, height = 0;
    std::function<std::unique_ptr<juce::Component>()> create; // called after the theme is applied
    float scale = 1.0f;                                       // the display's scale: 2 renders a HiDPI screen's pixels
};

// What several pages lay out alike; the pages compile in batches, so a page's own constants take
// names of their own.
constexpr int kMargin = 16; // around a page's content
constexpr int kLabelH = 18; // a caption line above a sample
inline const AccentPaint kGradient { 0xFFFF5B5B, { { 0.0f, 0xFFFF5B5B }, { 0.5f, 0xFFEAB308 }, { 1.0f, 0xFF3DDC8A } } };

/** Something behind a dimming card, so that the dimming shows. */
class ChordBackdrop final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF2F6FB0));
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText ("C major 7", getLocalBounds().removeFromTop (60), juce::Justification::centred);
    }
};

// Each page lives in its own file under pages/; galleryPages() lists them in order.
GalleryPage themeSwatchesPage();
GalleryPage fontSpecimenPage();
GalleryPage colourMapsPage();
GalleryPage stockControlsPage();
GalleryPage smallControlsPage();
GalleryPage iconButtonsPage();
GalleryPage gradientEditorPage();
GalleryPage canvasPage();
GalleryPage canvasDragPage();
GalleryPage glowPage();
GalleryPage glowDevicePage();
GalleryPage particlesPage();
GalleryPage particlesDevicePage();
GalleryPage particlesHiDpiPage();
GalleryPage particlesOpenGlPage();
GalleryPage hitLinesDevicePage();
GalleryPage meterPage();
GalleryPage settingsEditorPage();
GalleryPage widgetInspectorPage();
GalleryPage editBarPage();
GalleryPage widgetPalettePage();
GalleryPage statusBarPage();
GalleryPage promptDialogPage();
GalleryPage bugReportDialogPage();
GalleryPage toastAndBadgePage();
GalleryPage canvasBackdropPage();
GalleryPage chordNamePage();
GalleryPage alternatesPopoverPage();
GalleryPage keyboardLooksPage();
GalleryPage keyboardGrandPage();
GalleryPage keyboardWidgetPage();
GalleryPage circleOfFifthsPage();
GalleryPage circleOfFifthsAccentsPage();
GalleryPage harmonyWidgetsPage();
GalleryPage chordLabelDialogPage();
GalleryPage pianoRollPage();
GalleryPage musicStaffPage();
GalleryPage oscilloscopePage();
GalleryPage oscilloscopeHiDpiPage();
GalleryPage waveformPage();
GalleryPage waveformHiDpiPage();
GalleryPage vuMeterPage();
GalleryPage loudnessPage();
GalleryPage stereometerPage();
GalleryPage stereometerSignalsPage();
GalleryPage spectrumPage();
GalleryPage cameraPage();
GalleryPage spectrogramPage();
std::vector<GalleryPage> optionsPanelPages();  // one per options page, and a search
std::vector<GalleryPage> chordOptionsPages();  // the chord pages in each stage of a definition
std::vector<GalleryPage> optionsDevicePages(); // the device pages over fake devices
GalleryPage timelineBarsPage();
GalleryPage rhythmWidgetsPage();

/** Every page, in the order they are rendered. A new page is one function and one line here. */
inline std::vector<GalleryPage> galleryPages()
{
    std::vector<GalleryPage> pages {
        themeSwatchesPage(),
        fontSpecimenPage(),
        colourMapsPage(),
        stockControlsPage(),
        smallControlsPage(),
        iconButtonsPage(),
        gradientEditorPage(),
        canvasPage(),
        canvasDragPage(),
        glowPage(),
        glowDevicePage(),
        particlesPage(),
        particlesDevicePage(),
        particlesHiDpiPage(),
        particlesOpenGlPage(),
        hitLinesDevicePage(),
        meterPage(),
        settingsEditorPage(),
        widgetInspectorPage(),
        editBarPage(),
        widgetPalettePage(),
        statusBarPage(),
        promptDialogPage(),
        bugReportDialogPage(),
        toastAndBadgePage(),
        canvasBackdropPage(),
        chordNamePage(),
        alternatesPopoverPage(),
        keyboardLooksPage(),
        keyboardGrandPage(),
        keyboardWidgetPage(),
        circleOfFifthsPage(),
        circleOfFifthsAccentsPage(),
        harmonyWidgetsPage(),
        chordLabelDialogPage(),
        pianoRollPage(),
        musicStaffPage(),
        oscilloscopePage(),
        oscilloscopeHiDpiPage(),
        waveformPage(),
        waveformHiDpiPage(),
        spectrumPage(),
        spectrogramPage(),
        vuMeterPage(),
        loudnessPage(),
        stereometerPage(),
        stereometerSignalsPage(),
        cameraPage(),
        timelineBarsPage(),
        rhythmWidgetsPage(),
    };
    for (auto& page : optionsPanelPages())
        pages.push_back (std::move (page));
    for (auto& page : chordOptionsPages())
        pages.push_back (std::move (page));
    for (auto& page : optionsDevicePages())
        pages.push_back (std::move (page));
    return pages;
}

/** A component that paints with a function: most pages need nothing more. */
class PaintedPage final : public juce::Component
{
public:
    using Painter = std::function<void (juce::Graphics&, juce::Rectangle<int>, const Theme&)>;

    explicit PaintedPage (Painter paintFn)
        : painter (std::move (paintFn))
    {
    }

    void paint (juce::Graphics& g) override { painter (g, getLocalBounds(), LookContext::of (*this).theme()); }

private:
    Painter painter;
};
