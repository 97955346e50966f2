/*
 * Lays twelve discs on a ring, joins the lit ones with a glowing polygon, and turns clicks into
 * pitch classes. Everything drawn, picked or invalidated is worked out afresh from the chord
 * fields and the component's size through geometryFor, rootPosition, isLit and edges, so painting,
 * hit testing and repaint areas agree. Paint goes from back to front: polygon glow, edges, disc
 * glows, discs. Only the glows and disc pictures are kept between paints. A chord change should go
 * through showChord, which measures the affected area on both sides of the swap.
 */
#include "widgets/harmony/CircleOfFifthsChart.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"
#include "look/WidgetPaint.h"
#include "look/fx/SoftwareTarget.h"
#include "music/NoteNames.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Shared by the layout, the disc looks, the glow tint, hit testing and the repaint area.
// geometryFor reserves room for it on the ring, so a larger value also shrinks the ring.
constexpr float kRootScale = 1.2f;
constexpr juce::uint8 kEdgeAlpha = 0x8C;
constexpr float kEdgeWidth = 2.0f;
// About 38 percent opaque (97 of 255), for lit discs that are not emphasised.
constexpr juce::uint8 kLitAlpha = 0x61;
constexpr float kPickSlack = 6.0f;
constexpr float kTieSlack = 1.0e-3f; // squared pixels: distances this close are equal

// Spreads the accent over the ring by position, not by pitch class: position 0 takes the start of
// the paint and position 11 its end. The two ends of a gradient therefore meet at the top of the
// circle.
juce::Colour accentAt (int position)
{
    return juce::Colour (WidgetPaint::accent().at ((float) position / 11.0f));
}

/** The accent of a lit disc or edge as it is drawn: seen on the widget's backdrop even when the
    accent is as light (or as dark) as the backdrop itself. */
juce::Colour markAt (int position, const Theme& theme)
{
    return ReadableText::markOn (accentAt (position), juce::Colour (theme.bgDeepest));
}
} // namespace

// Steps of 30 degrees, turned back a quarter so that position 0 is at the top. Position 3 gives
// (3/6 - 0.5) * pi = 0, the rightmost point, and since y grows downwards, rising positions run
// clockwise.
juce::Point<float> CircleOfFifthsChart::Geometry::centre (int position) const
{
    const auto angle = ((float) position / 6.0f - 0.5f) * juce::MathConstants<float>::pi;
    return { cx + R * std::cos (angle), cy + R * std::sin (angle) };
}

CircleOfFifthsChart::CircleOfFifthsChart()
{
    for (auto& glow : discGlows)
        glow = std::make_unique<Bloom::Halo> (Bloom::Profile::Node);
}

int CircleOfFifthsChart::discGlowRenders() const
{
    int renders = 0;
    for (const auto& glow : discGlows)
        renders += glow->scratchRenders();
    return renders;
}

// Returns a default Geometry with valid false when either side is under kMinSide; callers test
// valid before using the other values.
CircleOfFifthsChart::Geometry CircleOfFifthsChart::geometryFor (int width, int height)
{
    Geometry g;
    if (width < kMinSide || height < kMinSide)
        return g;

    g.s = (float) std::min (width, height);
    // For a 200 px side r is 13.6. The lower limit takes over on small charts and the upper one on
    // sides above roughly 823 px.
    g.r = juce::jlimit (9.0f, 56.0f, 0.068f * g.s);
    // The ring leaves room for a disc grown to root size plus 8 px, so highlighting the root never
    // moves the ring. With a 200 px side R is 100 - 16.32 - 8 = 75.68; at the smallest side of 60
    // it is 11.2 against a disc radius of 9.
    g.R = 0.5f * g.s - kRootScale * g.r - 8.0f;
    g.cx = (float) width / 2.0f;
    g.cy = (float) height / 2.0f;
    g.valid = g.r <= g.R;
    return g;
}

bool CircleOfFifthsChart::isLit (int position) const
{
    // The range test comes before the mapping because positionOf wraps: a value of 12 would
    // otherwise map to position 0 and light C.
    return std::any_of (pitchClasses.begin(), pitchClasses.end(), [position] (int pc)
                        { return pc >= 0 && pc < kPositions && positionOf (pc) == position; });
}

int CircleOfFifthsChart::rootPosition() const
{
    return rootPc >= 0 && rootPc < kPositions ? positionOf (rootPc) : -1;
}

