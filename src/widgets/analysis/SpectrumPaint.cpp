// The spectrum widget's drawing: background, guides, the curve and bars from the analyser's
// falling levels, the glow, the peak ghost and the note readout, on the device or the CPU.

#include "widgets/analysis/SpectrumWidget.h"

#include "widgets/analysis/ReadMono.h"

#include "engine/audio/AudioTap.h"
#include "look/ColorMaps.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/SoftwareTarget.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/SpectrumGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kSpectrumInset = SpectrumGeometry::kInset;
constexpr float kSpectrumGuideHz[] { 100.0f, 1000.0f, 10000.0f };
const char* const kSpectrumGuideLabels[] { "100", "1k", "10k" };
// Fractions of the inner height above the bottom edge: (−20 + 90) / 90 = 7 / 9.
constexpr float kSpectrumLevelLines[] { 7.0f / 9.0f, 5.0f / 9.0f, 3.0f / 9.0f, 1.0f / 9.0f }; // −20 … −80 dB
constexpr juce::uint8 kSpectrumLevelLineAlpha = 0x80;
constexpr juce::uint8 kSpectrumGhostAlpha = 0xB2;
constexpr float kSpectrumGuideFontPx = 10.0f, kSpectrumNoteFontPx = 13.0f;
constexpr float kSpectrumLabelChipHeight = 11.0f, kSpectrumLabelChipCorner = 2.0f;
constexpr float kSpectrumColourStart = 0.28f, kSpectrumColourSpan = 0.72f; // the part of a colour map used
constexpr float kSpectrumMapFillAlpha = 0.85f, kSpectrumAccentFillAlpha = 0.55f;
constexpr float kSpectrumStroke = 1.5f;
constexpr float kSpectrumBarShade = 0.15f; // a bar at the top is this much brighter than one at the bottom
constexpr float kSpectrumCapGain = 1.45f;
constexpr float kSpectrumGlowSize = 30.0f;
constexpr int kSpectrumGlowFeather = 12;
constexpr float kSpectrumLeastGlowBoost = 0.25f;
constexpr float kSpectrumGlowBand = 8.0f; // logical pixels of columns the curve's glow is drawn in at once

/** The CPU glow: five strokes of the curve, widest and faintest first. */
struct SpectrumGlowStroke
{
    float width, factor;
};
// Widths are in logical pixels and factors are alphas. Both CPU routes multiply the factor by the
// frame's glow boost and the global glow amount; the route that lays the curve into an image also
// multiplies the width by the scale.
constexpr SpectrumGlowStroke kSpectrumGlowStrokes[] { { 9.0f, 0.04f }, { 6.9f, 0.06f }, { 5.1f, 0.085f }, { 3.6f, 0.115f }, { 2.55f, 0.15f } };

/** A path through the points smoothed with quadratic pieces from midpoint to midpoint. */
void spectrumSmoothPath (juce::Path& path, const std::vector<juce::Point<float>>& p)
{
    path.clear();
    const auto n = p.size();
    if (n == 0)
        return;
    path.startNewSubPath (p[0]);
    for (size_t i = 1; i + 1 < n; ++i)
        path.quadraticTo (p[i], (p[i] + p[i + 1]) * 0.5f);
    path.lineTo (p[n - 1]);
}

int spectrumFloor (float v)
{
    return (int) std::floor (v);
}

int spectrumCeil (float v)
{
    return (int) std::ceil (v);
}
} // namespace

/** What one paint works with: the inner area, the rate's limits, the theme and the highlight. */
struct SpectrumWidget::Frame
{
    float width = 0.0f, height = 0.0f; // the widget's
    // The size of the inner area, and the y of its lower edge measured from the widget's top.
    float w = 0.0f, h = 0.0f, bottom = 0.0f;
    double sampleRate = 0.0;
    float nyquist = 0.0f, top = 0.0f;
    AnalyserLook::Colours look;
    bool highlightOn = false;
    // Stays 1 unless `plotFrame` sets it from the highlight.
    float glowBoost = 1.0f;
    float fillAlpha = kSpectrumMapFillAlpha;

    // Takes a height from 0 to 1. Since y grows downwards, a louder level has a smaller y, which
    // is why the code below looks for minima to find the highest level. With h = 90 and bottom =
    // 93, a height of 0.5 lies at y = 48.
    float yAt (float levelHeight) const noexcept { return bottom - levelHeight * h; }
};

SpectrumWidget::Frame SpectrumWidget::frameFor (double sampleRate) const
{
    Frame f;
    f.width = (float) getWidth();
    f.height = (float) getHeight();
    // A widget narrower than both margins together gets a width of 0, not a negative one.
    f.w = juce::jmax (f.width - 2.0f * kSpectrumInset, 0.0f);
    f.h = juce::jmax (f.height - 2.0f * kSpectrumInset, 0.0f);
    f.bottom = kSpectrumInset + f.h;
    f.sampleRate = sampleRate;
    f.nyquist = (float) (sampleRate / 2.0);
    f.top = SpectrumGeometry::topFrequency (sampleRate);
    f.look = AnalyserLook::coloursFor (*this);
    f.highlightOn = highlight.isOn();
    f.fillAlpha = colorMap != 0 ? kSpectrumMapFillAlpha : kSpectrumAccentFillAlpha;
    return f;
}

