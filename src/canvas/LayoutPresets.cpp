// The canvas's files beside the working layout: named layouts (presets), the active and default
// preset names with the dirty marker, and the start-up fallbacks.

#include "canvas/LayoutFile.h"
#include "canvas/WidgetCanvas.h"

#include "base/AppPaths.h"

namespace
{
// Expects a stem that has been through presetStem, not a raw preset name.
juce::File presetFile (const juce::String& stem)
{
    return WidgetCanvas::presetsDir().getChildFile (stem + ".xml");
}

// No name is stored as no file, which readName reads back as an empty string.
void writeName (const juce::File& file, const juce::String& name)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        file.deleteFile();
    else
        LayoutFile::writeText (file, trimmed);
}
} // namespace

// Creates the folder on every call, so a preset can be written straight into it.
juce::File WidgetCanvas::presetsDir()
{
    auto dir = AppPaths::appDataFolder().getChildFile ("presets");
    dir.createDirectory();
    return dir;
}

juce::File WidgetCanvas::activePresetFile()
{
    return AppPaths::appDataFolder().getChildFile ("active-preset.txt");
}

juce::File WidgetCanvas::defaultPresetFile()
{
    return AppPaths::appDataFolder().getChildFile ("default-preset.txt");
}

juce::File WidgetCanvas::factorySeedMarkerFile()
{
    return AppPaths::appDataFolder().getChildFile (".factory-seeded-v2");
}

juce::File WidgetCanvas::activePresetDirtyFile()
{
    return AppPaths::appDataFolder().getChildFile ("active-preset-dirty");
}

// The marker's presence carries the state: clean means the file is absent.
void WidgetCanvas::setActivePresetDirty (bool dirty)
{
    if (dirty)
        LayoutFile::writeText (activePresetDirtyFile(), "1");
    else
        activePresetDirtyFile().deleteFile();
}

juce::String WidgetCanvas::getDefaultPreset()
{
    return LayoutFile::readName (defaultPresetFile());
}

void WidgetCanvas::setDefaultPreset (const juce::String& name)
{
    writeName (defaultPresetFile(), name);
}

juce::String WidgetCanvas::getActivePreset()
{
    return LayoutFile::readName (activePresetFile());
}

void WidgetCanvas::setActivePreset (const juce::String& name)
{
    writeName (activePresetFile(), name);
}

// An empty stem is ruled out first, as it would otherwise look for a file called just ".xml".
bool WidgetCanvas::presetExists (const juce::String& name)
{
    const auto stem = LayoutFile::presetStem (name);
    return stem.isNotEmpty() && presetFile (stem).existsAsFile();
}

// Names that differ only in characters presetStem removes share one file, so saving "a:b" replaces
// "ab".
void WidgetCanvas::saveAsPreset (const juce::String& name)
{
    const auto stem = LayoutFile::presetStem (name);

    if (stem.isNotEmpty())
        LayoutFile::writeText (presetFile (stem), buildLayoutXml (true)->toString());
}

void WidgetCanvas::loadPreset (const juce::String& name)
{
    const auto stem = LayoutFile::presetStem (name);

    if (stem.isEmpty())
        return;

    // Read before anything is changed: a missing or unreadable preset leaves the canvas, the
    // selection and the undo history as they were.
    const auto layout = LayoutFile::read (presetFile (stem));

    if (layout == nullptr)
        return;

    if (! selection.isEmpty())
    {
        selection.clear();
        refreshSelectionState();
    }

    // The undo steps belong to the layout being replaced, so loading a preset starts a new history
    // and cannot itself be undone.
    undoStack.clear();
    redoStack.clear();
    pendingUndoXml = {};
    pendingUndo = false;
    applyLayoutXml (*layout, true);
    saveToFile();
}

void WidgetCanvas::deletePreset (const juce::String& name)
{
    const auto stem = LayoutFile::presetStem (name);

    if (stem.isNotEmpty())
        presetFile (stem).deleteFile();

    // The name files hold the trimmed name rather than the stem, so the comparisons use the
    // trimmed name too.
    const auto trimmed = name.trim();

    if (getDefaultPreset() == trimmed)
        setDefaultPreset ({});

    if (getActivePreset() == trimmed)
        setActivePreset ({});
}

void WidgetCanvas::loadDefaultLayout()
{
    undoStack.clear();
    redoStack.clear();
    pendingUndoXml = {};
    pendingUndo = false;
    clearFrames();

    // Position and size in grid cells, fractions included: the keyboard starts at row 6.5 and, 1.5
    // high, ends at 8.
    struct Place
    {
        const char* type;
        float gx, gy, gw, gh;
    };

    // Fits the initial 12 x 8 grid.
    static constexpr Place places[] {
        { "keyBadge", 0, 0, 2, 1 },
        { "chordName", 3, 0, 6, 2 },
        { "circleOfFifths", 0, 2, 4, 4 },
        { "chromaticStrip", 4, 3, 8, 1 },
        { "notePills", 4, 4, 8, 1 },
        { "keyboard", 0, 6.5f, 12, 1.5f },
    };

    for (const auto& place : places)
        addWidget (place.type, place.gx, place.gy, place.gw, place.gh, {});

    relayout();
}

// Tries the working layout, then the default preset, then the built-in layout. With no default set
// the name is empty and presetExists is false. A preset file that exists but cannot be read also
// ends in the built-in layout, so the canvas is not left without one.
void WidgetCanvas::restoreAtStartup()
{
    if (const auto layout = LayoutFile::readWorking (layoutFile()))
    {
        applyLayoutXml (*layout, true);
    }
    else if (const auto preset = getDefaultPreset(); presetExists (preset))
    {
        if (const auto fromPreset = LayoutFile::read (presetFile (LayoutFile::presetStem (preset))))
            applyLayoutXml (*fromPreset, true);
        else
            loadDefaultLayout();
    }
    else
    {
        loadDefaultLayout();
    }

    // Taken after whichever branch ran, so it describes the canvas as it now stands rather than
    // the text of the file that was read.
    lastSavedXml = snapshotText();
}
