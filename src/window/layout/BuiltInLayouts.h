#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class WidgetCanvas;

/** The layouts shipped inside the executable, their one-time copy into the user's presets folder
    and the choice of the layout the window starts with. A user who renames, edits or deletes a
    built-in layout never gets it back: a marker file records that the copy was made.
    [[ message_thread ]]
*/
namespace BuiltInLayouts
{
/** One embedded layout: its name and its XML text. */
struct Embedded
{
    juce::String name;
    juce::String xml;
};

/** The four embedded layouts, in the order they are copied. */
const std::vector<Embedded>& all();

/** The name of the layout that becomes the default when none is set. */
inline const juce::String defaultName { "Wide Layout" };

/** Copies each embedded layout that has no named layout yet into the presets folder, without
    the attributes that belong to the user's machine or session, names the default when none is
    set and writes the marker; skipped entirely once the marker exists as a file. Failed writes
    are not reported: the next start tries again. */
void seed();

/** The built-in layout as it is copied: parsed, stripped of window position, session and
    backdrop attributes and of "Audio" children. Null when the text does not parse. */
std::unique_ptr<juce::XmlElement> seededForm (const juce::String& xml);

/** What the start-up load left active: the named layout and whether it has unsaved changes. */
struct Active
{
    juce::String name;
    bool dirty = false;
};

/** Loads the working layout when it parses and holds a widget, else the default named layout,
    else the canvas's built-in arrangement; the undo history starts empty and the canvas's saved
    snapshot is what was applied. Returns the active named layout, empty when its file is gone. */
Active loadWorkingLayout (WidgetCanvas& canvas);
} // namespace BuiltInLayouts