void SpectrumWidget::rebuildBinTables (const Frame& frame)
{
    const auto bins = analyser.size / 2;
    // The tables hold only x positions, tilts in dB and the grouping of bins, so the widget's
    // height is no part of the key. A new setting that feeds the tables below has to join this
    // comparison and the copies at the end, or its change would not show.
    if (bins == cachedBins && scale == cachedScale && juce::approximatelyEqual (frame.sampleRate, cachedSampleRate)
        && juce::approximatelyEqual (frame.w, cachedWidth) && juce::approximatelyEqual (spectrumSlope, cachedSlope))
        return;

    binX.resize ((size_t) bins);
    binTilt.resize ((size_t) bins);
    curveHeights.resize ((size_t) bins);
    peakHeights.resize ((size_t) bins);
    // At 48000 Hz and a size of 4096, bin 10 lies at 10 * 48000 / 4096 = 117.19 Hz.
    const auto binHz = [&] (int m)
    { return (float) m * (float) frame.sampleRate / (float) analyser.size; };
    for (int m = 0; m < bins; ++m)
    {
        // Clamped before the mapping because bin 0 is at 0 Hz, whose logarithm is not finite. The
        // tilt below takes the frequency unclamped.
        binX[(size_t) m] = frame.w * SpectrumGeometry::position (scale, juce::jlimit (SpectrumGeometry::kLowestHz, frame.top, binHz (m)), frame.top);
        binTilt[(size_t) m] = SpectrumGeometry::tilt (spectrumSlope, binHz (m));
    }

    // One point per pixel column, over the audible bins from bin 1 up to Nyquist: a bin less
    // than a pixel right of a point's first bin joins that point.
    pointBins.clear();
    auto pointX = 0.0f;
    auto end = 0;
    for (int m = 1; m < bins; ++m)
    {
        const auto f = binHz (m);
        if (f < SpectrumGeometry::kLowestHz)
            continue;
        // Frequencies rise with the bin number, so no later bin can come back under Nyquist.
        if (f > frame.nyquist)
            break;
        const auto x = binX[(size_t) m] + kSpectrumInset;
        // Distance is measured from the point's first bin, not from the previous bin. Bins at x =
        // 10.0, 10.4 and 10.9 share one point, and a bin at 11.2 starts the next.
        if (pointBins.empty() || ! (x - pointX < 1.0f))
        {
            pointBins.push_back (m);
            pointX = x;
        }
        end = m + 1;
    }
    // A closing entry one past the last bin used. Point k therefore owns the bins from
    // `pointBins[k]` up to but not including `pointBins[k + 1]`, and the last point needs no
    // special case.
    if (! pointBins.empty())
        pointBins.push_back (end);
    cachedBins = bins;
    cachedScale = scale;
    cachedSampleRate = frame.sampleRate;
    cachedWidth = frame.w;
    cachedSlope = spectrumSlope;
}

void SpectrumWidget::buildPlot (const Frame& frame)
{
    // The closing entry is not a point. The empty case is handled apart because subtracting 1 from
    // an unsigned zero would wrap to a huge count.
    const auto points = pointBins.empty() ? size_t (0) : pointBins.size() - 1;
    plot.curve.resize (points);
    plot.peaks.resize (points);
    plot.values.resize (points);
    if (points == 0)
        return;

    // The heights of every bin at once, in vector lanes; each point then keeps its bins' highest.
    const auto first = (size_t) pointBins.front();
    const auto count = pointBins.back() - pointBins.front();
    // Input and output are offset by the same first bin, so the height arrays stay indexed by bin
    // number; entries outside the plotted range are left as they were. The analyser's arrays must
    // reach at least to the last plotted bin.
    SpectrumGeometry::heights (analyser.fallDb.data() + first, binTilt.data() + first, curveHeights.data() + first, count);
    SpectrumGeometry::heights (analyser.peakDb.data() + first, binTilt.data() + first, peakHeights.data() + first, count);

    const auto& values = highlight.values;
    // A bin without a highlight value counts as 0.5, the value at which the glow boost in
    // `plotFrame` comes out as 1.
    const auto valueOf = [&] (int m)
    { return frame.highlightOn && (size_t) m < values.size() ? values[(size_t) m] : 0.5f; };
    for (size_t k = 0; k < points; ++k)
    {
        const auto from = pointBins[k], to = pointBins[k + 1];
        // The highest level of the point's bins stands, its highlight value from the first of
        // them to reach that height.
        auto curveY = frame.yAt (curveHeights[(size_t) from]), peakY = frame.yAt (peakHeights[(size_t) from]);
        auto highest = from;
        for (auto m = from + 1; m < to; ++m)
        {
            const auto y = frame.yAt (curveHeights[(size_t) m]);
            if (y < curveY)
            {
                curveY = y;
                highest = m;
            }
            // The held peak is searched on its own, as it may belong to another bin than the
            // current highest level.
            peakY = juce::jmin (peakY, frame.yAt (peakHeights[(size_t) m]));
        }
        const auto x = binX[(size_t) from] + kSpectrumInset;
        plot.curve[k] = { x, curveY };
        plot.peaks[k] = { x, peakY };
        plot.values[k] = valueOf (highest);
    }
    // The first plotted bin usually lies somewhat right of 20 Hz. Moving its point to the margin
    // lets the curve begin at the left edge of the inner area. The early return above guarantees
    // that there is a first point.
    plot.curve.front().x = kSpectrumInset;
    plot.peaks.front().x = kSpectrumInset;
}

