/*
 * Feeds the newest audio to a spectrum analyser once per tick and asks for a repaint when the
 * curve, its peaks or the highlight values differ from those last painted. audioTick() settles the
 * transform size first, since the analyser's size decides how many frames are read from the tap,
 * then analyses their mid over the time since the previous tick. The analyser holds settings too:
 * the layout reader and the editor set its order and fall rate, and the saved fall rate is read
 * back from it. The element last read is kept, so attributes foreign to this widget survive a
 * save.
 */
#include "widgets/analysis/SpectrumWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "engine/audio/AudioTap.h"
#include "widgets/analysis/BackdropSettings.h"
#include "widgets/analysis/ReadMono.h"
#include "widgets/analysis/RowAction.h"

#include <cmath>

namespace
{
// Seconds assumed for the first tick, which has no earlier tick to measure from.
constexpr double kSpectrumFirstTick = 1.0 / 60.0;

// The "Smoothing" slider: 0 lets the curve fall 4 dB per sixtieth of a second, 1 only 0.4.
constexpr float kSpectrumFastestFall = 4.0f;
constexpr float kSpectrumFallSpan = 3.6f;

float spectrumSmoothingOf (float fallRate)
{
    return juce::jlimit (0.0f, 1.0f, (kSpectrumFastestFall - fallRate) / kSpectrumFallSpan);
}

/** The "FFT size" item for the current state: "Auto", else the order among the editor's, else
    "1024" for an order only a layout file can give. */
int spectrumFftSizeItem (bool automatic, int order)
{
    if (automatic)
        return 0;
    // Item 0 is "Auto", so an order's item is its index plus one: order 12 at index 2 gives item
    // 3, "4096".
    for (int i = 0; i < (int) std::size (SpectrumWidget::kEditorOrders); ++i)
        if (SpectrumWidget::kEditorOrders[i] == order)
            return i + 1;
    return 1;
}
} // namespace

SpectrumWidget::SpectrumWidget (const AudioTap& audioTap, GpuFx::Switchboard& gpuBoard, MeterCompare& meterCompare, Clocks widgetClocks)
    : tap (audioTap)
    , board (gpuBoard)
    , compare (meterCompare)
    , clocks (std::move (widgetClocks))
    , renderer (gpuBoard)
{
    // Matches the defaults of autoFFT and chosenOrder, so the analyser has a usable size before
    // the first tick has seen the widget's width.
    analyser.setFFTOrder (kAutoNarrowOrder);
}

SpectrumWidget::~SpectrumWidget() = default;

WidgetType SpectrumWidget::widgetType()
{
    return { .id = "spectrum",
             .title = "Spectrum",
             .caption = "Spectrum",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 1,
             .defaultW = 6,
             .defaultH = 3,
             .minW = 3,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<SpectrumWidget> (context.audioTap); } };
}

void SpectrumWidget::audioTick()
{
    if (autoFFT)
    {
        // A width of 450 px gives order 11 (2048 points), 451 px gives order 12 (4096).
        const auto wanted = getWidth() >= kAutoWidePx ? kAutoWideOrder : kAutoNarrowOrder;
        // Sets the order on a change alone, not on each tick.
        if (wanted != analyser.order)
            analyser.setFFTOrder (wanted);
    }

    // Read after the automatic choice above, which may just have changed it: the silence test, the
    // read and the analysis must all use the same frame count.
    const auto n = analyser.size;
    const auto now = clocks.highResolutionMs();
    const auto dt = lastTickMs > 0.0 ? (now - lastTickMs) * 0.001 : kSpectrumFirstTick;
    // Stored before the silent return, so the first tick after a rest measures one tick's interval
    // and not the whole rest, which would let the curve fall too far at once.
    lastTickMs = now;
    // Silence into a curve resting on the floor changes nothing; the highlight keeps its own time.
    if (tap.silentFor (n) && analyser.restsOnFloor() && ! highlight.isOn())
        return;

    readMono (tap, left, right, mid, n);
    analyser.process (mid.data(), n, (float) dt);
    // The readout's long transform waits for the paint that shows it: ticks that no paint
    // follows cost nothing more.
    readoutStale = true;

    // With the highlight off its values are emptied, not left behind: they are among the inputs
    // compared below, so switching it off counts as a change and the old values leave the picture.
    if (highlight.isOn())
        highlight.update (analyser.fallDb, clocks.milliseconds());
    else
        highlight.values.clear();
    // In silence the curve and the peaks fall to the floor and stay there.
    if (painted.begin().add (analyser.fallDb).add (analyser.peakDb).add (highlight.values).changed())
        repaint();
}