// Walking the positions in order makes the polygon follow the ring instead of the order of the
// pitch classes. C major (0, 4, 7) lights positions 0, 4 and 1, which gives the edges 0-1, 1-4 and
// 4-0.
std::vector<std::pair<int, int>> CircleOfFifthsChart::edges() const
{
    std::vector<int> lit;
    for (int j = 0; j < kPositions; ++j)
        if (isLit (j))
            lit.push_back (j);

    std::vector<std::pair<int, int>> result;
    // Two lit discs are handled apart because the wrapping loop would give the same edge twice,
    // once in each direction, and the translucent line would be painted over itself.
    if (lit.size() == 2)
        result.emplace_back (lit[0], lit[1]);
    else if (lit.size() >= 3)
        for (size_t i = 0; i < lit.size(); ++i)
            result.emplace_back (lit[i], lit[(i + 1) % lit.size()]);
    return result;
}

// Resolves the fields and theme into plain values, so that painting a disc and keying its picture
// work from the same data.
CircleOfFifthsChart::DiscLook CircleOfFifthsChart::discLook (int position, const Geometry& geometry) const
{
    const auto& theme = LookContext::of (*this).theme();
    const bool isRoot = position == rootPosition();
    DiscLook look;
    // Size depends on the root alone, not on being lit: a highlighted root that is absent from the
    // sounding notes is still drawn larger, in the unlit colours.
    look.radius = highlightRoot && isRoot ? kRootScale * geometry.r : geometry.r;
    look.lit = isLit (position);
    // Without root highlighting each lit disc is emphasised; with it only a lit root is, and the
    // other lit discs fall back to the translucent fill.
    look.emphasised = look.lit && (! highlightRoot || isRoot);

    const auto c = markAt (position, theme);
    if (look.emphasised)
        look.fill = c;
    else if (look.lit)
        look.fill = c.withAlpha (kLitAlpha);
    else
        look.fill = juce::Colour (theme.bgElevated);

    look.outline = look.lit ? c : juce::Colour (theme.textTertiary);
    look.outlineWidth = look.lit ? 2.0f : 1.0f;
    // A lit disc's letter follows what its fill looks like over the disc's backdrop: an accent may
    // be as light as white or as dark as the theme itself.
    const auto seen = juce::Colour (theme.bgDeepest).overlaidWith (look.fill);
    if (look.emphasised)
        look.label = ReadableText::on (seen);
    else
        look.label = look.lit ? ReadableText::preferredOn (juce::Colour (theme.textPrimary), seen) : juce::Colour (theme.textSecondary);
    look.text = NoteNames::pitchClassName (pitchClassAt (position), nameStyle, sharps);
    return look;
}

Bloom::EmitterTint CircleOfFifthsChart::glowTint (const Geometry& geometry) const
{
    // The glow is tinted by where each lit disc and edge sits, so a gradient accent glows in the
    // colours of the discs that throw it.
    Bloom::EmitterTint tint (std::max (geometry.r, 1.0f));
    const int root = rootPosition();
    for (int j = 0; j < kPositions; ++j)
    {
        if (! isLit (j))
            continue;
        const auto p = geometry.centre (j);
        const auto c = accentAt (j).withAlpha ((juce::uint8) 0xFF);
        // A disc enters as a segment of no length with the disc's radius, while the edges below
        // enter as segments of zero radius. The enlarged root needs its own radius here to match
        // what discLook draws.
        tint.addSegment (p, p, c, c, highlightRoot && j == root ? kRootScale * geometry.r : geometry.r);
    }
    for (const auto& [a, b] : edges())
        tint.addSegment (geometry.centre (a), geometry.centre (b), accentAt (a).withAlpha ((juce::uint8) 0xFF), accentAt (b).withAlpha ((juce::uint8) 0xFF), 0.0f);
    return tint;
}

juce::Colour CircleOfFifthsChart::glowColourOf (const Bloom::EmitterTint& tint) const
{
    const auto& theme = LookContext::of (*this).theme();
    return tint.hasColour && ! tint.mixed ? juce::Colour (0xFF000000u | tint.firstColour) : juce::Colour (theme.accent);
}

