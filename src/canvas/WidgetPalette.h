#pragma once

#include "canvas/WidgetTypeRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The floating panel from which the user adds widgets in edit mode: every registered type as a
    tile, in one section per category, scrolling under the title "Add widget" and a close mark.

    A tile click hands its type id to `onPick`; the palette adds nothing itself. The owner sets
    the bounds and the visibility. [[ message_thread ]]
*/
class WidgetPalette : public juce::Component
{
public:
    struct Entry
    {
        juce::String title;  // the tile caption
        juce::String typeId; // a registered widget type id
    };

    struct Section
    {
        juce::String title;
        std::vector<Entry> entries;
    };

    class Tile : public juce::Button
    {
    public:
        explicit Tile (const juce::String& caption);
        ~Tile() override;

        void paintButton (juce::Graphics& g, bool over, bool down) override;
    };

    /** The scrolled surface: the tiles and the section titles. */
    class Content : public juce::Component
    {
    public:
        Content() = default;
        ~Content() override;

        const std::vector<Section>* sections = nullptr; // the palette's, not owned
        std::function<void (const juce::String&)> onPick;
        std::vector<std::unique_ptr<Tile>> tiles; // one per entry, in section order
        std::vector<std::pair<juce::Rectangle<int>, juce::String>> headers;

        /** Creates one tile per entry. */
        void build();
        void paint (juce::Graphics& g) override;
    };

    /** Takes its tiles from `types` once, here. */
    explicit WidgetPalette (const WidgetTypeRegistry& types);
    ~WidgetPalette() override;

    std::function<void (const juce::String&)> onPick; // a tile was clicked: its type id
    std::function<void()> onClose;

    const std::vector<Section>& getSections() const { return sections; }
    Content& getContent() { return *content; }
    juce::Viewport& getViewport() { return viewport; }
    juce::Rectangle<int> getCloseBounds() const { return closeBounds; }

    /** The tile captioned `caption`, or null. */
    Tile* findTile (const juce::String& caption) const;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<Section> sections;
    std::unique_ptr<Content> content;
    juce::Viewport viewport;
    juce::Rectangle<int> closeBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetPalette)
};
