#include "widgets/analysis/SpectrogramWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "canvas/FrameClock.h"
#include "engine/audio/AudioTap.h"
#include "look/ColorMaps.h"
#include "look/WidgetPaint.h"
#include "look/fx/SoftwareTarget.h"
#include "widgets/analysis/BackdropSettings.h"
#include "widgets/analysis/FrameUnits.h"
#include "widgets/analysis/ReadMono.h"
#include "widgets/analysis/RowAction.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kGramNarrowRows = 240;            // under it the automatic order is 11
constexpr int kGramMiddleRows = 420;            // under it 12, else 13
constexpr double kGramLevelOffsetDb = 90.0;     // "Logarithmic": −90 dB is the table's first entry
constexpr double kGramLogSpanDb = 84.0;         // … and −6 dB its last
constexpr double kGramLinearFull = 15848.925;   // "Linear": 10^(84 / 20), the amplitude of −6 dB
constexpr double kGramTableGamma = 1.25;        // entries crowd towards the dark end of the map
constexpr juce::uint32 kGramBlank = 0xFF0A0A0C; // the backdrop before the first resize

constexpr const char* kGramModes[] { "Classic", "Sharp" };
constexpr const char* kGramCurves[] { "Logarithmic", "Linear" };
constexpr float kGramSmoothings[] { 1.0f, 0.75f, 0.5f }; // "Off", "Light", "Medium"
constexpr float kGramTilts[] { 0.0f, 3.0f, 6.0f };
constexpr float kGramSmoothingMatch = 0.01f;

/** FNV-1a over the text's code points: what the colour table's accent is keyed by. */
juce::uint32 accentTextHash (const juce::String& text)
{
    juce::uint32 hash = 2166136261u;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = (hash ^ (juce::uint32) p.getAndAdvance()) * 16777619u;
    return hash;
}

/** The "Smoothing" item for a weight: the last within 0.01 of it, else "Light". */
int smoothingItem (float alpha)
{
    auto item = 1;
    for (int i = 0; i < (int) std::size (kGramSmoothings); ++i)
        if (std::abs (kGramSmoothings[i] - alpha) <= kGramSmoothingMatch)
            item = i;
    return item;
}

/** The "Tilt" item for a tilt: its whole dB among 0, 3 and 6, else "0 dB/oct". */
int tiltItem (float tilt)
{
    for (int i = 0; i < (int) std::size (kGramTilts); ++i)
        if (std::trunc (tilt) == kGramTilts[i])
            return i;
    return 0;
}

/** The "FFT size" item: "Auto", else the order's place among 10..14 (a stranger shows "1024"). */
int orderItem (bool automatic, int order)
{
    if (automatic)
        return 0;
    if (order < SpectrogramAnalysis::kMinOrder || order > SpectrogramAnalysis::kMaxOrder)
        return 1;
    return 1 + order - SpectrogramAnalysis::kMinOrder;
}
} // namespace

SpectrogramWidget::SpectrogramWidget (const AudioTap& audioTap)
    : tap (audioTap)
{
}

SpectrogramWidget::~SpectrogramWidget() = default;

WidgetType SpectrogramWidget::widgetType()
{
    return { .id = "spectrogram",
             .title = "Spectrogram",
             .caption = "Spectrogram",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 2,
             .defaultW = 8,
             .defaultH = 4,
             .minW = 4,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<SpectrogramWidget> (context.audioTap); } };
}

int SpectrogramWidget::automaticOrder (int rows)
{
    return rows < kGramNarrowRows ? 11 : (rows < kGramMiddleRows ? 12 : 13);
}

int SpectrogramWidget::rowCount() const noexcept
{
    if (! image.isValid())
        return 0;
    return imageVertical ? image.getWidth() : image.getHeight();
}

int SpectrogramWidget::ringLength() const noexcept
{
    if (! image.isValid())
        return 0;
    return imageVertical ? image.getHeight() : image.getWidth();
}

int SpectrogramWidget::colourIndex (float levelDb, int curve, float boost)
{
    const auto v = (double) levelDb + kGramLevelOffsetDb;
    auto t = curve == linear ? juce::jmin (1.0, std::pow (10.0, v / 20.0) / kGramLinearFull)
                             : juce::jlimit (0.0, 1.0, v / kGramLogSpanDb);
    t *= 1.0 + 2.0 * (double) boost;
    // Written so that a level or boost that is not a number reads as the first entry.
    if (! (t > 0.0))
        return 0;
    if (t >= 1.0)
        return kColourEntries - 1;
    return juce::jlimit (0, kColourEntries - 1, (int) (t * (kColourEntries - 1) + 0.5));
}