// Tests against the drawn radii, including the enlarged root, and compares squared distances to
// avoid square roots.
int CircleOfFifthsChart::pickAt (juce::Point<float> point) const
{
    const auto geometry = geometryFor (getWidth(), getHeight());
    if (! geometry.valid)
        return -1;

    const int root = rootPosition();
    int best = -1;
    float bestDistance = 0.0f;
    for (int j = 0; j < kPositions; ++j)
    {
        const float rho = highlightRoot && j == root ? kRootScale * geometry.r : geometry.r;
        const float reach = rho + kPickSlack;
        // Several discs can be within reach at once, so the loop cannot stop at the first hit. On
        // a 60 px chart neighbouring centres are about 5.8 px apart while the reach is 15 px.
        const float d = point.getDistanceSquaredFrom (geometry.centre (j));
        // Clearly nearer only, so a tie (within rounding) keeps the lower position.
        if (d <= reach * reach && (best < 0 || d < bestDistance - kTieSlack))
        {
            best = j;
            bestDistance = d;
        }
    }
    return best < 0 ? -1 : pitchClassAt (best);
}

// Picks on release, at the position of the release, and reports unlit discs as well as lit ones.
// Points outside the reach of a disc are ignored.
void CircleOfFifthsChart::mouseUp (const juce::MouseEvent& event)
{
    if (! onKeyPicked)
        return;

    const int pc = pickAt (event.position);
    if (pc >= 0)
        onKeyPicked (pc);
}

void CircleOfFifthsChart::paintDiscGlows (juce::Graphics& g, const Geometry& geometry, const std::array<DiscLook, kPositions>& discs, const Bloom::EmitterTint& tint, juce::Colour glowColour)
{
    // The blur size comes from the ordinary radius even for an enlarged root, so the glow's reach
    // is the same for each disc and can be computed once before the loop.
    const float size = 2.0f * geometry.r;
    const int feather = std::max (0, juce::roundToInt (1.3f * geometry.r));
    // Each glow's area holds all the light its disc throws plus the fade band, so only a side
    // cut by the chart's border fades, as one glow over the whole chart would there.
    const auto widest = Bloom::layersFor (Bloom::Profile::Node, size, WidgetPaint::glowAmount(), 1.0f)[0].radius;
    const auto reach = (float) std::ceil (3.0f * Bloom::sigmaFor (widest, 1.0f)) + 2.0f + (float) feather;

    for (int j = 0; j < kPositions; ++j)
    {
        const auto& disc = discs[(size_t) j];
        if (! disc.lit)
            continue;
        const auto p = geometry.centre (j);
        const juce::Rectangle<float> box (p.x - disc.radius, p.y - disc.radius, 2.0f * disc.radius, 2.0f * disc.radius);
        juce::Path dot;
        dot.addEllipse (box);

        auto& glow = *discGlows[(size_t) j];
        // Clipped to the chart because the glow may stick out past the border. The area starts
        // from the disc's own radius, so a root that grows gets a larger one.
        glow.area = box.expanded (reach).getSmallestIntegerContainer().getIntersection (getLocalBounds());
        glow.feather = feather;
        // Where the accent's colours mix, each disc glows in its own, as the mixed tint is there.
        glow.render (g, dot, tint.mixed ? accentAt (j).withAlpha ((juce::uint8) 0xFF) : glowColour, size, 1.0f);
    }
}

// Must cover at least what paint draws for the chord. If a glow, stroke or disc there gets larger,
// this has to follow, or remains of the old chord stay on screen.
juce::RectangleList<int> CircleOfFifthsChart::chordArea() const
{
    juce::RectangleList<int> area;
    const auto geometry = geometryFor (getWidth(), getHeight());
    if (! geometry.valid)
        return area;

    // How far a glow of this size reaches past its shape, as paint lays it (three sigmas of its
    // widest layer at any scale, plus the fade band), with a pixel or two to spare for rounding.
    const auto glowReach = [] (float size, int feather)
    {
        int widest = 0;
        for (const auto& layer : Bloom::layersFor (Bloom::Profile::Node, size, WidgetPaint::glowAmount(), 1.0f))
            widest = std::max (widest, layer.radius);
        return (float) std::ceil (3.0f * Bloom::sigmaFor (widest, 1.0f)) + 4.0f + (float) feather;
    };
    const auto bounds = getLocalBounds();
    const auto add = [&] (juce::Rectangle<float> box)
    {
        area.add (box.getSmallestIntegerContainer().getIntersection (bounds));
    };

    const float r = geometry.r;
    const auto discReach = glowReach (2.0f * r, std::max (0, juce::roundToInt (1.3f * r)));
    const int root = rootPosition();
    for (int j = 0; j < kPositions; ++j)
    {
        const bool lit = isLit (j);
        // A highlighted root changes size even when unlit, so it counts as part of the chord's
        // area.
        if (! lit && ! (highlightRoot && j == root))
            continue;
        const float radius = highlightRoot && j == root ? kRootScale * r : r;
        // An unlit root is only grown: its outline's stroke and edge reach past the radius.
        add (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (geometry.centre (j)).expanded (lit ? discReach : 4.0f));
    }

    // The size matches the one paint passes for the polygon glow. The fade band is left out
    // because that glow's area is the whole chart, not a box around the edges.
    const auto lineReach = glowReach (0.8f * r, 0) + kEdgeWidth;
    for (const auto& [a, b] : edges())
        add (juce::Rectangle<float> (geometry.centre (a), geometry.centre (b)).expanded (lineReach));
    return area;
}

