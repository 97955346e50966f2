// The grand's photographic look: ivory keys in perspective with their shading and seams, black
// keys with side faces, lip and grain, and the shadows cast on the white keys. The costly layers
// are images at the physical pixel scale, kept under 64-bit keys; each white key draws its slice.

#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include "look/fx/GlowRenderer.h"
#include "look/fx/GpuFx.h"
#include "look/glow/ImagePart.h"
#include "widgets/keyboard/KeyPaint.h"

#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
// Spread the down-key hashes differently, so the two shadow keys never coincide.
constexpr juce::uint64 kBlackShadowMix = 0x9E3779B97F4A7C15ull;
constexpr juce::uint64 kPressShadowMix = 0xC2B2AE3D27D4EB4Full;

// The front-edge gradient in paintPhotoBed writes the same RGB out as literals, so a change of
// tone has to be made in both places.
const juce::Colour kWoodShade { 0xFF3A2E22 };
const juce::Colour kSeam { 0xFF1E1A17 };

// Pixel scale the cached layers are built at. The floor of 1 keeps them at no fewer pixels than
// the component has units.
float physicalScale (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// Gathers the rectangles into one shape. Overlaps stay filled under the path's default non-zero
// winding, so two shadows that meet do not darken twice.
juce::Path pathOf (const std::vector<juce::Rectangle<float>>& shapes)
{
    juce::Path path;
    for (const auto& r : shapes)
        path.addRectangle (r);
    return path;
}

// Accepts x0 and x1 in either order, because the press shadows run left or right from an edge
// depending on the side of the centre. Top and bottom must come in order.
juce::Rectangle<float> spanning (float x0, float x1, float top, float bottom)
{
    return { juce::jmin (x0, x1), top, std::abs (x1 - x0), bottom - top };
}

/** The black-key palette: six colours and the grain's opacity. */
struct BlackPalette
{
    // The order is fixed by paintPhotoBlackKey: 0 and 1 are the top face from back to front, 2 and
    // 3 the side faces from narrow to wide, 4 and 5 the lip from top to bottom. Entry 2 also fills
    // the bottom strip and entry 4 the highlights.
    std::array<juce::Colour, 6> p { juce::Colour (0xFF1B1B1C), juce::Colour (0xFF262627), juce::Colour (0xFF09090A), juce::Colour (0xFF39393B), juce::Colour (0xFF4A4A4C), juce::Colour (0xFF2B2B2D) };
    float grain = 0.035f;

    /** The palette a lit colour would have: faces in its hues, darker at the sides. */
    static std::array<juce::Colour, 6> from (juce::Colour c)
    {
        const auto white = juce::Colours::white;
        // Same order as `p`, since hovering blends the two arrays entry by entry.
        return { c.withMultipliedBrightness (0.8f), c, c.withMultipliedBrightness (0.54f), c.interpolatedWith (white, 0.16f), c.interpolatedWith (white, 0.24f), c.interpolatedWith (white, 0.05f) };
    }
};
} // namespace

//==============================================================================
void HarmoKeyboardComponent::updatePhotoInputs()
{
    // The colours of what the base draws under the keys, which the key bed holds.
    photoBackgroundKey = KeyPaint::fold (((juce::uint64) findColour (whiteNoteColourId).getARGB() << 32) | findColour (shadowColourId).getARGB(),
                                         findColour (keySeparatorLineColourId).getARGB());
    updateDownHashes();
}

// Folding depends on order, so the notes are walked upwards: the same set of held keys gives the
// same hashes however they were pressed. With nothing down both stay at the seed.
void HarmoKeyboardComponent::updateDownHashes()
{
    blackDownHash = allDownHash = KeyPaint::kHashSeed;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        if (! noteIsDown (note))
            continue;
        // With white 60 and black 61 down, this hash takes in 60 and then 61, while the black one
        // takes in 61 alone. Pressing a white key therefore leaves the black-key shadows' key
        // unchanged.
        allDownHash = KeyPaint::fold (allDownHash, (juce::uint64) note);
        if (isBlackKey (note))
            blackDownHash = KeyPaint::fold (blackDownHash, (juce::uint64) note);
    }
}

