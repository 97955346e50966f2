#pragma once

#include "canvas/VizWidget.h"
#include "look/LookContext.h"
#include "platform/TonariumNative.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The panel a click on a chord name opens: the player's own labels for the sounding notes
    (enabled or switched off), the detected reading and up to two alternatives. Picking a row
    relabels the chord; "+ ADD LABEL" and "✎ EDIT LABEL" ask for the label dialog; with nothing
    sounding it links to the chord definitions.

    Every choice goes out through `onPick` as a posted message after the enclosing call-out box
    was told to close, so the receiver never runs inside the popover's own event handling.
    Shown inside a `juce::CallOutBox`, which owns and deletes it; the destructor calls
    `onDismiss`. It paints in the look of the widget that opened it, which it hands down as the
    box sits on the desktop, outside any canvas. [[ message_thread ]]
*/
class AlternatesPopover final : public juce::Component,
                                public LookContext::Carrier
{
public:
    using Action = VizWidget::ZirovUzielRequest::Action;

    static constexpr juce::uint32 kOwnBadgeColour = 0xFF3DDC8A;

    struct Row
    {
        juce::String name;
        juce::String badge;         // "YOURS", "OFF", "DETECTED" or empty
        bool ownBadge = false;      // "YOURS": drawn in kOwnBadgeColour, other badges faint
        ChordDefinition definition; // sent with the row's action
        Action action = Action::adoptReading;
        bool current = false; // names what the widget shows now: a pick only closes
        bool off = false;     // a switched-off user definition
    };

    /** What the popover lists for one chord. */
    struct Contents
    {
        std::vector<Row> rows;
        bool hasOwn = false;   // an enabled user definition matches the notes
        bool hasChord = false; // rows and action strip rather than the empty form
    };

    /** Spots of `hitAt` other than row indices. */
    enum Spot : int
    {
        nothing = -1,
        addLabelButton = -2,
        editLabelButton = -3,
        definitionsLink = -4
    };

    /** The rows for a reading of these notes (ascending) shown as `shownName`, from the user
        definitions `definitions`, named in a style and key. */
    static Contents buildContents (const ChordResult& chord, const std::vector<int>& notes, const juce::String& shownName, int style, int keyIndex, const std::vector<ChordDefinition>& definitions);

    explicit AlternatesPopover (Contents contents);
    ~AlternatesPopover() override;

    /** Whether the desktop shows a window's clear pixels as clear: a compositing manager runs.
        Tests replace it. */
    static inline std::function<bool()> seeThroughDesktop = TonariumNative::seeThroughDesktopWindows;

    /** The margin around the panel its shadow falls in, where the desktop composites. */
    static constexpr int kShadowMargin = 16;

    /** What the call-out box shows: where the desktop composites, the panel inside a clear
        margin holding its shadow; elsewhere the panel alone, opaque to the window's edge, since
        clear pixels would show as a black frame. */
    static std::unique_ptr<juce::Component> framed (std::unique_ptr<AlternatesPopover> popover);

    std::vector<Row> rows;
    std::function<void (Action, const ChordDefinition&)> onPick;
    std::function<void()> onDismiss;
    bool hasOwn = false;
    bool hasChord = false;
    int hoverIndex = nothing;

    /** Width and height the rows need. */
    juce::Rectangle<int> preferredBounds() const;

    /** The row index or Spot under a point in popover coordinates. */
    int hitAt (juce::Point<int> point) const;

    /** Acts on a spot: a row's action, a button's request, or nothing. */
    void fire (int index);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    struct Geometry;
    Geometry geometry() const;
    void send (Action action, const ChordDefinition& definition);
    void paintAction (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool enabled, bool isHovered) const;
    void setHoverIndex (int index);
    /** The accent, lightened by `brighter`, as text and marks on the panel draw it. */
    static juce::Colour accentInk (const Theme& theme, float brighter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlternatesPopover)
};
