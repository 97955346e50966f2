#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Settings a layout holds that nothing reads yet, carried from a layout loaded into
    the next one it writes.

    A layout is outside text, and a hand-made one may hold many thousands of attributes or
    elements. JUCE keeps both in singly linked lists that an index lookup, setAttribute and
    addChildElement walk from the head, so a loop over them costs the square of their number;
    everything here takes time linear in the size of what it is given instead. */
namespace CarriedXml
{
using Attribute = std::pair<juce::Identifier, juce::String>;

/** The attributes of `element` in their order, each name once with its first value (JUCE's
    parser keeps a repeated name twice, its getters read the first). */
std::vector<Attribute> attributesOf (const juce::XmlElement& element);

/** Replaces the attributes of `element` by `attributes`, in their order; its tag and children
    stay. Each name is to be there once. */
void setAttributes (juce::XmlElement& element, const std::vector<Attribute>& attributes);

/** Adds copies of `children`, in their order, after the children `parent` holds. */
void appendCopies (juce::XmlElement& parent, const std::vector<const juce::XmlElement*>& children);

/** Adds to `to` each attribute of `from` that `to` lacks, after those of `to`, and each child of
    `from` whose tag `to` had no child of before the call; what `to` holds already wins. */
void addMissing (const juce::XmlElement& from, juce::XmlElement& to);
} // namespace CarriedXml
