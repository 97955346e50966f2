#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The fixed registry of widget types the canvas knows: for each type id the title shown to the
    user and the default and minimum size in grid cells. The type id is what layouts store and
    what the widget factory turns into a widget. [[ message_thread ]]
*/
namespace VizCatalog
{
struct Info
{
    juce::String id;
    juce::String title;
    int defaultW = 1, defaultH = 1; // cells
    int minW = 1, minH = 1;         // cells
};

/** Every entry, in listing order; built on first use and kept until exit. */
const std::vector<Info>& all();

/** The entry whose id equals `id` exactly (case-sensitive), or null. The pointer stays valid
    for the whole run. */
const Info* find (const juce::String& id);

/** The entry's title, or the id itself for a type the catalogue does not list. */
juce::String titleOf (const juce::String& id);
} // namespace VizCatalog
