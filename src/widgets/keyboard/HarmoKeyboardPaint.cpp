// How the keyboard paints itself: the order of the layers, the faces of the drawn and neon
// looks, the black keys stamped again over the white-key halos with their shadows, and the lines
// between keys.

#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include "canvas/VizWidget.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/fx/GlowRenderer.h"
#include "look/fx/GpuFx.h"
#include "look/glow/Bloom.h"
#include "look/glow/ImagePart.h"
#include "widgets/keyboard/KeyPaint.h"

#include <bit>
#include <optional>

namespace
{
constexpr juce::uint8 kGapAlpha = 0x4C;    // the faint gap left beside a glowing pressed key
constexpr juce::uint8 kShadowAlpha = 0x66; // black-key drop shadow

juce::Colour withAlphaOf (juce::Colour c, juce::uint32 argb)
{
    return c.withAlpha ((juce::uint8) (argb >> 24));
}

/** Draws `kept` (made at the physical pixel `scale`) wherever the clip shows but the `live` areas,
    and has `paint` paint each of those anew, clipped to it. */
template <typename Paint>
void keptButLive (juce::Graphics& g, const juce::Image& kept, const juce::RectangleList<int>& live, float scale, Paint&& paint)
{
    juce::RectangleList<int> rest (g.getClipBounds());
    rest.subtract (live);
    ImagePart::drawInEach (g, kept, rest, scale);
    for (const auto& r : live)
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (r))
            paint (g);
    }
}
} // namespace

void HarmoKeyboardComponent::paint (juce::Graphics& g)
{
    const auto& look = LookContext::of (*this);
    // Repainted on its own, the keyboard still paints in its widget's glow and accent.
    std::optional<WidgetPaint::Scope> scope;
    if (auto* widget = findParentComponentOfClass<VizWidget>())
        scope.emplace (widget->effectiveGlowOn (look.values().glowEnabled),
                       widget->effectiveGlowAmount (look.values().glowAmount),
                       widget->effectiveAccent (look.theme().accentPaint));

    if (style.kind == KeyboardStyle::kPhoto)
        updatePhotoInputs();
    const auto lit = effectiveGlow() ? buildLitSet() : LitSet {};

    if (style.kind == KeyboardStyle::kNeon)
    {
        // All halos lie under the keys, which are drawn only where lit or hovered.
        if (! lit.empty())
        {
            renderKeyHalos (g, lit, false, whiteHalos);
            renderKeyHalos (g, lit, true, blackHalos);
        }
        paintKeys (g);
        restampBlackKeys (g);
        paintBendGhosts (g);
        paintKeyLabels (g);
        return;
    }

    paintKeys (g);
    // White-key halos go under the black keys, which are stamped again over them.
    if (! lit.empty())
        renderKeyHalos (g, lit, false, whiteHalos);
    restampBlackKeys (g);
    if (! lit.empty())
        renderKeyHalos (g, lit, true, blackHalos);
    if (style.kind == KeyboardStyle::kPhoto)
        paintPhotoTopBand (g);
    if (keyEdge > 0.0f)
        paintKeyEdges (g);
    {
        // The grand's keys run under its fallboard, so their ghosts do too.
        juce::Graphics::ScopedSaveState saved (g);
        if (style.kind == KeyboardStyle::kPhoto)
            g.excludeClipRegion (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (KeyPaint::kPhotoLacquer + KeyPaint::kPhotoFelt) * (float) getHeight()).getSmallestIntegerContainer());
        paintBendGhosts (g);
    }
    paintKeyLabels (g);
}

