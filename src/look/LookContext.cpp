#include "look/LookContext.h"

#include "look/HarmoFonts.h"

#include "music/ChordDictionary.h"
#include "music/NoteNames.h"

LookContext::LookContext()
{
    chord.definitions = std::make_shared<const std::vector<ChordDefinition>>();
}

juce::Font LookContext::uiFont (float size, int weight) const
{
    return HarmoFonts::sans (look.interfaceFamily, size, weight);
}

juce::Font LookContext::uiMonoFont (float size, int weight) const
{
    return HarmoFonts::mono (look.interfaceFamily, size, weight);
}

juce::Font LookContext::widgetFont (const juce::String& ownFamily, float size, int weight) const
{
    return ownFamily.isNotEmpty() ? HarmoFonts::familyFont (ownFamily, size, weight) : HarmoFonts::sans (look.widgetFamily, size, weight);
}

juce::Font LookContext::widgetMonoFont (const juce::String& ownFamily, float size, int weight) const
{
    return ownFamily.isNotEmpty() ? HarmoFonts::familyFont (ownFamily, size, weight) : HarmoFonts::mono (look.widgetFamily, size, weight);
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
    for (auto& d : definitions)
        normalise (d);

    chord.definitions = std::make_shared<const std::vector<ChordDefinition>> (std::move (definitions));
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

    const auto* self = dynamic_cast<const juce::Component*> (this);
    const auto* parent = self != nullptr ? self->getParentComponent() : nullptr;
    return parent != nullptr ? of (*parent) : defaults();
}

const LookContext& LookContext::defaults()
{
    static const LookContext context;
    return context;
}