// Swaps instead of copying: the caller gets the previous pitch classes back in its vector, along
// with that vector's storage. The values should already be distinct and ascending.
void CircleOfFifthsChart::showChord (std::vector<int>& newPitchClasses, int newRootPc)
{
    // Taken before the swap, since chordArea reads the current fields; afterwards the old chord's
    // discs and edges could no longer be located.
    auto area = chordArea();
    pitchClasses.swap (newPitchClasses);
    rootPc = newRootPc;
    area.add (chordArea());
    // One rectangle: painting through the many pieces of the exact area clips every disc,
    // glow and stroke to each piece, which costs more than the few pixels it saves.
    repaint (area.getBounds());
}

void CircleOfFifthsChart::paint (juce::Graphics& g)
{
    const auto geometry = geometryFor (getWidth(), getHeight());
    if (! geometry.valid)
        return;

    const float r = geometry.r;
    const auto lines = edges();
    const auto& theme = LookContext::of (*this).theme();

    // Looks are settled once up front, because both the glow pass and the disc pass need them.
    std::array<DiscLook, kPositions> discs;
    for (int j = 0; j < kPositions; ++j)
        discs[(size_t) j] = discLook (j, geometry);

    const auto tint = glowTint (geometry);
    // The tint has to reach the line glow before renderSegments draws with it.
    tint.applyTo (lineGlow);
    const auto glowColour = glowColourOf (tint);

    std::vector<juce::Line<float>> polygon;
    for (const auto& [a, b] : lines)
        polygon.emplace_back (geometry.centre (a), geometry.centre (b));

    lineGlow.area = getLocalBounds();
    lineGlow.feather = std::max (0, juce::roundToInt (0.8f * r));
    lineGlow.renderSegments (g, polygon, glowColour, 0.8f * r, kEdgeWidth);

    for (const auto& [a, b] : lines)
    {
        const auto ca = markAt (a, theme), cb = markAt (b, theme);
        const auto pa = geometry.centre (a), pb = geometry.centre (b);
        // Alpha is masked out since both ends get the same edge alpha anyway. Equal colours take a
        // plain fill, and a gradient is set up only when the ends differ.
        if ((ca.getARGB() & 0xFFFFFFu) == (cb.getARGB() & 0xFFFFFFu))
            g.setColour (ca.withAlpha (kEdgeAlpha));
        else
            g.setGradientFill (juce::ColourGradient (ca.withAlpha (kEdgeAlpha), pa, cb.withAlpha (kEdgeAlpha), pb, false));
        g.drawLine ({ pa, pb }, kEdgeWidth);
    }

    if (WidgetPaint::glowOn())
        paintDiscGlows (g, geometry, discs, tint, glowColour);

    // On whole device pixels each disc is drawn from a picture of its look, unscaled.
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Exact factors of 1 and 2 use pictures. A fractional factor such as 1.25 gives 0, and the
    // disc is then painted directly.
    const int scale = physical == 1.0f ? 1 : (physical == 2.0f ? 2 : 0);
    for (int j = 0; j < kPositions; ++j)
    {
        if (discPicturesEnabled && scale > 0)
            drawDiscPicture (g, j, discs[(size_t) j], geometry.centre (j), scale);
        else
            paintDisc (g, discs[(size_t) j], geometry.centre (j));
    }
}

juce::Font CircleOfFifthsChart::discFont (const DiscLook& disc) const
{
    // The letter scales with the drawn disc: a radius of 13.6 gives 12.92, and the enlarged root's
    // 16.32 gives about 15.5.
    return LookContext::of (*this).widgetMonoFont (fontFamily, juce::jlimit (9.0f, 40.0f, 0.95f * disc.radius), 600);
}