void HarmoKeyboardComponent::paintKeys (juce::Graphics& g)
{
    if (! restLayerEnabled || style.kind != KeyboardStyle::kDrawn || ! isHorizontal() || getWidth() <= 0 || getHeight() <= 0)
    {
        paintBaseKeys (g);
        return;
    }

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto key = restLayerKeyFor (scale);
    if (key != restLayerKey || ! restLayer.isValid())
    {
        buildRestLayer (scale);
        restLayerKey = key;
    }

    // A key down, under the mouse or carrying a label (in place of its octave name) looks other
    // than at rest, and so do the parts of its neighbours' faces drawn over it: those areas are
    // painted anew. (Shapes cut by a clip's edge may round a step apart from those drawn whole,
    // as they do at a repainted strip's edges.)
    juce::RectangleList<int> live;
    const auto channels = getMidiChannelsToDisplay();
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const bool baseDown = keyboardState != nullptr && keyboardState->isNoteOnForChannels (channels, note);
        if (effectiveDown (note, baseDown) || noteIsDown (note) || note == hoverNote || keyLabels.count (note) != 0)
            if (const auto r = keyRectangle (note); ! r.isEmpty())
                live.add (r.getSmallestIntegerContainer());
    }

    keptButLive (g, restLayer, live, scale, [this] (juce::Graphics& target)
                 { paintBaseKeys (target); });
}

void HarmoKeyboardComponent::paintBaseKeys (juce::Graphics& g)
{
    // The base's paint in the base's order, with its colours looked up once rather than twice
    // for every key (each lookup builds a property name). The key under the mouse is ours to show.
    if (style.kind == KeyboardStyle::kPhoto)
        updatePhotoLayers (juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));
    if (style.kind != KeyboardStyle::kPhoto || ! photoBedCoversClip (g))
        static_cast<juce::KeyboardComponentBase&> (*this).drawKeyboardBackground (g, getLocalBounds().toFloat());
    const auto line = findColour (keySeparatorLineColourId), text = findColour (textLabelColourId), blackFill = findColour (blackNoteColourId);
    const auto channels = getMidiChannelsToDisplay();
    const auto baseDown = [&] (int note)
    { return keyboardState != nullptr && keyboardState->isNoteOnForChannels (channels, note); };
    const auto first = getRangeStart(), last = getRangeEnd();

    for (int octave = 0; octave < 128; octave += 12)
    {
        for (const int step : { 0, 2, 4, 5, 7, 9, 11 })
            if (const auto note = octave + step; note >= first && note <= last)
                drawWhiteNote (note, g, getRectangleForKey (note), baseDown (note), false, line, text);
        for (const int step : { 1, 3, 6, 8, 10 })
            if (const auto note = octave + step; note >= first && note <= last)
                drawBlackNote (note, g, getRectangleForKey (note), baseDown (note), false, blackFill);
    }
}

void HarmoKeyboardComponent::buildRestLayer (float scale)
{
    restLayer = juce::Image (juce::Image::ARGB, juce::jmax (juce::roundToInt ((float) getWidth() * scale), 1), juce::jmax (juce::roundToInt ((float) getHeight() * scale), 1), true);
    ++cacheBuilds.restLayer;

    juce::Graphics g (restLayer);
    g.addTransform (juce::AffineTransform::scale (scale));
    const juce::ScopedValueSetter<bool> resting (paintingRest, true);
    paintBaseKeys (g);
}

juce::uint64 HarmoKeyboardComponent::restLayerKeyFor (float scale) const
{
    const auto& theme = LookContext::of (*this).theme();
    const auto pair = [] (juce::uint32 a, juce::uint32 b)
    { return ((juce::uint64) a << 32) | b; };

    auto k = KeyPaint::geometryKey (KeyPaint::kHashSeed, getWidth(), getHeight(), getKeyWidth(), scale, getRangeStart(), getRangeEnd());
    // Where the first key lies (the scroll position) and the black keys' size.
    const auto first = keyRectangle (getRangeStart());
    k = KeyPaint::fold (k, pair (std::bit_cast<juce::uint32> (first.getX()), std::bit_cast<juce::uint32> (first.getY())));
    k = KeyPaint::fold (k, pair (std::bit_cast<juce::uint32> (getBlackNoteLength()), std::bit_cast<juce::uint32> (getBlackNoteWidthProportion())));
    k = KeyPaint::fold (k, (juce::uint64) getOrientation());
    for (const auto id : { whiteNoteColourId, textLabelColourId, keySeparatorLineColourId, shadowColourId })
        k = KeyPaint::fold (k, findColour (id).getARGB());

    k = KeyPaint::fold (k, pair (style.whiteTop, style.whiteBottom));
    k = KeyPaint::fold (k, pair (style.blackTop, style.blackBottom));
    k = KeyPaint::fold (k, pair (std::bit_cast<juce::uint32> (style.keyInset), (juce::uint32) style.kind));
    k = KeyPaint::fold (k, pair (std::bit_cast<juce::uint32> (style.whiteCorner), std::bit_cast<juce::uint32> (style.blackCorner)));
    k = KeyPaint::fold (k, pair ((juce::uint32) theme.mode, theme.keyTopShadow));

    // The octave names: their text and font (a key with an owner's label is painted anew).
    k = KeyPaint::fold (k, pair (showOctaves ? 1u : 0u, (juce::uint32) noteNameStyle));
    k = KeyPaint::fold (k, pair ((juce::uint32) keyIndex, (juce::uint32) getOctaveForMiddleC()));
    k = KeyPaint::fold (k, (juce::uint64) fontFamily.hashCode64());
    k = KeyPaint::fold (k, (juce::uint64) LookContext::of (*this).values().widgetFamily.hashCode64()); // the labels' family without an own one
    return k;
}