void SpectrumWidget::buildColourTable (int count)
{
    if (count == colourTableSize && colorMap == colourTableMap)
        return;
    const auto& theme = lookContext().theme();
    colourTable.resize ((size_t) count);
    // The position runs from 0.28 to just under 1, since i never reaches count. With four columns
    // the last one samples 0.28 + 0.72 * 0.75 = 0.82.
    for (int i = 0; i < count; ++i)
        colourTable[(size_t) i] = juce::Colour (ColorMaps::sample (colorMap, kSpectrumColourStart + kSpectrumColourSpan * (float) i / (float) count, theme));
    colourTableSize = count;
    colourTableMap = colorMap;
}

juce::Colour SpectrumWidget::columnColour (int column, int count, juce::Colour accent) const
{
    if (colorMap == 0 || colourTable.empty())
        return accent;
    // Rounding can put a bar one column outside the table, so the index is clamped to both the
    // caller's count and the table's real size. The check for an empty table above keeps the upper
    // limit from becoming −1.
    return colourTable[(size_t) juce::jlimit (0, juce::jmin (count, (int) colourTable.size()) - 1, column)];
}

// Interpolates the highlight value at a logical x between the two points around it. The caller
// owns `k` and starts it at 0; keeping it between calls makes a full sweep over the columns linear
// in time. Points at x = 10 and 14 with values 0.2 and 0.6 give 0.3 at x = 11.
float SpectrumWidget::valueAt (float x, size_t& k) const
{
    const auto& p = plot.curve;
    const auto& v = plot.values;
    if (p.size() < 2)
        return v.empty() ? 0.5f : v.front();
    // Columns are asked for left to right: the pair found last is where the search resumes.
    if (k + 1 >= p.size() || x < p[k].x)
        k = 0;
    while (k + 2 < p.size() && x > p[k + 1].x)
        ++k;
    // The least divisor covers two points at the same x. The clamp holds the end values for
    // columns outside the points.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - p[k].x) / juce::jmax (p[k + 1].x - p[k].x, 0.0001f));
    return v[k] + (v[k + 1] - v[k]) * t;
}

void SpectrumWidget::paint (juce::Graphics& g)
{
    const char* captureName = spectrumShape == bars ? "spectrumBars" : spectrumShape == curve ? "spectrumCurve"
                                                                                              : "spectrumBoth";
    compare.capture (*this, captureName, forceCpu, [this] (juce::Graphics& into)
                     { paint (into); });

    // Relaxed order is enough, as only the number itself is wanted and no other data depends on
    // seeing it. The frame's limits and tables all derive from this one read.
    auto frame = frameFor (tap.sampleRate.load (std::memory_order_relaxed));
    const auto plotted = plotFrame (frame);
    const auto s = AnalyserLook::pixelScale (g);
    // Only at these two scales does the frame go through an image of its own. At other scales the
    // drawing goes straight to `g` through paths.
    const auto composed = s == 1.0f || s == 2.0f;
    // The device's frame draws its backdrop once its picture is ready: a failing device leaves
    // the whole frame to the CPU.
    if (plotted && AnalyserLook::deviceDraws (board, forceCpu) && paintDevice (g, frame))
        return;
    // Second choice after the device. It returns false before drawing anything when the image size
    // is out of range, so the direct drawing below starts on an untouched `g`.
    if (plotted && composed && paintComposed (g, frame, s))
        return;
    paintBackdrop (g, frame);
    if (plotted)
        paintCpu (g, frame, nullptr);
    else
        paintGuideLabels (g, frame, false);
}

// Fills the tables and the plot for this frame, in that order, since the plot reads the tables.
// False means there are fewer than two points to join; the drawing routines rely on having two or
// more, so they run only after true.
bool SpectrumWidget::plotFrame (Frame& frame)
{
    if (analyser.size < 4)
        return false;
    rebuildBinTables (frame);
    buildPlot (frame);
    if (plot.curve.size() < 2)
        return false;

    if (frame.highlightOn)
    {
        auto maxV = 0.0f;
        for (const auto v : plot.values)
            maxV = juce::jmax (maxV, v);
        // With an amount of 1, a highest value of 0.75 gives 1 * (1.5 - 1) + 1 = 1.5, while a
        // highest value of 0 would give 0 and is raised to 0.25, so the glow never vanishes
        // altogether.
        frame.glowBoost = juce::jmax (highlight.amount * (2.0f * maxV - 1.0f) + 1.0f, kSpectrumLeastGlowBoost);
    }
    return true;
}

void SpectrumWidget::paintBackdrop (juce::Graphics& g, const Frame& frame)
{
    if (backdrop.showBg)
        AnalyserLook::paintPanel (g, getLocalBounds().toFloat(), frame.look);

    if (backdrop.showGuides)
    {
        for (size_t i = 0; i < std::size (kSpectrumGuideHz); ++i)
        {
            const auto x = guideX (frame, i);
            if (x.has_value() && frame.h > 0.0f)
            {
                g.setColour (frame.look.guide);
                // The cast drops the fraction so that the line covers one whole logical pixel
                // column instead of blurring over two.
                g.fillRect ((float) (int) *x, kSpectrumInset, 1.0f, frame.h);
            }
        }
        if (frame.w > 0.0f)
        {
            g.setColour (frame.look.guide.withAlpha (kSpectrumLevelLineAlpha));
            for (const auto k : kSpectrumLevelLines)
                g.fillRect (kSpectrumInset, (float) (int) (frame.bottom - k * frame.h), frame.w, 1.0f);
        }
    }
}