// Drops the images together with their keys, processor layers and device renderers. The next paint
// finds invalid images and rebuilds. The down hashes and the background key are inputs, not
// caches, and stay.
void HarmoKeyboardComponent::releasePhotoCaches()
{
    photoBase = {};
    photoBlackKeys = {};
    photoBlackKeysKey = 0;
    photoBlackShadow = {};
    photoPressShadow = {};
    photoBaseKey = photoBlackShadowKey = photoPressShadowKey = 0;
    photoBlackContent = photoPressContent = {};
    photoBlackRenderer.reset();
    photoPressRenderer.reset();
    photoBlackLayer.reset();
    photoPressLayer.reset();
}

// The geometry part shared by the keys of the bed, both shadow layers and the resting black keys.
// Anything new that moves or resizes a key must be folded in here, or stale images stay on screen.
juce::uint64 HarmoKeyboardComponent::photoSliceKey (float scale) const
{
    // Takes the float's exact bits, where geometryKey rounds the key width to 1/64. Scrolling by a
    // small fraction of a pixel thus still changes the value folded in.
    const auto bits = [] (float v)
    { return (juce::uint64) std::bit_cast<juce::uint32> (v); };
    auto k = KeyPaint::geometryKey (KeyPaint::kHashSeed, getWidth(), getHeight(), getKeyWidth(), scale, getRangeStart(), getRangeEnd());
    // Where the first key lies (the keys scroll when they do not fit) and the black keys' size.
    k = KeyPaint::fold (k, (bits (keyRectangle (getRangeStart()).getX()) << 32) | bits (getBlackNoteLength()));
    return KeyPaint::fold (k, bits (getBlackNoteWidthProportion()));
}

// Brings the three layers up to date before a slice is drawn. It runs for every slice, so when
// nothing changed it costs a few hashes and comparisons.
void HarmoKeyboardComponent::updatePhotoLayers (float scale)
{
    const auto slice = photoSliceKey (scale);
    const auto kw = getKeyWidth();

    auto baseKey = KeyPaint::fold (slice, ((juce::uint64) style.whiteTop << 32) | style.whiteBottom);
    baseKey = KeyPaint::fold (baseKey, photoBackgroundKey);
    // The validity test covers the state after releasePhotoCaches, where the stored key is 0 and
    // there is no image to draw.
    if (baseKey != photoBaseKey || ! photoBase.isValid())
    {
        buildPhotoBase (scale);
        photoBaseKey = baseKey;
    }

    // The device state is part of both keys: after a device failure they rebuild on the processor.
    const auto shadows = KeyPaint::fold (slice, deviceEffects() ? 1u : 0u);
    const auto blackKey = (blackDownHash * kBlackShadowMix) ^ shadows;
    const auto pressKey = (allDownHash * kPressShadowMix) ^ shadows;
    if (blackKey != photoBlackShadowKey || ! photoBlackShadow.isValid())
    {
        // Radius and drop are in component units and renderPhotoShadow applies the scale. For a
        // white key 30 wide this is a blur of 6 falling by 2.1 at half opacity.
        photoBlackShadow = renderPhotoShadow (photoBlackRenderer, photoBlackLayer, photoBlackShadowShapes(), 0.2f * kw, 0.07f * kw, 0.5f, scale, photoBlackContent);
        photoBlackShadowKey = blackKey;
        ++cacheBuilds.blackShadows;
    }
    if (pressKey != photoPressShadowKey || ! photoPressShadow.isValid())
    {
        // Tighter than the black keys' shadow and without a drop, as it is cast sideways: for a
        // white key 30 wide the blur is 3.3.
        photoPressShadow = renderPhotoShadow (photoPressRenderer, photoPressLayer, photoPressShadowShapes(), 0.11f * kw, 0.0f, 0.42f, scale, photoPressContent);
        photoPressShadowKey = pressKey;
        ++cacheBuilds.pressShadows;
    }
}