void SpectrogramWidget::ensureDsp (int order)
{
    dsp.prepare (order);
}

void SpectrogramWidget::ensureColourLut() const
{
    const auto& theme = lookContext().theme();
    // Map 0 is built from the accent: the painting widget's own inside a paint scope, else this
    // widget's. Its text is hashed only when the paint itself changed, so a tick builds no text.
    const auto& accent = WidgetPaint::accent (effectiveAccent (theme.accentPaint));
    if (! accentHashed || ! (accent == hashedAccent))
    {
        hashedAccent = accent;
        accentHash = accentTextHash (accent.toString());
        accentHashed = true;
    }

    const ColourKey key { colorMap, accentHash, theme.bgDeepest };
    if (colourTableBuilt && key == colourKey)
        return;

    auto lutTheme = theme;
    lutTheme.accentPaint = accent;
    for (int i = 0; i < kColourEntries; ++i)
    {
        const auto t = std::pow ((double) i / (kColourEntries - 1), kGramTableGamma);
        colourTable[(size_t) i] = juce::Colour (ColorMaps::sample (colorMap, (float) t, lutTheme)).getPixelARGB();
    }
    colourKey = key;
    colourTableBuilt = true;
    ++lutBuilds;
}

void SpectrogramWidget::resized()
{
    rebuildImage();
}

void SpectrogramWidget::rebuildImage()
{
    ensureColourLut();
    const auto upright = spectroOrient != horizontal;
    const auto side = [] (int length)
    { return juce::jlimit (kMinImageSide, kMaxImageSide, length); };
    juce::Image fresh (juce::Image::ARGB, side (getWidth()), side (getHeight()), false, juce::NativeImageType());
    fresh.clear (fresh.getBounds(), juce::Colour (colourTable[0]));

    // The old picture, oldest line first, stretched over the new ring. A picture of the other
    // orientation has its time along the other axis: it is not carried over.
    if (ready && image.isValid() && imageVertical == upright)
    {
        juce::Graphics g (fresh);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        const auto oldLength = upright ? image.getHeight() : image.getWidth();
        const auto newLength = upright ? fresh.getHeight() : fresh.getWidth();
        const auto oldRows = upright ? image.getWidth() : image.getHeight();
        const auto newRows = upright ? fresh.getWidth() : fresh.getHeight();
        const auto split = juce::jlimit (0, newLength, juce::roundToInt ((double) newLength * (oldLength - writePos) / oldLength));
        // Along the ring: destination start and length, source start and length.
        const auto copy = [&] (int to, int toLength, int from, int fromLength)
        {
            if (upright)
                g.drawImage (image, 0, to, newRows, toLength, 0, from, oldRows, fromLength);
            else
                g.drawImage (image, to, 0, toLength, newRows, from, 0, fromLength, oldRows);
        };
        if (split > 0)
            copy (0, split, writePos, oldLength - writePos);
        if (writePos > 0 && split < newLength)
            copy (split, newLength - split, 0, writePos);
    }

    image = fresh;
    imageVertical = upright;
    writePos = 0;
    sameLines = 0; // the ring holds another picture than the newest line repeated
    ready = true;

    ensureDsp (autoFft ? automaticOrder (rowCount()) : fftOrder);
    dsp.setRows (rowCount());
    dsp.resetSmoothing();
}

void SpectrogramWidget::setOrientation (int orient)
{
    const auto changed = (orient != horizontal) != (spectroOrient != horizontal);
    spectroOrient = orient;
    if (! changed)
        return;
    dsp.resetSmoothing();
    // The ring's length is the other side now: a write position kept from the old one could lie
    // outside the picture.
    if (ready)
        rebuildImage();
    repaint();
}