// Item 3 sets order 12, from index 2; an item past the list, such as 9, is held to the last entry,
// order 13. "Auto" leaves chosenOrder alone, so the last explicit size is still the one saved.
void SpectrumWidget::chooseFftSize (int item)
{
    autoFFT = item == 0;
    if (autoFFT)
        return; // the next tick picks the order for the width
    chosenOrder = kEditorOrders[juce::jlimit (0, (int) std::size (kEditorOrders) - 1, item - 1)];
    analyser.setFFTOrder (chosenOrder);
}

void SpectrumWidget::setColorTheme (int mapIndex)
{
    colorMap = mapIndex;
    repaint();
}

void SpectrumWidget::writeSettings (juce::XmlElement& element) const
{
    // Carried attributes first, so those this widget writes keep their place in the element.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute ("autoFFT", SettingText::fromBool (autoFFT));
    // The chosen order, not analyser.order: under "Auto" the latter depends on the current width.
    element.setAttribute ("fftOrder", chosenOrder);
    element.setAttribute ("scale", scale);
    element.setAttribute ("spectrumShape", spectrumShape);
    element.setAttribute ("showNote", SettingText::fromBool (showNote));
    element.setAttribute ("spectrumPeakHold", SettingText::fromBool (spectrumPeakHold));
    element.setAttribute ("spectrumSlope", (double) spectrumSlope);
    // The analyser is the sole holder of the fall rate, so it is saved from there and not from a
    // member of the widget.
    element.setAttribute ("spectrumFall", (double) analyser.fallRate);
    element.setAttribute ("colorMap", colorMap);
    element.setAttribute ("highlight", highlight.mode);
    element.setAttribute ("highlightAmount", (double) highlight.amount);
    BackdropSettings::write (element, backdrop, backdropCarried);
}

// Each read passes the current value as its fallback. The analyser is touched here for its order
// and its fall rate; the other values are plain members used later.
void SpectrumWidget::readSettings (const juce::XmlElement& element)
{
    // A copy of its own, because writeSettings() needs the element long after the caller's
    // reference may have gone.
    fromLayout = std::make_unique<juce::XmlElement> (element);
    // The spectrogram spells its switch "autoFft": layouts hold both, each read by its widget.
    autoFFT = SettingText::readSwitch (element, "autoFFT", autoFFT);
    // A layout may hold the size an automatic choice resolved to: it waits as the chosen size.
    chosenOrder = juce::jlimit (SpectrumAnalyzer::kMinOrder, SpectrumAnalyzer::kMaxOrder, SettingText::readInt (element, "fftOrder", chosenOrder));
    // In automatic mode the order is left to the next audioTick(), which knows the width.
    if (! autoFFT)
        analyser.setFFTOrder (chosenOrder);
    scale = SettingText::readInt (element, "scale", scale);
    spectrumShape = SettingText::readInt (element, "spectrumShape", spectrumShape);
    showNote = SettingText::readSwitch (element, "showNote", showNote);
    spectrumPeakHold = SettingText::readSwitch (element, "spectrumPeakHold", spectrumPeakHold);
    // Decimals that are not finite keep the current value, as in every analyser.
    spectrumSlope = SettingText::readFloat (element, "spectrumSlope", spectrumSlope);
    analyser.setFallRate (SettingText::readFloat (element, "spectrumFall", analyser.fallRate));
    colorMap = SettingText::readInt (element, "colorMap", colorMap);
    highlight.setMode (SettingText::readInt (element, "highlight", highlight.mode));
    highlight.setAmount (SettingText::readFloat (element, "highlightAmount", highlight.amount));
    backdropCarried = BackdropSettings::read (element, backdrop);
}

