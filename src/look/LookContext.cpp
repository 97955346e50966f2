/*
 * Stores the look and chord-display values, and finds the context that applies to a component by
 * walking up its parents to the nearest provider. Getters for everything but the theme and the
 * change count read through source(), which is the base for a view and this object otherwise,
 * while setters write this object's own members. Theme and backdrop changes raise a counter, so
 * that readers can tell when derived results are stale.
 */
#include "look/LookContext.h"

#include "look/HarmoFonts.h"

#include "music/ChordDictionary.h"
#include "music/NoteNames.h"

LookContext::LookContext()
{
    chord.definitions = std::make_shared<const std::vector<ChordDefinition>>();
}

// Being const, the font methods use the const values(), so a view takes its font families from its
// base.
juce::Font LookContext::uiFont (float size, int weight) const
{
    return HarmoFonts::sans (values().interfaceFamily, size, weight);
}

juce::Font LookContext::uiMonoFont (float size, int weight) const
{
    return HarmoFonts::mono (values().interfaceFamily, size, weight);
}

juce::Font LookContext::widgetFont (const juce::String& ownFamily, float size, int weight) const
{
    return ownFamily.isNotEmpty() ? HarmoFonts::familyFont (ownFamily, size, weight) : HarmoFonts::sans (values().widgetFamily, size, weight);
}

juce::Font LookContext::widgetMonoFont (const juce::String& ownFamily, float size, int weight) const
{
    return ownFamily.isNotEmpty() ? HarmoFonts::familyFont (ownFamily, size, weight) : HarmoFonts::mono (values().widgetFamily, size, weight);
}

void LookContext::setNoteNameStyle (int style)
{
    chord.noteNameStyle = NoteNames::clampStyle (style);
}

void LookContext::setHoldOptions (const HoldOptions& options)
{
    chord.hold = options;
}

void LookContext::setChordDefinitions (std::vector<ChordDefinition> definitions)
{
    // Done before the list is stored, since the snapshot is const from then on.
    for (auto& d : definitions)
        normalise (d);

    chord.definitions = std::make_shared<const std::vector<ChordDefinition>> (std::move (definitions));
}

bool LookContext::Backdrop::operator== (const Backdrop& other) const
{
    // Images compare equal when they share the same pixel data; pixels are not compared, so a
    // picture redrawn in place counts as unchanged.
    return canvas == other.canvas && colour == other.colour && picture == other.picture && std::equal_to<float>() (pictureScale, other.pictureScale);
}

void LookContext::setBackdrop (const Backdrop& newBackdrop)
{
    if (newBackdrop == behind)
        return;
    behind = newBackdrop;
    ++changes;
}

juce::Colour LookContext::backdropBehind (juce::Rectangle<int> area) const
{
    const auto& seen = backdrop();
    const auto fill = seen.colour.withAlpha (1.0f);
    if (! seen.picture.isValid())
        return fill;

    // The picture's mean over the area, its clear parts counting as the fill. A sparse grid of
    // samples is plenty for a mean colour and keeps a large widget cheap.
    const auto pixels = (area.toFloat() * seen.pictureScale).getSmallestIntegerContainer().getIntersection (seen.picture.getBounds());
    // Also the case for an area wholly outside the picture, and it ensures that count is at least
    // 1 in the division below.
    if (pixels.isEmpty())
        return fill;
    const juce::Image::BitmapData data (seen.picture, juce::Image::BitmapData::readOnly);
    constexpr int kSamplesPerSide = 48;
    // Integer division: 200 by 100 pixels give steps of 4 and 2, so 50 by 50 samples. A side never
    // yields more than 95, reached when it is 95 pixels long and the step is still 1.
    const auto stepX = juce::jmax (1, pixels.getWidth() / kSamplesPerSide), stepY = juce::jmax (1, pixels.getHeight() / kSamplesPerSide);
    double r = 0.0, g = 0.0, b = 0.0;
    int count = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); y += stepY)
        for (int x = pixels.getX(); x < pixels.getRight(); x += stepX)
        {
            const auto c = fill.overlaidWith (data.getPixelColour (x, y));
            r += c.getFloatRed();
            g += c.getFloatGreen();
            b += c.getFloatBlue();
            ++count;
        }
    return juce::Colour::fromFloatRGBA ((float) (r / count), (float) (g / count), (float) (b / count), 1.0f);
}

void LookContext::viewOf (const LookContext& baseContext, const Theme& ownPalette)
{
    jassert (&baseContext != this);
    // Held by pointer, so later changes to the base's values show through at once, while the
    // palette is a copy. source() follows one step only: the base's own members are read, even if
    // it is a view itself.
    base = &baseContext;
    palette = ownPalette;
    ++changes;
}

const LookContext& LookContext::of (const juce::Component& component)
{
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* provider = dynamic_cast<const Provider*> (c))
            return provider->providedLookContext();

    return defaults();
}

const LookContext& LookContext::Carrier::providedLookContext() const
{
    if (carried != nullptr)
        return *carried;

    // Carrier is not a component itself, so the cast goes across to the component it is mixed
    // into, and gives null if there is none.
    const auto* self = dynamic_cast<const juce::Component*> (this);
    // The search starts at the parent: starting at this component would find this same provider
    // again and recurse without end.
    const auto* parent = self != nullptr ? self->getParentComponent() : nullptr;
    return parent != nullptr ? of (*parent) : defaults();
}

const LookContext& LookContext::defaults()
{
    static const LookContext context;
    return context;
}