// Draws the part of a whole-keyboard layer that lies under one key. The image keeps its place at
// the component's origin and the clip cuts out the slice, so neighbouring slices line up.
void HarmoKeyboardComponent::paintPhotoSlice (juce::Graphics& g, juce::Rectangle<float> area, PhotoLayer layer)
{
    const auto scale = physicalScale (g);
    updatePhotoLayers (scale);
    const auto* image = layer == PhotoLayer::keyBed ? &photoBase : (layer == PhotoLayer::blackShadows ? &photoBlackShadow : &photoPressShadow);

    juce::Graphics::ScopedSaveState saved (g);
    // Rounded outwards to whole pixels. photoBedCoversClip counts on this when it decides that the
    // keys leave no gap.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    // Beyond its shadows a layer is clear: blending those pixels would change none.
    if (layer != PhotoLayer::keyBed)
        g.reduceClipRegion ((layer == PhotoLayer::blackShadows ? photoBlackContent : photoPressContent).toFloat().transformedBy (juce::AffineTransform::scale (1.0f / scale)).getSmallestIntegerContainer());
    if (g.getClipBounds().isEmpty())
        return;
    // JUCE draws images with the context's current opacity, so a translucent fill left by earlier
    // drawing would fade the layer.
    g.setOpacity (1.0f);
    ImagePart::draw (g, *image, {}, scale);
}

void HarmoKeyboardComponent::buildPhotoBase (float scale)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    // Physical pixels, at least one each way so that a component without size still gets a valid
    // image: 400 units at scale 1.5 make 600 pixels.
    photoBase = juce::Image (juce::Image::ARGB, juce::jmax (juce::roundToInt (width * scale), 1), juce::jmax (juce::roundToInt (height * scale), 1), true);
    ++cacheBuilds.keyBed;

    {
        // The enclosing braces end this context before the image is converted below, so all
        // drawing into it has finished by then.
        juce::Graphics g (photoBase);
        g.addTransform (juce::AffineTransform::scale (scale));
        // What the keyboard draws under its keys: with it the image is opaque wherever the keys
        // are, so it is drawn there by copying and without a background first.
        static_cast<juce::KeyboardComponentBase&> (*this).drawKeyboardBackground (g, getLocalBounds().toFloat());
        paintPhotoBed (g, scale);
    }
    // Dropping the alpha channel is right just when the background is opaque. The RGB format then
    // doubles as the mark photoBedCoversClip looks for.
    if (findColour (whiteNoteColourId).isOpaque())
        photoBase = photoBase.convertedToFormat (juce::Image::RGB);
}

// Tells whether the key bed alone hides everything inside the clip, going by the bed image as last
// built.
bool HarmoKeyboardComponent::photoBedCoversClip (juce::Graphics& g)
{
    // Before the first build photoBase is a null image, whose format is not RGB, so the answer is
    // false.
    if (! restLayerEnabled || ! isHorizontal() || photoBase.getFormat() != juce::Image::RGB)
        return false;
    // Black keys at the ends do not reach down the full height, so the search moves inwards to the
    // outermost white keys: a range of 61 to 70 becomes 62 to 69.
    int firstWhite = getRangeStart(), lastWhite = getRangeEnd();
    while (firstWhite < lastWhite && isBlackKey (firstWhite))
        ++firstWhite;
    while (lastWhite > firstWhite && isBlackKey (lastWhite))
        --lastWhite;
    // Each white key draws the image over the whole pixels its area touches, and the keys lie
    // side by side.
    const auto keys = keyRectangle (firstWhite).getUnion (keyRectangle (lastWhite));
    return keys.getSmallestIntegerContainer().contains (g.getClipBounds());
}