std::unique_ptr<juce::Component> SpectrumWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // The callbacks below stay with the editor, which can outlive the widget; this pointer turns
    // null when the widget is deleted.
    juce::Component::SafePointer<SpectrumWidget> self (this);

    stack->addGroup ("Analysis");
    stack->addChoice ("FFT size", { "Auto", "1024", "2048", "4096", "8192" }, spectrumFftSizeItem (autoFFT, analyser.order), rowAction (self, onChanged, [] (SpectrumWidget& w, int item)
                                                                                                                                        { w.chooseFftSize (item); }));
    stack->addChoice ("Scale", { "Log", "Mel", "Linear" }, scale, rowAction (self, onChanged, [] (SpectrumWidget& w, int item)
                                                                             { w.scale = item; }));
    stack->addChoice ("Mode", { "Color Bars", "FFT", "Both" }, spectrumShape, rowAction (self, onChanged, [] (SpectrumWidget& w, int item)
                                                                                         { w.spectrumShape = item; }));
    // Shared by both sliders as their second callback. The first changes the widget and repaints
    // while the value moves; onChanged is left to this one, so a drag need not report each step.
    const auto commit = [self, onChanged]
    {
        if (self != nullptr && onChanged != nullptr)
            onChanged();
    };
    stack->addSlider (
        "Smoothing", 0.0, 1.0, 0.02, spectrumSmoothingOf (analyser.fallRate), [self] (double value)
        {
            if (self == nullptr)
                return;
            self->analyser.setFallRate (kSpectrumFastestFall - kSpectrumFallSpan * (float) value);
            self->repaint(); },
        commit,
        {});
    stack->addSlider (
        "Slope", -6.0, 9.0, 0.5, spectrumSlope, [self] (double value)
        {
            if (self == nullptr)
                return;
            self->spectrumSlope = (float) value;
            self->repaint(); },
        commit,
        {});

    stack->addGroup ("Look");
    stack->addChoice ("Gradient", { "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" }, colorMap, rowAction (self, onChanged, [] (SpectrumWidget& w, int item)
                                                                                                                { w.colorMap = item; }));
    addBackdropRows (*stack, backdrop, *this, onChanged, true);

    stack->addGroup ("Readouts");
    stack->addToggle ("Show note", showNote, rowAction (self, onChanged, [] (SpectrumWidget& w, bool on)
                                                        { w.showNote = on; }));
    stack->addToggle ("Ghost (peak hold)", spectrumPeakHold, rowAction (self, onChanged, [] (SpectrumWidget& w, bool on)
                                                                        {
                                                                            w.spectrumPeakHold = on;
                                                                            w.repaint(); }));
    addHighlightRows (*stack, highlight, *this, onChanged);
    return stack;
}

// Static and given its map and owner, so that another widget with a HighlightMap can use the same
// rows. The map must live as long as the owner, since the callbacks test the owner and then use
// the map through a plain pointer.
void SpectrumWidget::addHighlightRows (SettingsStack& stack, HighlightMap& map, juce::Component& owner, const std::function<void()>& onChanged)
{
    const juce::Component::SafePointer<juce::Component> safeOwner (&owner);
    const juce::Component::SafePointer<SettingsStack> safeStack (&stack);
    // The "Highlight" callback is built before the "Amount" row exists, so it shares this index
    // and finds the row's number in it once addSlider() has returned. The shared pointer keeps the
    // index alive after this function ends.
    auto amountRow = std::make_shared<int> (-1);
    auto* highlighted = &map; // lives in the owner: used only while the owner does

    stack.addChoice ("Highlight", { "Off", "Level", "Contrast" }, map.mode, [safeOwner, safeStack, amountRow, highlighted, onChanged] (int item)
                     {
                         if (safeOwner == nullptr)
                             return;
                         highlighted->setMode (item);
                         // The owner may still be there when the editor is not, so the row is
                         // looked up through its own pointer.
                         if (safeStack != nullptr)
                             safeStack->setRowEnabled (*amountRow, item != HighlightMap::off);
                         safeOwner->repaint();
                         if (onChanged != nullptr)
                             onChanged(); });
    *amountRow = stack.addSlider (
        "Amount", 0.0, 1.0, 0.05, map.amount, [safeOwner, highlighted] (double value)
        {
            if (safeOwner == nullptr)
                return;
            highlighted->setAmount ((float) value);
            safeOwner->repaint(); },
        [safeOwner, onChanged]
        {
            if (safeOwner != nullptr && onChanged != nullptr)
                onChanged();
        },
        {});
    // Sets the row's first state; the callback above runs when a choice is made, not while the
    // editor is built.
    stack.setRowEnabled (*amountRow, map.mode != HighlightMap::off);
}