void SpectrogramWidget::audioTick()
{
    if (! ready || ! image.isValid() || ! dsp.isPrepared())
        return;

    carry += FrameClock::stepsThisFrame (lookContext().framePace());
    if (carry < 1.0)
        return;
    const auto lines = (int) juce::jmin ((double) kMaxLinesPerTick, std::trunc (carry));
    carry = juce::jmin (1.0, carry - lines);

    const auto rate = FrameUnits::usableRate (tap.sampleRate.load (std::memory_order_relaxed));
    const SpectrogramAnalysis::Settings settings { reassign ? SpectrogramAnalysis::Mode::sharp : SpectrogramAnalysis::Mode::classic, smoothAlpha, tilt };
    dsp.setRows (rowCount());
    // Silence into levels that rest on it gives them again: the lines are written without a transform.
    if (! tap.silentFor (dsp.size()) || ! dsp.restsOnSilence (rate, settings))
    {
        readMono (tap, left, right, mid, dsp.size());
        dsp.analyse (mid.data(), rate, settings);
        ++analyses;
    }

    ensureColourLut();
    bool written = false;
    for (int i = 0; i < lines; ++i)
        written = writeLine() || written;
    // Silence scrolls a ring of identical lines: the picture stays as it is.
    if (written)
        repaint();
}

bool SpectrogramWidget::writeLine()
{
    const auto rows = juce::jmin (rowCount(), dsp.rows());
    const auto& levels = dsp.levels();
    line.resize ((size_t) rows);
    for (int r = 0; r < rows; ++r)
        line[(size_t) r] = colourTable[(size_t) colourIndex (levels[(size_t) r], spectroCurve, spectroBoost)];
    const auto same = std::equal (line.begin(), line.end(), lastLine.begin(), lastLine.end(), [] (juce::PixelARGB a, juce::PixelARGB b)
                                  { return a.getNativeARGB() == b.getNativeARGB(); });
    if (same)
    {
        if (sameLines >= ringLength())
            return false;
        ++sameLines;
    }
    else
    {
        std::swap (line, lastLine);
        sameLines = 1;
    }

    // One column (horizontal) or one row (vertical) of pixels, written straight into the bitmap.
    const juce::Image::BitmapData pixels (image,
                                          imageVertical ? 0 : writePos,
                                          imageVertical ? writePos : 0,
                                          imageVertical ? rows : 1,
                                          imageVertical ? 1 : rows,
                                          juce::Image::BitmapData::writeOnly);
    for (int r = 0; r < rows; ++r)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (imageVertical ? pixels.getPixelPointer (r, 0) : pixels.getPixelPointer (0, r));
        pixel->set (lastLine[(size_t) r]);
    }
    writePos = (writePos + 1) % juce::jmax (1, ringLength());
    return true;
}

void SpectrogramWidget::paint (juce::Graphics& g)
{
    if (ready && image.isValid())
    {
        // Oldest line first: the part from the write position on, then the part before it. At
        // one device pixel a unit each part is blended straight onto the renderer's pixels, four
        // at a time, to the bits its own image drawing gives.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        const auto w = image.getWidth(), h = image.getHeight();
        const auto part = [&] (juce::Rectangle<int> from, juce::Point<int> to)
        { SoftwareTarget::drawOnDevicePixels (g, image.getClippedImage (from), to, 1.0f); };
        if (imageVertical)
        {
            part ({ 0, writePos, w, h - writePos }, { 0, 0 });
            if (writePos > 0)
                part ({ 0, 0, w, writePos }, { 0, h - writePos });
        }
        else
        {
            part ({ writePos, 0, w - writePos, h }, { 0, 0 });
            if (writePos > 0)
                part ({ 0, 0, writePos, h }, { w - writePos, 0 });
        }
        return;
    }
    if (backdrop.showBg)
        g.fillAll (juce::Colour (kGramBlank));
}

void SpectrogramWidget::chooseFftSize (int item)
{
    if (item <= 0)
    {
        autoFft = true;
        resized(); // chooses the order from the rows
        return;
    }
    autoFft = false;
    fftOrder = juce::jlimit (SpectrogramAnalysis::kMinOrder, SpectrogramAnalysis::kMaxOrder, SpectrogramAnalysis::kMinOrder - 1 + item);
    ensureDsp (fftOrder);
}

void SpectrogramWidget::setColorTheme (int mapIndex)
{
    colorMap = mapIndex;
    repaint();
}

void SpectrogramWidget::writeSettings (juce::XmlElement& element) const
{
    // Carried attributes first, so those this widget writes keep their place in the element.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute ("reassign", SettingText::fromBool (reassign));
    element.setAttribute ("smoothAlpha", (double) smoothAlpha);
    element.setAttribute ("autoFft", SettingText::fromBool (autoFft));
    element.setAttribute ("fftOrder", fftOrder);
    element.setAttribute ("tilt", (double) tilt);
    element.setAttribute ("colorMap", colorMap);
    element.setAttribute ("spectroOrient", spectroOrient);
    element.setAttribute ("spectroCurve", spectroCurve);
    element.setAttribute ("spectroBoost", (double) spectroBoost);
    BackdropSettings::write (element, backdrop, backdropCarried);
}

