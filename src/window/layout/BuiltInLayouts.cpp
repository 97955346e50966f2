/*
 * Carries layouts from the executable into the user's presets folder and picks what the canvas
 * shows at start-up. The embedded texts pass through seededForm before they are written, so the
 * copies lack the machine's and session's own attributes. Loading works apart from that list: it
 * reads the working layout file first, then falls back to the default preset or the canvas's own
 * arrangement.
 */
#include "window/layout/BuiltInLayouts.h"

#include "TonariumPresetsData.h"
#include "base/SafeXml.h"
#include "canvas/LayoutFile.h"
#include "canvas/WidgetCanvas.h"

namespace
{
juce::String blobText (const char* data, int size)
{
    return juce::String::fromUTF8 (data, size);
}

bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile() && ! file.isDirectory();
}

// The pending step is reset with both stacks, so no snapshot of the earlier canvas survives
// outside them.
void resetUndoHistory (WidgetCanvas& canvas)
{
    canvas.undoStack.clear();
    canvas.redoStack.clear();
    canvas.pendingUndoXml = {};
    canvas.pendingUndo = false;
}
} // namespace

const std::vector<BuiltInLayouts::Embedded>& BuiltInLayouts::all()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<Embedded> layouts {
        { "Wide Layout", blobText (TonariumPresetsData::WideLayout_xml, TonariumPresetsData::WideLayout_xmlSize) },
        { "Meter Layout", blobText (TonariumPresetsData::MeterLayout_xml, TonariumPresetsData::MeterLayout_xmlSize) },
        { "Mobile Layout", blobText (TonariumPresetsData::MobileLayout_xml, TonariumPresetsData::MobileLayout_xmlSize) },
        { "Teaching Layout", blobText (TonariumPresetsData::TeachingLayout_xml, TonariumPresetsData::TeachingLayout_xmlSize) },
    };
    return layouts;
}

std::unique_ptr<juce::XmlElement> BuiltInLayouts::seededForm (const juce::String& xml)
{
    auto root = SafeXml::parse (xml);

    if (root == nullptr)
        return nullptr;

    // Window position, session choices and the backdrop belong to the user's machine, not to a
    // layout someone else made.
    for (const auto* name : { "winX", "winY", "glowEnabled", "globalFont", "glowAmount", "canvasBgImage", "canvasBgFit", "canvasBgDim", "sourceMode", "pluginMode", "noteNames" })
        root->removeAttribute (name);

    for (auto* child = root->getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the removal, because removeChildElement with true deletes the child and
        // its link to the next one.
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase ("Audio"))
            root->removeChildElement (child, true);
        child = next;
    }

    return root;
}

void BuiltInLayouts::seed()
{
    const auto marker = WidgetCanvas::factorySeedMarkerFile();

    if (isRegularFile (marker))
        return;

    for (const auto& layout : all())
    {
        // A layout the user already has under this name is left as it is.
        if (WidgetCanvas::presetExists (layout.name))
            continue;

        if (const auto root = seededForm (layout.xml))
            LayoutFile::writeText (WidgetCanvas::presetsDir().getChildFile (LayoutFile::presetStem (layout.name) + ".xml"), root->toString());
    }

    if (WidgetCanvas::getDefaultPreset().isEmpty())
        WidgetCanvas::setDefaultPreset (defaultName);

    LayoutFile::writeText (marker, "1");
}

BuiltInLayouts::Active BuiltInLayouts::loadWorkingLayout (WidgetCanvas& canvas)
{
    bool loaded = false;

    if (const auto layout = LayoutFile::readWorking (WidgetCanvas::layoutFile()))
    {
        resetUndoHistory (canvas);
        canvas.applyLayoutXml (*layout, true);
        // Taken from the canvas after applying, not from the file's text, so the way the file was
        // written does not enter the snapshot.
        canvas.lastSavedXml = canvas.buildLayoutXml (false)->toString();
        // A file that parses but leaves no frames counts as not loaded, and the fallback below
        // replaces it.
        loaded = ! canvas.frames.isEmpty();
    }

    if (! loaded)
    {
        if (const auto name = WidgetCanvas::getDefaultPreset(); name.isNotEmpty() && WidgetCanvas::presetExists (name))
            canvas.loadPreset (name);
        else
            canvas.loadDefaultLayout();

        canvas.lastSavedXml = canvas.buildLayoutXml (false)->toString();
    }

    Active active;

    // Looked up whichever branch supplied the content. A name whose preset is gone leaves the
    // result empty and not dirty, even when the dirty file exists.
    if (const auto name = WidgetCanvas::getActivePreset(); name.isNotEmpty() && WidgetCanvas::presetExists (name))
    {
        active.name = name;
        active.dirty = isRegularFile (WidgetCanvas::activePresetDirtyFile());
    }

    return active;
}
