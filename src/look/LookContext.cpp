#include "look/LookContext.h"

#include "music/ChordDictionary.h"
#include "music/NoteNames.h"

LookContext::LookContext()
{
    chord.definitions = std::make_shared<const std::vector<ChordDefinition>>();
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