// Paints what does not depend on which keys are down or hovered, since the result is kept until
// geometry or colours change. Faces, side shading and seams come first, then the two bands that
// darken all keys together.
void HarmoKeyboardComponent::paintPhotoBed (juce::Graphics& g, float scale)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto kw = getKeyWidth();
    const auto shadeWidth = 0.16f * kw;

    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const auto r = keyRectangle (note);
        if (isBlackKey (note) || r.isEmpty())
            continue;
        const auto x = r.getX(), w = r.getWidth();
        const auto p = KeyPaint::centrePosition (x, w, width);

        g.setGradientFill (juce::ColourGradient (juce::Colour (style.whiteTop), 0.0f, 0.0f, juce::Colour (style.whiteBottom), 0.0f, height, false));
        g.fillRect (juce::Rectangle<float> (x, 0.0f, w, height));

        // Keys lean towards the viewer's centre: each darkens on the side turned away from it.
        const auto left = kWoodShade.withAlpha (0.14f + 0.22f * juce::jmax (p, 0.0f));
        g.setGradientFill (juce::ColourGradient (left, x, 0.0f, left.withAlpha (0.0f), x + shadeWidth, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (x, 0.0f, shadeWidth, height));
        // Both sides start at 0.14. At the right end (p = 1) the left side reaches 0.36 and the
        // right stays at 0.14; at p = -0.5 the right side has 0.25 and the left 0.14.
        const auto right = kWoodShade.withAlpha (0.14f + 0.22f * juce::jmax (-p, 0.0f));
        g.setGradientFill (juce::ColourGradient (right, x + w, 0.0f, right.withAlpha (0.0f), x + w - shadeWidth, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (x + w - shadeWidth, 0.0f, shadeWidth, height));

        if (note > getRangeStart())
        {
            // At least one physical pixel, and 1.9 times as wide at the ends as in the centre. A
            // white key 30 wide at scale 2 has seams of 1.05 in the centre and just under 2 at the
            // ends.
            const auto t = (std::abs (p) * 0.9f + 1.0f) * juce::jmax (0.035f * kw, 1.0f / scale);
            g.setColour (kSeam);
            // Centred on the shared edge, so half covers the key to the left. That key is already
            // painted because notes run upwards.
            g.fillRect (juce::Rectangle<float> (x - t / 2.0f, 0.0f, t, height));
        }
    }

    // The clear end has the same RGB as the dark end, so only the opacity changes along the front
    // 4.5% of the height.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x003A2E22), 0.0f, 0.955f * height, juce::Colour (0x4C3A2E22), 0.0f, height, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.955f * height, width, 0.045f * height));

    const auto topShadow = 0.55f * blackKeyLength();
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x6B), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, topShadow, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, topShadow));
}

// One rectangle for each black key at rest, in component units. Pressed black keys cast nothing
// here, which is why the layer's key holds the black down hash.
std::vector<juce::Rectangle<float>> HarmoKeyboardComponent::photoBlackShadowShapes() const
{
    std::vector<juce::Rectangle<float>> shapes;
    const auto kw = getKeyWidth(), length = blackKeyLength(), width = (float) getWidth();
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const auto r = keyRectangle (note);
        if (! isBlackKey (note) || r.isEmpty() || noteIsDown (note))
            continue;
        const juce::Rectangle<float> key (r.getX(), 0.0f, r.getWidth(), length);
        const auto p = KeyPaint::centrePosition (key.getX(), key.getWidth(), width);
        // The shadow falls away from the centre, further towards the ends.
        const auto added = juce::jmax (withPerspectiveSide (key, false).getWidth() - key.getWidth(), 0.34f * kw * std::abs (p));
        // Right of the centre the rectangle grows to the right; otherwise its right edge stays and
        // the left one moves out. With kw = 30 and p = -0.5 the second term above gives 5.1.
        shapes.push_back (p > 0.0f ? key.withWidth (key.getWidth() + added) : key.withLeft (key.getX() - added));
    }
    return shapes;
}