// No position for a guide at or above Nyquist: at a rate of 8000 Hz, Nyquist is 4000 Hz, so "10k"
// gets neither line nor label.
std::optional<float> SpectrumWidget::guideX (const Frame& frame, size_t guide) const
{
    const auto hz = kSpectrumGuideHz[guide];
    if (! (frame.nyquist > hz))
        return std::nullopt;
    return kSpectrumInset + frame.w * SpectrumGeometry::position (scale, juce::jmin (hz, frame.top), frame.top);
}

// The label's text starts 2 pixels right of the guide and the chip 1 pixel right of it, which
// leaves a margin of 1 pixel before the text and 2 after it.
juce::Rectangle<float> SpectrumWidget::labelChip (const Frame& frame, float x, float textWidth)
{
    return { x + 1.0f, frame.bottom - kSpectrumLabelChipHeight, textWidth + 3.0f, kSpectrumLabelChipHeight };
}

bool SpectrumWidget::plotRisesBetween (const Frame& frame, float x0, float x1) const
{
    // A point counts when it is within a pixel of the span and more than half a pixel above the
    // bottom edge, so a silent spectrum lying on the edge calls for no chip.
    for (const auto& point : plot.curve)
        if (point.x >= x0 - 1.0f && point.x <= x1 + 1.0f && point.y < frame.bottom - 0.5f)
            return true;
    return false;
}

void SpectrumWidget::paintGuideLabels (juce::Graphics& g, const Frame& frame, bool overPlot)
{
    // Over the spectrum, not under it: a loud low end would hide "100" behind its fill. On the
    // fill itself the label's dim colour would read as if under it, so it takes a chip of the
    // panel's own colour there.
    if (! backdrop.showGuides)
        return;
    const auto font = lookContext().widgetFont (fontFamily, kSpectrumGuideFontPx, 400);
    g.setFont (font);
    for (size_t i = 0; i < std::size (kSpectrumGuideHz); ++i)
        if (const auto x = guideX (frame, i))
        {
            const auto chip = labelChip (frame, *x, font.getStringWidthFloat (kSpectrumGuideLabels[i]));
            if (overPlot && plotRisesBetween (frame, chip.getX(), chip.getRight()))
            {
                g.setColour (frame.look.chip);
                g.fillRoundedRectangle (chip, kSpectrumLabelChipCorner);
            }
            g.setColour (frame.look.scale);
            g.drawText (kSpectrumGuideLabels[i], juce::Rectangle<float> (*x + 2.0f, frame.bottom - 12.0f, 32.0f, 12.0f), juce::Justification::bottomLeft, true);
        }
}

// Builds the whole frame in an image at device resolution: a copy of the kept backdrop first, then
// the plot on top, then one blend onto `g`. It needs a scale at which the widget's edges fall on
// whole pixels.
bool SpectrumWidget::paintComposed (juce::Graphics& g, const Frame& frame, float s)
{
    const auto w = juce::roundToInt ((float) getWidth() * s), h = juce::roundToInt ((float) getHeight() * s);
    // Set before anything is drawn, because `sampleColumns`, `layCurve` and `layGhost` read the
    // scale from this member and `resized` uses it to size the images ahead of the next paint.
    layerScale = s;
    if (! prepareFrameImages (w, h))
        return false;

    // The backdrop changes with the size, the look, the settings and the rate, not with the
    // sound: drawn again only when what it is drawn from changes.
    backdropInputs.begin().add (w).add (h).add (s).add (backdrop.showBg).add (backdrop.showGuides).add (scale);
    // Whatever `paintBackdrop` reads has to be listed among these inputs, or the kept image would
    // go on showing the old state.
    backdropInputs.add (frame.nyquist).add (frame.top).add (frame.look.panel.getARGB()).add (frame.look.guide.getARGB()).add (frame.look.scale.getARGB());
    if (backdropInputs.changed())
    {
        // Without a panel the backdrop leaves most pixels transparent, so the old guides would
        // show through if the image were not emptied first.
        backdropImage.clear (backdropImage.getBounds());
        juce::Graphics into (backdropImage);
        into.addTransform (juce::AffineTransform::scale (s));
        paintBackdrop (into, frame);
    }
    {
        // The copy overwrites every pixel, so the frame image needs no clearing. It goes line by
        // line because each image may pad its lines. The block ends the pixel access before a
        // graphics context opens on the same image.
        const juce::Image::BitmapData from (backdropImage, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (frameImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) w * sizeof (juce::PixelARGB));
    }
    {
        juce::Graphics into (frameImage);
        into.addTransform (juce::AffineTransform::scale (s));
        paintCpu (into, frame, &frameImage);
    }

    // Blended onto the renderer's pixels four at a time where it draws whole pixels, to its bits.
    const juce::Graphics::ScopedSaveState state (g);
    // The context may arrive with a translucent colour set, which would fade the image.
    g.setOpacity (1.0f);
    SoftwareTarget::drawOnDevicePixels (g, frameImage, {}, s);
    return true;
}

