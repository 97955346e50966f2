#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/glow/Halo.h"
#include "widgets/timeline/StaffLayout.h"

#include <functional>
#include <memory>
#include <vector>

/** The staff (type id "musicStaff"): the notes sounding now as whole notes on a grand, treble,
    bass or alto staff, spelled in the application's key, with clef, key signature, accidentals
    in columns, ledger lines and seconds pushed aside, all from SMuFL glyphs of the embedded
    Bravura or Petaluma font.

    Its "Key: " label opens a menu of the 24 keys: the one place on the canvas the key is set.
    A choice changes `keyIndex`, then calls onGlobalKeyChanged (the window makes it the
    application's key) and onSettingsChanged. [[ message_thread ]]
*/
class MusicStaffWidget final : public VizWidget
{
public:
    explicit MusicStaffWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());
    ~MusicStaffWidget() override;

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();

    //==============================================================================
    // Settings, stored in the layout as the attributes of the same names.

    StaffLayout::Clef staffClef = StaffLayout::Clef::grand;
    int layoutKey = -1; // "keyIndex" as the layout holds it, unchecked; -1 when none
    bool staffShowKey = true;
    bool staffAccentNotes = false;
    juce::String staffFont; // "Bravura", "Petaluma", or empty for the default (Bravura)

    //==============================================================================
    void setMusicState (const MusicState& state) override;
    int getGlobalKey() const override { return layoutKey; }
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    bool usesMidi() const override { return true; }
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override { repaint(); }
    void fontFamilyChanged() override { repaint(); }
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    //==============================================================================
    /** Where the last paint drew the key label; empty while it is hidden. */
    juce::Rectangle<int> keyLabelArea() const noexcept { return keyLabelBounds; }

    /** The key menu's items: "Key", then "Major" and "Minor" submenus, the current key ticked. */
    juce::PopupMenu keyMenu() const;

    /** What the menu's answer does; holds the widget weakly, so an answer that arrives after
        the widget was deleted does nothing. */
    std::function<void (int result)> keyMenuAnswer();

    /** Sets the key from the settings page or the menu: repaints when it changed, then tells the
        window. */
    void chooseKey (int index);

    /** The name of a key as this widget shows it (in its note-name style). */
    juce::String keyName (int index) const;

    /** The box the text layout reports for a glyph set at the origin: how the paint measures
        the notehead. */
    static juce::Rectangle<float> glyphBox (const juce::Font& font, juce::juce_wchar glyph);

    /** The music font at an em size, in the staff's font. */
    juce::Font musicFont (float emSize) const;

    /** The last music state's notes, ascending. */
    const std::vector<int>& shownNotes() const noexcept { return notes; }

private:
    void showKeyMenu();

    std::vector<int> notes;
    int rootPc = -1;
    Bloom::Halo halo { Bloom::Profile::Node };
    juce::Rectangle<int> keyLabelBounds;
    std::unique_ptr<juce::XmlElement> carried; // the element last read: what it holds that the staff
                                               // does not know is written back, so nothing is lost

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MusicStaffWidget)
};