// Each pressed white key gets up to two rectangles: one from the next white key towards the centre
// and one from a black key between them. A neighbour that is also down casts none.
std::vector<juce::Rectangle<float>> HarmoKeyboardComponent::photoPressShadowShapes() const
{
    std::vector<juce::Rectangle<float>> shapes;
    const auto kw = getKeyWidth(), length = blackKeyLength(), width = (float) getWidth(), height = (float) getHeight();
    const auto first = getRangeStart(), last = getRangeEnd();
    const auto inRange = [&] (int n)
    { return n >= first && n <= last; };

    for (int note = first; note <= last; ++note)
    {
        const auto r = keyRectangle (note);
        if (isBlackKey (note) || r.isEmpty() || ! noteIsDown (note))
            continue;
        const auto p = KeyPaint::centrePosition (r.getX(), r.getWidth(), width);
        const auto ap = std::abs (p);
        // The raised neighbour on the side of the centre casts onto the lowered key.
        const int d = p > 0.0f ? -1 : 1;
        // Points from the casting edge into the pressed key: +1 right of the centre, where the
        // left edge casts, and -1 otherwise. A key exactly at the centre takes its shadow from the
        // right.
        const auto sigma = (float) -d;
        const auto edge = p > 0.0f ? r.getX() : r.getRight();

        const int adjacent = note + d;
        const bool blackBetween = inRange (adjacent) && isBlackKey (adjacent);
        // Right of the centre, pressing 62 finds black 61 next to it and goes on to white 60;
        // pressing 65 finds white 64 at once.
        const int white = blackBetween ? note + 2 * d : adjacent;

        // The shape starts 0.22 kw outside the pressed key, twice the blur radius, so the blurred
        // outer end stays off it. With kw = 30 and p = 1 it reaches 4.8 into the key. Behind a
        // black key it begins at that key's front end.
        if (inRange (white) && ! noteIsDown (white))
            shapes.push_back (spanning (edge - 0.22f * kw * sigma, edge + sigma * kw * (0.03f + 0.13f * ap), blackBetween ? length : -0.22f * kw, height + 0.22f * kw));

        if (blackBetween && ! noteIsDown (adjacent))
        {
            const auto b = keyRectangle (adjacent);
            const auto wide = withPerspectiveSide ({ b.getX(), 0.0f, b.getWidth(), length }, false);
            const auto far = p > 0.0f ? wide.getRight() : wide.getX();
            // Runs from the black key's middle past its side face into the pressed key, by 0.05 kw
            // at the centre and 0.25 kw at the ends: 4.5 for kw = 30 and p = 0.5.
            shapes.push_back (spanning (b.getCentreX(), far + sigma * kw * (0.05f + 0.2f * ap), -0.22f * kw, length + 0.08f * kw * ap));
        }
    }
    return shapes;
}

juce::Path HarmoKeyboardComponent::photoBlackShadowPath() const
{
    return pathOf (photoBlackShadowShapes());
}

juce::Path HarmoKeyboardComponent::photoPressShadowPath() const
{
    return pathOf (photoPressShadowShapes());
}

// Renders on the device when it can and otherwise through the processor's layer. `content` is
// returned in physical pixels and tells paintPhotoSlice which part of the image is worth blending.
juce::Image HarmoKeyboardComponent::renderPhotoShadow (std::unique_ptr<GpuFx::GlowRenderer>& renderer, PhotoShadowLayer& layer, const std::vector<juce::Rectangle<float>>& shapes, float radius, float offsetY, float alpha, float scale, juce::Rectangle<int>& content)
{
    const auto w = juce::jmax (juce::roundToInt ((float) getWidth() * scale), 1);
    const auto h = juce::jmax (juce::roundToInt ((float) getHeight() * scale), 1);

    // With nothing to cast the device is passed over and the processor's layer supplies the image.
    if (deviceEffects() && ! shapes.empty())
    {
        if (renderer == nullptr)
            renderer = std::make_unique<GpuFx::GlowRenderer> (*gpu);
        GpuFx::GlowSpec request;
        request.width = w;
        request.height = h;
        request.colour = juce::Colours::black;
        // Works in physical pixels: a radius of 6 at scale 2 gives (12 + 1) × 0.44 = 5.72.
        request.sigma0 = (radius * scale + 1.0f) * 0.44f;
        request.alpha0 = alpha;
        // The drop is applied before the scale, so it grows with it: 2.1 units at scale 2 move the
        // shadow 4.2 pixels.
        auto image = renderer->render (request, pathOf (shapes), juce::AffineTransform::translation (0.0f, offsetY).scaled (scale), {});
        if (image.isValid())
        {
            // The processor's layer no longer matches what is shown, so a later fallback starts
            // from an empty one.
            layer.reset();
            content = image.getBounds();
            return image;
        }
        // The same shadows come from the processor in this very paint.
        gpu->reportFailure ("keyboard shadows");
    }

    // The processor keeps its layer and redraws only what the changed keys' shadows reach.
    const PhotoShadowLayer::Look look { w, h, scale, juce::jmax (juce::roundToInt (radius), 1), juce::roundToInt (offsetY), juce::Colours::black.withAlpha (alpha).getAlpha() };
    const auto& image = layer.update (shapes, look);
    content = layer.content();
    return image;
}