// Also used to fill the kept pictures, so whatever it reads must be part of the key in
// drawDiscPicture.
void CircleOfFifthsChart::paintDisc (juce::Graphics& g, const DiscLook& disc, juce::Point<float> p) const
{
    const auto& theme = LookContext::of (*this).theme();
    const float rho = disc.radius;
    const float inner = std::max (2.0f * rho - 2.0f, 0.0f);

    // The opaque backing hides the edge lines that run to the disc's centre, which a translucent
    // fill would let through. It is inset by 1 px so that its colour does not show around the rim.
    g.setColour (juce::Colour (theme.bgDeepest));
    g.fillEllipse (p.x - rho + 1.0f, p.y - rho + 1.0f, inner, inner);

    const juce::Rectangle<float> box (p.x - rho, p.y - rho, 2.0f * rho, 2.0f * rho);
    g.setColour (disc.fill);
    g.fillEllipse (box);
    g.setColour (disc.outline);
    g.drawEllipse (box, disc.outlineWidth);

    g.setFont (discFont (disc));
    g.setColour (disc.label);
    g.drawFittedText (disc.text, box.toNearestInt(), juce::Justification::centred, 1, 0.7f);
}

void CircleOfFifthsChart::drawDiscPicture (juce::Graphics& g, int j, const DiscLook& disc, juce::Point<float> p, int scale)
{
    const auto font = discFont (disc);
    // The key covers what paintDisc depends on: place, radius, colours, stroke, text, font and
    // scale. An input left out would let an outdated picture be drawn after it changes. The centre
    // counts because its fraction of a pixel affects the anti-aliasing.
    auto key = Bloom::hashCombine (Bloom::packPoint (p.x, p.y), Bloom::quantised (disc.radius, 1024.0f));
    for (const auto colour : { disc.fill, disc.outline, disc.label, juce::Colour (LookContext::of (*this).theme().bgDeepest) })
        key = Bloom::hashCombine (key, colour.getARGB());
    key = Bloom::hashCombine (key, Bloom::quantised (disc.outlineWidth, 64.0f));
    key = Bloom::hashCombine (key, (juce::uint64) disc.text.hashCode64());
    key = Bloom::hashCombine (key, (juce::uint64) (font.getTypefaceName() + "/" + font.getTypefaceStyle()).hashCode64());
    key = Bloom::hashCombine (key, Bloom::quantised (font.getHeight(), 64.0f));
    key = Bloom::hashCombine (key, (juce::uint64) scale);
    // Zero marks a slot that has not been filled yet; a real key of zero would match such a slot
    // and draw its null image.
    if (key == 0)
        key = 1;

    auto& kept = discPictures[(size_t) j];
    auto* picture = std::find_if (kept.begin(), kept.end(), [key] (const DiscPicture& d)
                                  { return d.key == key; });
    if (picture == kept.end())
    {
        // Overwrites the slots in turn, 0, 1, 2, then 0 again, whichever was used last. A fourth
        // look for a position replaces the oldest picture.
        picture = &kept[(size_t) nextPicture[(size_t) j]];
        nextPicture[(size_t) j] = (nextPicture[(size_t) j] + 1) % kLooksKept;
        // The outline's stroke and its anti-aliased edge reach past the radius.
        const auto bounds = (juce::Rectangle<float> (2.0f * disc.radius, 2.0f * disc.radius).withCentre (p).expanded (disc.outlineWidth + 2.0f) * (float) scale)
                                .getSmallestIntegerContainer();
        picture->key = key;
        picture->origin = bounds.getPosition();
        picture->image = juce::Image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
        juce::Graphics pg (picture->image);
        // Scales chart coordinates to device pixels, then moves the picture's origin to the
        // image's corner, so paintDisc can use the same centre as on the chart.
        pg.addTransform (juce::AffineTransform::scale ((float) scale).translated ((float) -bounds.getX(), (float) -bounds.getY()));
        paintDisc (pg, disc, p);
        ++pictureRenders;
    }

    juce::Graphics::ScopedSaveState state (g);
    // Image drawing follows the current opacity, which the translucent edge colours set earlier
    // would otherwise lower.
    g.setOpacity (1.0f);
    SoftwareTarget::drawOnDevicePixels (g, picture->image, picture->origin, (float) scale);
}