bool HarmoKeyboardComponent::keyTouchesClip (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Neighbouring keys' halos and shadows reach a key width to each side.
    const auto w = area.getWidth(), h = area.getHeight();
    const juce::Rectangle<float> reach (area.getX() - w, area.getY() - 4.0f, 3.0f * w, h + 8.0f);
    return g.clipRegionIntersects (reach.getSmallestIntegerContainer());
}

bool HarmoKeyboardComponent::effectiveDown (int note, bool baseDown) const
{
    const bool shifted = bendMode == 1 && std::abs (bendSemitones) >= 0.03f && getOrientation() == horizontalKeyboard;
    return (heldOverrideActive || shownNotesGiven || shifted) ? noteIsDown (note) : baseDown;
}

void HarmoKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool baseDown, bool, juce::Colour, juce::Colour textColour)
{
    const auto& theme = LookContext::of (*this).theme();
    if (! keyTouchesClip (g, area))
        return;

    const bool down = ! paintingRest && effectiveDown (note, baseDown);
    const bool hover = ! paintingRest && note == hoverNote;

    if (style.kind == KeyboardStyle::kNeon)
    {
        paintNeonKey (g, note, down, hover);
    }
    else if (style.kind == KeyboardStyle::kPhoto)
    {
        drawPhotoWhiteKey (g, note, area, down, hover);
    }
    else
    {
        const bool glowPressed = ! paintingRest && effectiveGlow() && noteIsDown (note);
        const auto inset = glowPressed ? 0.0f : style.keyInset;
        const juce::Rectangle<float> face (area.getX() + inset, area.getY(), juce::jmax (area.getWidth() - 2.0f * inset, 0.0f), area.getHeight());
        juce::Path shape;
        addBottomRounded (shape, face, style.whiteCorner);

        g.setGradientFill (juce::ColourGradient (juce::Colour (style.whiteTop), 0.0f, area.getY(), juce::Colour (style.whiteBottom), 0.0f, area.getBottom(), false));
        g.fillPath (shape);

        const bool light = theme.mode == Theme::Mode::light;
        const auto shade = light ? juce::jmin (8.0f, 0.10f * area.getHeight()) : juce::jmin (12.0f, 0.14f * area.getHeight());
        g.setGradientFill (juce::ColourGradient (juce::Colour (theme.keyTopShadow), 0.0f, area.getY(), juce::Colours::transparentBlack, 0.0f, area.getY() + shade, false));
        g.fillRect (face.withHeight (shade));

        if (hover && ! down)
        {
            g.setColour (KeyPaint::lifted (juce::Colour (theme.keyHover)));
            g.fillPath (shape);
        }
        if (down)
        {
            g.setColour (KeyPaint::lifted (downColour (note)));
            g.fillPath (shape);
        }
        if (glowPressed && style.keyInset > 0.0f)
        {
            // The pressed key fills its whole slot; these keep a hint of the gap to its neighbours.
            g.setColour (juce::Colour (style.background).withAlpha (kGapAlpha));
            g.fillRect (area.withWidth (style.keyInset));
            g.fillRect (area.withTrimmedLeft (area.getWidth() - style.keyInset));
        }
    }

    paintOctaveLabel (g, note, area, textColour);
}

void HarmoKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool baseDown, bool, juce::Colour)
{
    if (! keyTouchesClip (g, area))
        return;
    // Neon and grand black keys come only from restampBlackKeys, above the white keys and their
    // halos; painting them here too would only be painted over.
    if (style.kind == KeyboardStyle::kNeon || style.kind == KeyboardStyle::kPhoto)
        return;
    paintBlackKeyFace (g, area, note, ! paintingRest && effectiveDown (note, baseDown), ! paintingRest && note == hoverNote);
}

void HarmoKeyboardComponent::paintBlackKeyFace (juce::Graphics& g, juce::Rectangle<float> area, int note, bool down, bool hover)
{
    const auto& theme = LookContext::of (*this).theme();
    if (style.kind == KeyboardStyle::kNeon)
    {
        paintNeonKey (g, note, down, hover);
        return;
    }
    if (style.kind == KeyboardStyle::kPhoto)
    {
        paintPhotoBlackKey (g, area, note, down, hover);
        return;
    }

    auto top = juce::Colour (style.blackTop);
    auto bottom = juce::Colour (style.blackBottom);
    if (down)
    {
        const auto over = KeyPaint::lifted (downColour (note));
        top = top.overlaidWith (over);
        bottom = bottom.overlaidWith (over);
    }
    else if (hover)
    {
        const auto over = KeyPaint::lifted (juce::Colour (theme.keyHover));
        top = top.overlaidWith (over);
        bottom = bottom.overlaidWith (over);
    }

    juce::Path shape;
    addBottomRounded (shape, area, style.blackCorner);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillPath (shape);
}

void HarmoKeyboardComponent::paintNeonKey (juce::Graphics& g, int note, bool down, bool hover)
{
    juce::Path outline;
    addLitKeyPath (outline, note);
    if (outline.isEmpty())
        return;

    if (down)
        g.setColour (downColour (note));
    else if (hover)
        g.setColour (heldColour (note).withMultipliedSaturation (style.neonSaturation).withAlpha (Bloom::opacityToAlpha (style.hoverAlpha)));
    else
        return; // an idle neon key is not drawn at all

    g.fillPath (outline);
}

juce::Colour HarmoKeyboardComponent::downColour (int note) const
{
    const auto& theme = LookContext::of (*this).theme();
    const auto base = style.kind == KeyboardStyle::kNeon ? heldColour (note).withMultipliedSaturation (style.neonSaturation)
                                                         : withAlphaOf (heldColour (note), theme.keyDown);
    return sustainedFace (base, note);
}

juce::Colour HarmoKeyboardComponent::sustainedFace (juce::Colour colour, int note) const
{
    if (! isShownSustained (note))
        return colour;
    return colour.withMultipliedSaturation (style.kind == KeyboardStyle::kNeon ? 0.26f : 0.5f).withMultipliedBrightness (1.15f);
}