// Draws bars, curve, held peaks, labels and note in that order, each over the one before. With a
// target, curve and peaks are written straight into its pixels while the rest goes through `g`, so
// `g` must be drawing into that same image at `layerScale`. Without one, everything goes through
// `g`.
void SpectrumWidget::paintCpu (juce::Graphics& g, const Frame& frame, juce::Image* target)
{
    const auto& p = plot.curve;
    const auto n = p.size();
    const auto accent = frame.look.accent;
    const auto whole = (int) SpectrumGeometry::roundEven (frame.w + kSpectrumInset);
    // One colour per logical column of the inner area: a width of 294 gives whole = 297 and count
    // = 294. Very narrow widgets fall back to a single column, so the count is never 0.
    const auto count = whole >= 5 ? whole - (int) kSpectrumInset : 1;
    buildColourTable (count);

    juce::ColourGradient gradient;
    if (colorMap != 0)
    {
        // The two colours only serve to set the gradient's direction and extent; they are replaced
        // by nine stops sampled evenly over the used part of the map.
        gradient = juce::ColourGradient::horizontal (juce::Colours::transparentBlack, kSpectrumInset, juce::Colours::transparentBlack, kSpectrumInset + frame.w);
        gradient.clearColours();
        for (int stop = 0; stop <= 8; ++stop)
        {
            const auto t = (float) stop / 8.0f;
            gradient.addColour (t, juce::Colour (ColorMaps::sample (colorMap, kSpectrumColourStart + kSpectrumColourSpan * t, lookContext().theme())));
        }
    }
    const auto paintIn = [&] (float alpha)
    {
        if (colorMap == 0)
        {
            g.setColour (accent.withAlpha (alpha));
            return;
        }
        // Works on a copy so that each call sets its alpha on the unfaded gradient, which the next
        // stroke needs again.
        auto faded = gradient;
        for (int i = 0; i < faded.getNumColours(); ++i)
            faded.setColour (i, faded.getColour (i).withAlpha (alpha));
        g.setGradientFill (faded);
    };

    if (spectrumShape != curve)
    {
        const auto bottomEdge = spectrumCeil (frame.bottom);
        for (size_t k = 0; k < n; ++k)
        {
            const auto [x, y] = std::pair { p[k].x, p[k].y };
            // Skips points resting on the bottom edge. A point above it also means that the inner
            // height is over 0, which the division by `frame.h` below needs.
            if (! (y < frame.bottom))
                continue;
            const auto x0 = (int) SpectrumGeometry::roundEven (x);
            // Each bar reaches to the rounded start of the next, so neighbours meet without a gap
            // or overlap. The last bar has no neighbour and takes one pixel.
            const auto nextX = k + 1 < n ? p[k + 1].x : x + 1.0f;
            const auto width = juce::jmax ((int) SpectrumGeometry::roundEven (nextX) - x0, 1);
            const auto c = columnColour (x0 - (int) kSpectrumInset, count, accent);
            const auto hf = highlight.factor (plot.values[k]);
            // On a light look a highlight factor of 1 or less goes into the alpha and leaves the
            // brightness alone. In all other cases it multiplies the brightness and the bar stays
            // opaque.
            const auto dimByAlpha = frame.look.light && hf <= 1.0f;
            // Without a highlight change, a bar of half height gets 0.5 * 0.15 + 0.85 = 0.925.
            const auto b = (juce::jlimit (0.0f, 1.0f, (frame.bottom - y) / frame.h) * kSpectrumBarShade + (1.0f - kSpectrumBarShade)) * (dimByAlpha ? 1.0f : hf);
            const auto alpha = dimByAlpha ? hf : 1.0f;
            const auto top = spectrumFloor (y);
            g.setColour (SpectrumGeometry::brighten (c, b).withAlpha (alpha));
            g.fillRect (x0, top, width, bottomEdge - top);
            // The cap is 2 pixels high at a factor of 1 and 5 at a factor of 2, but never taller
            // than its bar.
            const auto capH = juce::jmax (1, juce::jmin (bottomEdge - top, (int) SpectrumGeometry::roundEven (juce::jmax (hf - 1.0f, 0.0f) * 3.0f + 2.0f)));
            g.setColour (SpectrumGeometry::brighten (c, kSpectrumCapGain * b).withAlpha (alpha));
            g.fillRect (x0, top, width, capH);
        }
    }

    if (spectrumShape != bars && target != nullptr)
        layCurve (*target, frame, gradient, count);
    else if (spectrumShape != bars)
    {
        // Between whole device pixels the curve goes through JUCE's paths: glow, area, stroke.
        spectrumSmoothPath (strokePath, p);
        if (WidgetPaint::glowOn())
            for (const auto& stroke : kSpectrumGlowStrokes)
            {
                paintIn (juce::jlimit (0.0f, 1.0f, stroke.factor * frame.glowBoost * WidgetPaint::glowAmount()));
                g.strokePath (strokePath, juce::PathStrokeType (stroke.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            }

        if (spectrumShape == curve)
        {
            // The area is the curve closed down to the bottom edge. The copy leaves the stroke
            // path open, so the final stroke does not run along the sides and the bottom.
            fillPath = strokePath;
            fillPath.lineTo (p[n - 1].x, frame.bottom);
            fillPath.lineTo (p[0].x, frame.bottom);
            fillPath.closeSubPath();
            buildAreaColours (frame, count);
            if (! fillImage.isValid() || fillImage.getWidth() != count)
                fillImage = juce::Image (juce::Image::ARGB, count, 1, true);
            {
                // The block ends the pixel access before the image is used as a fill.
                const juce::Image::BitmapData pixels (fillImage, juce::Image::BitmapData::writeOnly);
                for (int i = 0; i < count; ++i)
                    pixels.setPixelColour (i, 0, areaColours[(size_t) i]);
            }
            // An image fill repeats, so a single row of colours covers the full height. The
            // translation puts its first pixel on the first inner column.
            g.setFillType (juce::FillType (fillImage, juce::AffineTransform::translation (kSpectrumInset, kSpectrumInset)));
            g.fillPath (fillPath);
        }

        paintIn (1.0f);
        g.strokePath (strokePath, juce::PathStrokeType (kSpectrumStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (spectrumPeakHold && target != nullptr)
        layGhost (*target, frame);
    else if (spectrumPeakHold)
    {
        spectrumSmoothPath (peakPath, plot.peaks);
        g.setColour (frame.look.label.withAlpha (kSpectrumGhostAlpha));
        g.strokePath (peakPath, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    paintGuideLabels (g, frame, true);
    paintNote (g, { kSpectrumInset, kSpectrumInset, frame.w, frame.h }, frame.sampleRate);
}

void SpectrumWidget::buildAreaColours (const Frame& frame, int count)
{
    const auto accent = frame.look.accent;
    areaColours.resize ((size_t) count);
    size_t pair = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto hf = highlight.factor (valueAt ((float) i + kSpectrumInset, pair));
        // On a light look a factor below 1 leaves the colour alone and only thins the alpha: 0.5
        // gives a gain of 1 and, with a fill alpha of 0.85, an alpha of 0.425. Otherwise the
        // factor acts on both.
        const auto gain = frame.look.light ? juce::jmax (hf, 1.0f) : hf;
        areaColours[(size_t) i] = SpectrumGeometry::brighten (columnColour (i, count, accent), gain).withAlpha (juce::jmin (1.0f, hf * frame.fillAlpha));
    }
}

// Scales the points to device pixels and samples the smoothed curve once per device column. With a
// margin of 3, a width of 294 and a scale of 2, the first column is 6 and the count is 594 - 6 =
// 588. The caller's vectors are refilled, so their memory is reused from frame to frame.
SpectrumWidget::Columns SpectrumWidget::sampleColumns (const std::vector<juce::Point<float>>& points, const Frame& frame, std::vector<juce::Point<float>>& pointsInPixels, std::vector<float>& heights) const
{
    const auto s = layerScale;
    pointsInPixels.clear();
    for (const auto& point : points)
        pointsInPixels.push_back (point * s);
    const auto x0 = (int) SpectrumGeometry::roundEven (kSpectrumInset * s);
    const auto count = juce::jmax (1, (int) SpectrumGeometry::roundEven ((kSpectrumInset + frame.w) * s) - x0);
    MeterSpans::sampleSmoothCurve (pointsInPixels, (float) x0, count, heights);
    return { x0, count };
}

void SpectrumWidget::layCurve (juce::Image& target, const Frame& frame, const juce::ColourGradient& gradient, int count)
{
    const auto s = layerScale;
    const auto [x0, columns] = sampleColumns (plot.curve, frame, pointsPx, columnY);

    curveColours.resize ((size_t) columns);
    // Takes the colour at the column's centre, converted back to logical pixels and then to a
    // fraction of the inner width.
    for (int k = 0; k < columns; ++k)
        curveColours[(size_t) k] = colorMap == 0 ? frame.look.accent : gradient.getColourAtPosition ((((float) (x0 + k) + 0.5f) / s - kSpectrumInset) / juce::jmax (frame.w, 1.0f));
    curveStrokes.clear();
    if (WidgetPaint::glowOn())
        for (const auto& stroke : kSpectrumGlowStrokes)
            curveStrokes.push_back ({ stroke.width * s, juce::jlimit (0.0f, 1.0f, stroke.factor * frame.glowBoost * WidgetPaint::glowAmount()) });
    // Must come before the main stroke is added: the size at this moment counts only the glow
    // strokes, which places the area above them and below the stroke. The colours are passed by
    // address, so filling the vector further down still reaches `layInto`.
    const CurveGlow::Area area { .bottom = frame.bottom * s, .strokesBelow = curveStrokes.size(), .colours = &deviceAreaColours };
    curveStrokes.push_back ({ kSpectrumStroke * s, 1.0f });
    if (spectrumShape == curve)
    {
        // Each logical column's colour over the device columns it spans.
        buildAreaColours (frame, count);
        deviceAreaColours.resize ((size_t) columns);
        // At a scale of 2 with x0 = 6, device column 3 has its centre at 9.5 / 2 - 3 = 1.75 and
        // takes logical column 1.
        for (int k = 0; k < columns; ++k)
            deviceAreaColours[(size_t) k] = areaColours[(size_t) juce::jlimit (0, count - 1, (int) std::floor (((float) (x0 + k) + 0.5f) / s - kSpectrumInset))];
    }

    curveLayers.layInto (target, x0, columnY, curveStrokes, curveColours, spectrumShape == curve ? &area : nullptr);
}

void SpectrumWidget::layGhost (juce::Image& target, const Frame& frame)
{
    const auto x0 = sampleColumns (plot.peaks, frame, peakPointsPx, peakColumnY).x0;
    // A single stroke, one logical pixel wide, with the same alpha as the ghost on the other
    // routes.
    ghostStrokes.assign (1, { layerScale, (float) kSpectrumGhostAlpha / 255.0f });
    ghostColours.assign (1, frame.look.label);
    curveLayers.layInto (target, x0, peakColumnY, ghostStrokes, ghostColours);
}

// Describes the frame as rectangles in device pixels, one list for the body and one for what
// glows, and has them rendered to an image. Nothing touches `g` until that has succeeded, so after
// false the caller can draw the same frame another way.
bool SpectrumWidget::paintDevice (juce::Graphics& g, const Frame& frame)
{
    const auto s = AnalyserLook::pixelScale (g);
    const auto accent = frame.look.accent;
    const auto glowOn = WidgetPaint::glowOn();
    const auto& p = plot.curve;
    const auto n = p.size();

    pointsPx.clear();
    for (const auto& point : p)
        pointsPx.push_back (point * s);
    const auto x0 = (int) SpectrumGeometry::roundEven (kSpectrumInset * s);
    auto count = (int) SpectrumGeometry::roundEven ((kSpectrumInset + frame.w) * s) - x0;
    if (count < 2)
        count = 1;
    const auto bottomPx = frame.bottom * s;
    const auto heightPx = juce::jmax (frame.h * s, 1.0f);
    const auto bottomEdge = std::ceil (bottomPx);
    buildColourTable (count);
    bodySpans.clear();
    glowSpans.clear();
    // The factor of the strongest highlight value. Dividing by it gives the strongest part of the
    // glow full alpha and the others their share, while `glowBoost` carries the overall strength.
    // The lower limit keeps the divisor above 0.
    const auto norm = frame.highlightOn ? juce::jmax (highlight.factor (juce::jmax (0.0f, *std::max_element (plot.values.begin(), plot.values.end()))), 0.001f) : 1.0f;

    if (spectrumShape != curve)
    {
        for (size_t k = 0; k < n; ++k)
        {
            const auto x = pointsPx[k].x, y = pointsPx[k].y;
            if (! (y < bottomPx))
                continue;
            const auto x0k = SpectrumGeometry::roundEven (x);
            // The scale stands for one logical pixel, the width of the last bar.
            const auto nextX = k + 1 < n ? pointsPx[k + 1].x : x + s;
            const auto width = juce::jmax (SpectrumGeometry::roundEven (nextX) - x0k, 1.0f);
            const auto c = columnColour ((int) x0k - x0, count, accent);
            const auto hf = highlight.factor (plot.values[k]);
            const auto dimByAlpha = frame.look.light && hf <= 1.0f;
            const auto b = (juce::jlimit (0.0f, 1.0f, (bottomPx - y) / heightPx) * kSpectrumBarShade + (1.0f - kSpectrumBarShade)) * (dimByAlpha ? 1.0f : hf);
            const auto alpha = dimByAlpha ? hf : 1.0f;
            const auto top = std::floor (y);
            const auto capH = juce::jmax (1.0f, juce::jmin (bottomEdge - top, SpectrumGeometry::roundEven ((juce::jmax (hf - 1.0f, 0.0f) * 3.0f + 2.0f) * s)));
            const auto cap = SpectrumGeometry::brighten (c, kSpectrumCapGain * b).withAlpha (alpha);
            bodySpans.push_back ({ x0k, top, x0k + width, bottomEdge, SpectrumGeometry::brighten (c, b).withAlpha (alpha), 0 });
            // The cap follows its body in the list because it covers the body's upper end.
            bodySpans.push_back ({ x0k, top, x0k + width, top + capH, cap, 0 });
            // Bars feed the glow only when they are drawn alone; together with the curve, the
            // curve is what glows.
            if (spectrumShape == bars && glowOn)
                glowSpans.push_back ({ x0k, top, x0k + width, top + capH, cap.withAlpha (juce::jlimit (0.0f, 1.0f, hf / norm * alpha)), 0 });
        }
    }

    if (spectrumShape != bars)
    {
        MeterSpans::sampleSmoothCurve (pointsPx, (float) x0, count, columnY);
        size_t pair = 0;
        for (int k = 0; k < count; ++k)
        {
            const auto x = (float) (x0 + k);
            const auto c = columnColour (k, count, accent);
            const auto hf = highlight.factor (valueAt (x / s, pair));
            // The curve's heights at the column's left and right edges. Neighbouring columns share
            // an edge, so `columnY` must hold one value more than there are columns.
            const auto ya = columnY[(size_t) k], yb = columnY[(size_t) k + 1];
            if (spectrumShape == curve)
            {
                const auto top = juce::jmin (ya, yb), low = juce::jmax (ya, yb);
                const auto colour = SpectrumGeometry::brighten (c, frame.look.light ? juce::jmax (hf, 1.0f) : hf).withAlpha (juce::jmin (1.0f, hf * frame.fillAlpha));
                if (bottomPx > top)
                {
                    // A nearly level column: one pixel centred on the curve, then the rest down to
                    // the bottom. With top = 40 and bottom = 93 these are 39.5 to 40.5 and 40.5 to
                    // 93. The pieces meet without overlapping, as the translucent colour would
                    // otherwise show twice.
                    if (low - top < 0.001f)
                    {
                        // Less than a pixel of area is left here, so it becomes one strip from the
                        // curve to the bottom edge.
                        if (bottomPx - top < 1.0f)
                        {
                            MeterSpans::column (bodySpans, x, x + 1.0f, top, bottomPx, colour);
                        }
                        else
                        {
                            bodySpans.push_back ({ x, top - 0.5f, x + 1.0f, top + 0.5f, colour, 1 });
                            if (top + 0.5f < bottomPx)
                                bodySpans.push_back ({ x, top + 0.5f, x + 1.0f, bottomPx, colour, 0 });
                        }
                    }
                    else
                    {
                        // On a slope the upper piece spans the column's whole rise and half a
                        // pixel beyond at each end: a curve from 40 to 44 gives 39.5 to 44.5. It
                        // stops at the bottom edge if that comes first.
                        const auto e = juce::jmin (bottomPx, low + 0.5f);
                        if (e > top - 0.5f)
                            bodySpans.push_back ({ x, top - 0.5f, x + 1.0f, e, colour, 1 });
                        if (bottomPx > e)
                            bodySpans.push_back ({ x, e, x + 1.0f, bottomPx, colour, 0 });
                    }
                }
            }
            // Added after the column's area so that the line lies over it. The line keeps the
            // plain column colour; the highlight shows in the area and the glow.
            MeterSpans::strokeColumn (bodySpans, x, x + 1.0f, ya, yb, kSpectrumStroke * s, c);
            if (glowOn)
                MeterSpans::strokeColumn (glowSpans, x, x + 1.0f, ya, yb, kSpectrumStroke * s, frame.highlightOn ? MeterSpans::scaledAlpha (c, hf / norm) : c);
        }
    }

    // Comes after bars and curve in the list, so the held peaks lie on top of both.
    if (spectrumPeakHold && plot.peaks.size() >= 2)
    {
        peakPointsPx.clear();
        for (const auto& point : plot.peaks)
            peakPointsPx.push_back (point * s);
        MeterSpans::sampleSmoothCurve (peakPointsPx, (float) x0, count, peakColumnY);
        const auto ghost = frame.look.label.withAlpha (kSpectrumGhostAlpha);
        for (int k = 0; k < count; ++k)
            MeterSpans::strokeColumn (bodySpans, (float) (x0 + k), (float) (x0 + k) + 1.0f, peakColumnY[(size_t) k], peakColumnY[(size_t) k + 1], s, ghost);
    }

    juce::Image rendered;
    if (! AnalyserLook::renderSpans (board, renderer, { getLocalBounds(), s, bodySpans, glowSpans, { .size = kSpectrumGlowSize, .strength = frame.glowBoost, .feather = kSpectrumGlowFeather }, "spectrum" }, rendered))
        return false;
    // From here the frame is certain to be complete. The backdrop goes under the rendered image,
    // labels and note over it.
    paintBackdrop (g, frame);
    AnalyserLook::drawRendered (g, rendered, getLocalBounds(), s);
    paintGuideLabels (g, frame, true);
    paintNote (g, { kSpectrumInset, kSpectrumInset, frame.w, frame.h }, frame.sampleRate);
    return true;
}

void SpectrumWidget::resized()
{
    // At the scale of the last paint, 1 before the first.
    prepareFrameImages (juce::roundToInt ((float) getWidth() * layerScale), juce::roundToInt ((float) getHeight() * layerScale));
}

// Makes both images fit the given size in device pixels, and does nothing if they already do. A
// size below 1 or above the limit releases them and returns false, which sends `paintComposed`
// back to direct drawing.
bool SpectrumWidget::prepareFrameImages (int w, int h)
{
    if (w < 1 || h < 1 || w > kMaxFrameSide || h > kMaxFrameSide)
    {
        frameImage = {};
        backdropImage = {};
        backdropInputs = {};
        return false;
    }
    // Checking one image is enough, because both are always replaced or released together.
    if (frameImage.getWidth() == w && frameImage.getHeight() == h)
        return true;
    // Written through once now: fresh memory costs its first touch of every page, a spike in
    // whichever frame would touch it first.
    for (auto* image : { &frameImage, &backdropImage })
    {
        *image = juce::Image (juce::Image::ARGB, w, h, false);
        image->clear (image->getBounds());
    }
    // The new backdrop image is blank. If the recorded inputs were kept, an unchanged look would
    // count as already drawn and the backdrop would stay empty.
    backdropInputs = {};
    return true;
}

// Computes the readout on first use after `readoutStale` is raised and returns the kept result
// until then, so several callers in one frame share one analysis. The returned reference is to a
// member that the next refresh changes.
const PeakReadout& SpectrumWidget::spectrumReadout() const
{
    if (readoutStale)
    {
        readoutStale = false;
        readMono (tap, readoutLeft, readoutRight, readoutMid, PeakReadout::kSize);
        readout.process (readoutMid.data(), PeakReadout::kSize, tap.sampleRate.load());
    }
    return readout;
}

juce::String SpectrumWidget::noteReadout() const
{
    // Empty when the note is switched off or the analyser is too small to plot, and then the
    // readout is not computed at all.
    return showNote && analyser.size > 3 ? spectrumReadout().text() : juce::String();
}

void SpectrumWidget::paintNote (juce::Graphics& g, juce::Rectangle<float> inner, double)
{
    const auto text = noteReadout();
    if (text.isEmpty())
        return;

    g.setColour (AnalyserLook::coloursFor (*this).text);
    g.setFont (lookContext().widgetFont (fontFamily, kSpectrumNoteFontPx, 600));
    const auto w = inner.getWidth(), h = inner.getHeight();
    // The rectangle is in the widget's coordinates; only the size of `inner` is used. It runs from
    // x = 9 to the inner width less 3, which is 6 pixels inside the inner area's right edge. The
    // limits keep its size from going negative in a tiny widget.
    g.drawText (text, juce::Rectangle<float> (9.0f, 9.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmin (juce::jmax (h - 12.0f, 0.0f), 16.0f)), juce::Justification::topRight, true);
}