void SpectrogramWidget::readSettings (const juce::XmlElement& element)
{
    fromLayout = std::make_unique<juce::XmlElement> (element);
    reassign = SettingText::readSwitch (element, "reassign", reassign);
    // Decimals that are not finite keep the current value: a NaN level has no colour.
    smoothAlpha = SettingText::readFloat (element, "smoothAlpha", smoothAlpha);
    // The spectrum spells its switch "autoFFT": layouts hold both, each read by its widget.
    autoFft = SettingText::readSwitch (element, "autoFft", autoFft);
    // Kept while automatic too, as the size stored: the automatic one follows the widget's size.
    fftOrder = SettingText::readClamped (element, "fftOrder", SpectrogramAnalysis::kMinOrder, SpectrogramAnalysis::kMaxOrder, fftOrder);
    if (! autoFft)
        ensureDsp (fftOrder);
    tilt = SettingText::readFloat (element, "tilt", tilt);
    colorMap = SettingText::readInt (element, "colorMap", colorMap);
    setOrientation (SettingText::readInt (element, "spectroOrient", spectroOrient));
    spectroCurve = SettingText::readInt (element, "spectroCurve", spectroCurve);
    spectroBoost = SettingText::readFloat (element, "spectroBoost", spectroBoost);
    backdropCarried = BackdropSettings::read (element, backdrop);
}

std::unique_ptr<juce::Component> SpectrogramWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    juce::Component::SafePointer<SpectrogramWidget> self (this);

    stack->addGroup ("Analysis");
    stack->addChoice ("Mode", { kGramModes[0], kGramModes[1] }, reassign ? 1 : 0, rowAction (self, onChanged, [] (SpectrogramWidget& w, int item)
                                                                                             { w.reassign = item == 1; }));
    stack->addChoice ("Curve", { kGramCurves[0], kGramCurves[1] }, spectroCurve, rowAction (self, onChanged, [] (SpectrogramWidget& w, int item)
                                                                                            { w.spectroCurve = item; }));
    stack->addChoice ("Smoothing", { "Off", "Light", "Medium" }, smoothingItem (smoothAlpha), rowAction (self, onChanged, [] (SpectrogramWidget& w, int item)
                                                                                                         { w.smoothAlpha = kGramSmoothings[juce::jlimit (0, (int) std::size (kGramSmoothings) - 1, item)]; }));
    stack->addChoice ("FFT size", { "Auto", "1024", "2048", "4096", "8192", "16384" }, orderItem (autoFft, dsp.order()), rowAction (self, onChanged, [] (SpectrogramWidget& w, int item)
                                                                                                                                    { w.chooseFftSize (item); }));
    stack->addChoice ("Tilt", { "0 dB/oct", "3 dB/oct", "6 dB/oct" }, tiltItem (tilt), rowAction (self, onChanged, [] (SpectrogramWidget& w, int item)
                                                                                                  { w.tilt = kGramTilts[juce::jlimit (0, (int) std::size (kGramTilts) - 1, item)]; }));

    stack->addGroup ("Look");
    stack->addChoice ("Orientation", { "Horizontal", "Vertical" }, spectroOrient != horizontal ? 1 : 0, [self, onChanged] (int item)
                      {
                          // The orientation already set again changes nothing and tells nobody.
                          if (self == nullptr || (item != horizontal) == (self->spectroOrient != horizontal))
                              return;
                          self->setOrientation (item);
                          if (onChanged != nullptr)
                              onChanged(); });
    stack->addChoice ("Gradient", ColorMaps::names(), colorMap, rowAction (self, onChanged, [] (SpectrogramWidget& w, int item)
                                                                           { w.colorMap = item; }));
    // No value box: the slider shows its place, not a number.
    stack->addSlider (
        "Brightness", 0.0, 1.0, 0.02, spectroBoost, [self] (double value)
        {
            if (self == nullptr)
                return;
            self->spectroBoost = (float) value;
            self->repaint(); },
        [self, onChanged]
        {
            if (self != nullptr && onChanged != nullptr)
                onChanged();
        },
        {});
    addBackdropRows (*stack, backdrop, *this, onChanged, false);
    return stack;
}