void HarmoKeyboardComponent::paintKeyEdges (juce::Graphics& g)
{
    const auto bg = juce::Colour (style.background);
    const auto edge = bg.withAlpha ((juce::uint8) juce::jmin (juce::roundToInt ((float) bg.getAlpha() * keyEdge), 255));
    const auto kw = getKeyWidth();
    const auto lw = KeyPaint::edgeLineWidth (kw);
    const auto first = getRangeStart(), last = getRangeEnd();

    {
        // Lines between white keys never cross a black key.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (getLocalBounds());
        for (int note = first; note <= last; ++note)
            if (isBlackKey (note))
                if (const auto r = keyRectangle (note); ! r.isEmpty())
                    g.excludeClipRegion (r.toNearestIntEdges());

        g.setColour (edge);
        for (int note = first + 1; note <= last; ++note)
        {
            const auto r = keyRectangle (note);
            if (isBlackKey (note) || r.isEmpty())
                continue;
            // Wider lines straddle the edge; a 1-pixel line lies just inside the key.
            const auto left = juce::roundToInt (r.getX()) - (lw >= 2 ? 1 : 0);
            const auto top = juce::roundToInt (r.getY());
            const auto height = juce::jmax (juce::roundToInt (r.getBottom()) - top - juce::roundToInt (style.whiteCorner), 0);
            g.fillRect (left, top, lw, height);
        }
    }

    // A ring lw wide along each black key's sides and far end.
    juce::Path rings;
    rings.setUsingNonZeroWinding (false);
    for (int note = first; note <= last; ++note)
    {
        const auto r = keyRectangle (note);
        if (! isBlackKey (note) || r.isEmpty())
            continue;
        const auto w = (float) lw;
        addBottomRounded (rings, { r.getX() - w, r.getY(), r.getWidth() + 2.0f * w, r.getHeight() + w }, w + style.blackCorner);
        addBottomRounded (rings, r, style.blackCorner);
    }
    g.setColour (edge);
    g.fillPath (rings);
}

void HarmoKeyboardComponent::restampBlackKeys (juce::Graphics& g)
{
    const auto first = getRangeStart(), last = getRangeEnd();
    const bool neon = style.kind == KeyboardStyle::kNeon;
    const bool glow = effectiveGlow();

    // The grand's shadows are part of its slices; on the device one image holds them all.
    if (style.kind == KeyboardStyle::kPhoto)
    {
        paintPhotoBlackKeys (g);
        return;
    }
    if (! neon && deviceEffects())
    {
        paintGpuKeyShadows (g);
        for (int note = first; note <= last; ++note)
        {
            const auto r = keyRectangle (note);
            if (isBlackKey (note) && ! r.isEmpty() && g.clipRegionIntersects (r.getSmallestIntegerContainer()))
                paintBlackKeyFace (g, r, note, noteIsDown (note), note == hoverNote);
        }
        return;
    }

    const auto kw = getKeyWidth();
    const auto radius = KeyPaint::shadowRadius (kw);
    const auto dy = (float) KeyPaint::shadowOffset (kw);

    // Masks of a size the keys no longer have are never drawn again: drop them, so resizing
    // cannot grow the cache.
    auto geometry = KeyPaint::fold (KeyPaint::kHashSeed, (juce::uint64) juce::roundToInt (kw * 64.0f));
    geometry = KeyPaint::fold (geometry, (juce::uint64) juce::roundToInt (blackKeyLength() * 64.0f));
    geometry = KeyPaint::fold (geometry, (juce::uint64) juce::roundToInt (g.getInternalContext().getPhysicalPixelScaleFactor() * 100.0f));
    geometry = KeyPaint::fold (geometry, (juce::uint64) juce::roundToInt (style.blackCorner * 64.0f));
    if (geometry != keyShadowGeometry)
    {
        keyShadowSets.clear();
        keyShadowMasks.clear();
        keyShadowGeometry = geometry;
    }

    // A strip repaint touches only the keys whose shadow can reach into it.
    const auto reach = (float) (radius + 2) + dy;
    const auto area = [reach] (juce::Rectangle<float> r)
    { return r.expanded (reach + r.getWidth(), reach).getSmallestIntegerContainer(); };
    const auto stamp = [&] (juce::Graphics& target, bool atRest)
    {
        for (int note = first; note <= last; ++note)
        {
            const auto r = keyRectangle (note);
            if (! isBlackKey (note) || r.isEmpty() || ! target.clipRegionIntersects (area (r)))
                continue;
            const bool down = ! atRest && noteIsDown (note);
            if (! neon && ! (glow && down))
                paintKeyShadow (target, r, radius, dy);
            paintBlackKeyFace (target, r, note, down, ! atRest && note == hoverNote);
        }
    };

    // The drawn looks' black keys at rest, with their shadows, come from a kept picture; around
    // a key down or under the mouse they are stamped anew, as all of them were.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! restLayerEnabled || style.kind != KeyboardStyle::kDrawn || ! isHorizontal() || getWidth() <= 0 || getHeight() <= 0
        || ! (scale == 1.0f || scale == 2.0f))
    {
        stamp (g, false);
        return;
    }

    const auto key = KeyPaint::fold (restLayerKeyFor (scale), ((juce::uint64) (juce::uint32) radius << 32) | std::bit_cast<juce::uint32> (dy));
    if (key != restBlackKeysKey || ! restBlackKeys.isValid())
    {
        restBlackKeys = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale), juce::roundToInt ((float) getHeight() * scale), true);
        restBlackKeysKey = key;
        ++cacheBuilds.restBlackKeys;
        juce::Graphics rest (restBlackKeys);
        rest.addTransform (juce::AffineTransform::scale (scale));
        stamp (rest, true);
    }

    juce::RectangleList<int> live;
    for (int note = first; note <= last; ++note)
        if (isBlackKey (note) && (noteIsDown (note) || note == hoverNote))
            if (const auto r = keyRectangle (note); ! r.isEmpty())
                live.add (area (r));
    keptButLive (g, restBlackKeys, live, scale, [&stamp] (juce::Graphics& target)
                 { stamp (target, false); });
}