//==============================================================================
void HarmoKeyboardComponent::drawPhotoWhiteKey (juce::Graphics& g, int note, juce::Rectangle<float> area, bool down, bool hover)
{
    // The order matters: bed, tint, press shadow inside the tint, then the black keys' shadows,
    // which must darken the tint as well.
    paintPhotoSlice (g, area, PhotoLayer::keyBed);

    if (down || hover)
    {
        // The colour's own alpha is discarded so that `strength` alone sets how much ivory shows
        // through. A key both down and hovered is drawn as down.
        const auto c = (down ? downColour (note) : heldColour (note)).withAlpha (1.0f);
        const auto strength = down ? 0.86f : 0.16f;

        juce::Rectangle<float> upper, lower;
        keySilhouette (note, 0.0f, upper, lower);
        // The tint tucks a pixel under a neighbouring black key and otherwise stops short of the seam.
        const auto gap = 0.0175f * getKeyWidth();
        // A black note outside the range is not drawn, so it counts as absent and the tint keeps
        // its gap on that side.
        const auto blackAt = [this] (int n)
        { return n >= getRangeStart() && n <= getRangeEnd() && isBlackKey (n); };
        // The gap is half the seam's basic 0.035 kw, the share that lies on this key. For a white
        // key 40 wide the tint stops 0.7 short.
        auto left = upper.getX() + (blackAt (note - 1) ? -1.0f : gap);
        auto right = upper.getRight() + (blackAt (note + 1) ? 1.0f : -gap);
        juce::Path tint;
        if (upper.getHeight() > 0.0f && right > left)
            tint.addRectangle (left, upper.getY(), right - left, upper.getHeight());
        if (lower.getHeight() > 0.0f && lower.getWidth() > 2.0f * gap)
            tint.addRectangle (lower.reduced (gap, 0.0f));

        g.setGradientFill (juce::ColourGradient (c.withMultipliedBrightness (0.92f).withAlpha (strength), 0.0f, 0.0f, c.interpolatedWith (juce::Colours::white, 0.1f).withAlpha (strength), 0.0f, (float) getHeight(), false));
        g.fillPath (tint);

        if (down)
        {
            juce::Graphics::ScopedSaveState saved (g);
            // Confines the press shadow to the tint, leaving the seams and neighbouring keys as
            // they were.
            g.reduceClipRegion (tint);
            if (! g.getClipBounds().isEmpty())
                paintPhotoSlice (g, area, PhotoLayer::pressShadows);
        }
    }

    paintPhotoSlice (g, area, PhotoLayer::blackShadows);
}