void HarmoKeyboardComponent::paintKeyShadow (juce::Graphics& g, juce::Rectangle<float> key, int radius, float dy)
{
    // Drawn at the origin and moved into place, so every key of one size shares one blurred mask
    // and one coloured image.
    const auto shapeKey = KeyPaint::fold (KeyPaint::fold (KeyPaint::kHashSeed, (juce::uint64) juce::roundToInt (key.getWidth() * 64.0f)),
                                          (juce::uint64) juce::roundToInt (key.getHeight() * 64.0f));
    auto& set = keyShadowSets[shapeKey];
    if (set == nullptr)
        set = std::make_unique<DropShadowSet> (keyShadowMasks);
    set->layers[0] = { juce::Colours::black.withAlpha (kShadowAlpha), radius };

    juce::Path shape;
    addBottomRounded (shape, key.withPosition (0.0f, 0.0f), style.blackCorner);
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::translation (key.getX(), key.getY() + dy));
    set->render (g, shape);
}

void HarmoKeyboardComponent::paintGpuKeyShadows (juce::Graphics& g)
{
    const auto kw = getKeyWidth();
    const auto radius = KeyPaint::shadowRadius (kw);
    const auto dy = (float) KeyPaint::shadowOffset (kw);
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const bool glow = effectiveGlow();

    juce::Path path;
    auto notes = KeyPaint::kHashSeed;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const auto r = keyRectangle (note);
        if (! isBlackKey (note) || r.isEmpty() || (glow && noteIsDown (note)))
            continue;
        addBottomRounded (path, r.translated (0.0f, dy), style.blackCorner);
        notes = KeyPaint::fold (notes, (juce::uint64) note);
    }
    if (path.isEmpty())
        return;

    const auto key = KeyPaint::shadowImageKey ({ getWidth(), getHeight(), notes, kw, scale, getRangeStart(), getRangeEnd(), style.blackCorner });
    if (key != keyShadowKey || ! keyShadowImage.isValid())
    {
        if (keyShadowRenderer == nullptr)
            keyShadowRenderer = std::make_unique<GpuFx::GlowRenderer> (*gpu);

        GpuFx::GlowSpec request;
        request.width = juce::roundToInt ((float) getWidth() * scale);
        request.height = juce::roundToInt ((float) getHeight() * scale);
        request.colour = juce::Colours::black;
        request.sigma0 = ((float) radius * scale + 1.0f) * 0.44f;
        request.alpha0 = 0.4f;
        keyShadowImage = keyShadowRenderer->render (request, path, juce::AffineTransform::scale (scale), {});
        ++cacheBuilds.keyShadow;
        if (! keyShadowImage.isValid())
        {
            // This paint goes without shadows; the switchboard sends later ones to the processor.
            keyShadowKey = 0;
            gpu->reportFailure ("keyboard shadows");
            return;
        }
        keyShadowKey = key;
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (keyShadowImage, juce::AffineTransform::scale (1.0f / scale));
}