// Builds the key from back to front: side faces, lip, top face, bottom strip, highlights, grain.
// It serves both the kept image of resting keys and the keys drawn live, so the two match.
void HarmoKeyboardComponent::paintPhotoBlackKey (juce::Graphics& g, juce::Rectangle<float> area, int note, bool down, bool hover)
{
    BlackPalette palette;
    if (down)
    {
        palette.p = BlackPalette::from (downColour (note).withAlpha (1.0f));
        palette.grain = 0.028f;
    }
    else if (hover)
    {
        const auto targets = BlackPalette::from (heldColour (note).withAlpha (1.0f));
        for (size_t i = 0; i < targets.size(); ++i)
            palette.p[i] = palette.p[i].interpolatedWith (targets[i], 0.28f);
        // The same 28% step from the resting grain to the pressed one: 0.035 + 0.28 × (0.028 -
        // 0.035) = 0.03304.
        palette.grain = 0.03304f;
    }
    const auto& P = palette.p;

    const auto X = area.getX(), Y = area.getY(), Wk = area.getWidth(), Hk = area.getHeight();
    const auto sv = KeyPaint::perspectiveShift (X, Wk, (float) getWidth(), down);
    // Must equal the bottom strip inside photoLipTop, or the lip and the strip would no longer
    // meet.
    const auto b = juce::jmax (0.01f * Hk, 0.75f);
    const auto yBot = Y + Hk - b;
    const auto yFront = KeyPaint::photoLipTop (Y, Wk, Hk, down);

    // The top face is 0.8 of the key's width and slides by the shift. With a width of 20 and a
    // shift of 5 it spans X + 7 to X + 23, so the left side face shows and the right one is
    // hidden.
    const auto tl = X + 0.1f * Wk + sv, tr = X + Wk - 0.1f * Wk + sv, tw = tr - tl;
    const auto r = juce::jmin (0.3f * tw, 0.13f * Wk);
    // 0.2929 is 1 - 1/√2: the middle of a rounded corner's arc lies that share of the radius in
    // from both edges.
    const auto c = 0.2929f * r;
    const auto R = X + Wk;
    const bool leftSide = tl > X, rightSide = R > tr;

    // Where a side face shows, the lip starts on the corner's arc; otherwise at the square corner.
    // The conditions must agree with the corner flags given to topFace.
    const juce::Point<float> lp = tl >= X ? juce::Point<float> (tl + c, yFront - c) : juce::Point<float> (tl, yFront);
    const juce::Point<float> rp = R >= tr ? juce::Point<float> (tr - c, yFront - c) : juce::Point<float> (tr, yFront);

    const auto quad = [] (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path path;
        auto point = points.begin();
        path.startNewSubPath (*point);
        while (++point != points.end())
            path.lineTo (*point);
        path.closeSubPath();
        return path;
    };
    // Wider side faces are lighter, up to 0.36 of the key's width. The division needs a key with
    // width, which the callers ensure by skipping empty rectangles.
    const auto sideColour = [&] (float width)
    { return P[2].interpolatedWith (P[3], juce::jlimit (0.0f, 1.0f, width / (0.36f * Wk))); };

    // The side faces turned towards the centre, then the front lip.
    if (leftSide)
    {
        g.setColour (sideColour (tl - X));
        g.fillPath (quad ({ { X, Y }, { tl, Y }, { tl, yFront - r }, lp, { X, yBot } }));
    }
    if (rightSide)
    {
        g.setColour (sideColour (R - tr));
        g.fillPath (quad ({ { tr, Y }, { R, Y }, { R, yBot }, rp, { tr, yFront - r } }));
    }
    const auto lip = quad ({ lp, rp, { R, yBot }, { X, yBot } });
    g.setGradientFill (juce::ColourGradient (P[4], 0.0f, yFront, P[5], 0.0f, yBot, false));
    g.fillPath (lip);

    juce::Path topFace;
    topFace.addRoundedRectangle (tl, Y, tw, yFront - Y, r, r, false, false, tl >= X, R >= tr);
    g.setGradientFill (juce::ColourGradient (P[0], 0.0f, Y, P[1], 0.0f, yFront, false));
    g.fillPath (topFace);

    g.setColour (P[2]);
    g.fillRect (juce::Rectangle<float> (X, yBot, Wk, b));

    const auto hl = juce::jmax (0.03f * Wk, 0.6f);
    // Shortens the front highlight by the radius at rounded corners so that it does not stick out
    // past the curve.
    const auto rl = X <= tl ? r : 0.0f, rr = tr <= R ? r : 0.0f;
    g.setColour (P[4].withAlpha ((juce::uint8) 0x66));
    g.fillRect (juce::Rectangle<float> (tl + rl, yFront - hl / 2.0f, tw - rl - rr, hl));
    g.setColour (P[4].withAlpha ((juce::uint8) 0x29));
    if (leftSide)
        g.fillRect (juce::Rectangle<float> (tl - hl / 2.0f, Y, hl, yFront - r - Y));
    if (rightSide)
        g.fillRect (juce::Rectangle<float> (tr - hl / 2.0f, Y, hl, yFront - r - Y));

    if (palette.grain > 0.0f)
    {
        // Tiled from the component's origin rather than the key's corner, so the pattern does not
        // restart on each key.
        g.setTiledImageFill (KeyPaint::photoGrain(), 0, 0, palette.grain);
        g.fillPath (topFace);
        g.fillPath (lip);
    }
}

juce::Rectangle<int> HarmoKeyboardComponent::photoBlackKeyBounds (juce::Rectangle<float> area, bool down) const
{
    // The top face and its edge highlights move with the perspective, past the key's own sides
    // towards the ends of the keyboard.
    const auto X = area.getX(), Wk = area.getWidth();
    // Shift and highlight width repeat the sums in paintPhotoBlackKey and must change with them,
    // or pieces cut from the kept image would clip the key.
    const auto sv = KeyPaint::perspectiveShift (X, Wk, (float) getWidth(), down);
    const auto half = juce::jmax (0.03f * Wk, 0.6f) / 2.0f;
    const auto left = juce::jmin (X, X + 0.1f * Wk + sv - half);
    const auto right = juce::jmax (X + Wk, X + 0.9f * Wk + sv + half);
    // For X = 100, a width of 20 and a shift of 5, the right side is 123.3, rounded out to 124 and
    // then widened to 125.
    return juce::Rectangle<float> (left, area.getY(), right - left, area.getHeight()).getSmallestIntegerContainer().expanded (1);
}

void HarmoKeyboardComponent::paintPhotoBlackKeys (juce::Graphics& g)
{
    const auto first = getRangeStart(), last = getRangeEnd();
    const auto scale = physicalScale (g);

    // Keys at rest look the same in every paint: they come from one kept image, in one piece
    // per run of such keys so that no pixel is drawn twice. Keys pressed or hovered are drawn.
    juce::RectangleList<int> resting, live;
    std::vector<int> drawn;
    for (int note = first; note <= last; ++note)
    {
        const auto r = keyRectangle (note);
        if (! isBlackKey (note) || r.isEmpty() || ! g.clipRegionIntersects (r.getSmallestIntegerContainer()))
            continue;
        const bool down = noteIsDown (note);
        // With the rest layer off, all black keys in the clip take this path and the kept image is
        // not touched.
        if (down || note == hoverNote || ! restLayerEnabled)
        {
            drawn.push_back (note);
            live.add (photoBlackKeyBounds (r, down));
        }
        else
        {
            resting.add (photoBlackKeyBounds (r, false));
        }
    }

    if (! resting.isEmpty())
    {
        // Down and hover states are left out of the key on purpose: the image holds all black keys
        // at rest, even those now pressed or outside the clip, so playing does not rebuild it.
        const auto key = photoSliceKey (scale);
        if (key != photoBlackKeysKey || ! photoBlackKeys.isValid())
        {
            photoBlackKeys = juce::Image (juce::Image::ARGB, juce::jmax (juce::roundToInt ((float) getWidth() * scale), 1), juce::jmax (juce::roundToInt ((float) getHeight() * scale), 1), true);
            juce::Graphics kg (photoBlackKeys);
            kg.addTransform (juce::AffineTransform::scale (scale));
            for (int note = first; note <= last; ++note)
                if (const auto r = keyRectangle (note); isBlackKey (note) && ! r.isEmpty())
                    paintPhotoBlackKey (kg, r, note, false, false);
            photoBlackKeysKey = key;
            ++cacheBuilds.blackKeys;
        }

        // Keeps the resting picture of a pressed or hovered key from showing beneath the live one
        // where the bounds of neighbours overlap.
        resting.subtract (live);
        ImagePart::drawInEach (g, photoBlackKeys, resting, scale);
    }

    for (const auto note : drawn)
        paintPhotoBlackKey (g, keyRectangle (note), note, noteIsDown (note), note == hoverNote);
}

void HarmoKeyboardComponent::paintPhotoTopBand (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    // For a height of 200 the lacquer covers 0 to 10 and the felt 10 to 12.8.
    const auto c = KeyPaint::kPhotoLacquer * height;
    if (c <= 0.0f || width <= 0.0f)
        return;

    // The red felt under the fallboard.
    const auto felt = KeyPaint::kPhotoFelt * height;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5E0C12), 0.0f, c, juce::Colour (0xFFB3202A), 0.0f, c + felt, false));
    g.fillRect (juce::Rectangle<float> (0.0f, c, width, felt));

    // Black lacquer with two soft reflections, shaded at its edges.
    juce::ColourGradient lacquer (juce::Colour (0xFF060606), 0.0f, 0.0f, juce::Colour (0xFF060606), width, 0.0f, false);
    for (const auto& [at, argb] : { std::pair { 0.16, 0xFF080809u }, { 0.30, 0xFF19191Bu }, { 0.46, 0xFF09090Au }, { 0.64, 0xFF080809u }, { 0.80, 0xFF161618u }, { 0.94, 0xFF070708u } })
        lacquer.addColour (at, juce::Colour (argb));
    g.setGradientFill (lacquer);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, c));

    // Nearly opaque at the top and bottom edges and clear between 40% and 55% of the band, so the
    // reflections show through in the middle.
    juce::ColourGradient shade (juce::Colours::black.withAlpha ((juce::uint8) 0xE6), 0.0f, 0.0f, juce::Colours::black.withAlpha ((juce::uint8) 0xD9), 0.0f, c, false);
    shade.addColour (0.40, juce::Colours::transparentBlack);
    shade.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (shade);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, c));
}
