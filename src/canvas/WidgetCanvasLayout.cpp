// The canvas's layout XML: what undo snapshots, the working layout file and presets hold.

#include "canvas/WidgetCanvas.h"

#include "canvas/CarriedXml.h"
#include "canvas/LayoutFile.h"

#include "base/AppPaths.h"
#include "base/SafeXml.h"
#include "base/SettingText.h"
#include "base/TonariumLog.h"

namespace
{
// Ignores case, so "Widget" and "widget" both count. widgetsOnto and applyLayoutXml share this
// test and so agree on which children are widgets.
bool isWidgetElement (const juce::XmlElement& element)
{
    return element.getTagName().equalsIgnoreCase ("Widget");
}

/** Equal when both are finite and differ by at most the smallest normal float or by 2^-23 of
    the larger magnitude; non-finite values only when they compare equal. */
bool approximatelyEqual (float a, float b)
{
    // Needed before the subtraction: infinity minus infinity is NaN, which would fail both
    // tolerance tests below although the two values are equal.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    // The absolute limit serves values near zero, where the relative one shrinks to nothing. For
    // 1.0 and 1.0000001 the relative test passes; for 1.0 and 1.001 the difference is far above
    // 2^-23 and both tests fail.
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** The widgets, columns and rows of `from` on a copy of `onto`, whose other attributes and
    children stay: undo and redo restore the arrangement, never the owner's settings. */
std::unique_ptr<juce::XmlElement> widgetsOnto (const juce::XmlElement& from, const juce::XmlElement& onto)
{
    // A copy takes the attributes over in one pass, which setting them one by one would not.
    auto merged = std::make_unique<juce::XmlElement> (onto);
    merged->deleteAllChildElements();

    // A column or row count that the snapshot lacks keeps the value already copied from `onto`.
    for (const auto* name : { "cols", "rows" })
        if (from.hasAttribute (name))
            merged->setAttribute (name, from.getStringAttribute (name));

    // Holds plain pointers to children still owned by `from` and `onto`, so both must live until
    // the copies are made. Widgets of `from` go first in their own order, which is the z-order,
    // followed by the children of `onto` that are not widgets.
    std::vector<const juce::XmlElement*> children;
    for (const auto* child : from.getChildIterator())
        if (isWidgetElement (*child))
            children.push_back (child);
    for (const auto* child : onto.getChildIterator())
        if (! isWidgetElement (*child))
            children.push_back (child);
    CarriedXml::appendCopies (*merged, children);

    return merged;
}

// One widget's old glow values, held back until the whole layout is read. The widget pointer does
// not own; it is valid only while the frames just built exist.
struct LegacyGlow
{
    VizWidget* widget = nullptr;
    int mode = 0;
    float amount = 1.0f;
};

/** Layouts from before per-widget glow carried a plain "glow" flag per widget: when they all
    agree, every widget keeps following the application's glow; when they differ, each keeps
    its own as an override. */
void applyLegacyGlow (const std::vector<LegacyGlow>& entries)
{
    // The first widget that uses glow is the reference for the others. Modes 1, 1, 0 give mixed;
    // 1, 1, 1 with equal amounts do not. Widgets without glow have no say, and if no widget uses
    // it, `first` stays null and the log shows -1.
    const LegacyGlow* first = nullptr;
    bool mixed = false;

    for (const auto& entry : entries)
    {
        if (! entry.widget->usesGlow())
            continue;

        if (first == nullptr)
            first = &entry;
        else if (entry.mode != first->mode || ! approximatelyEqual (entry.amount, first->amount))
            mixed = true;
    }

    if (mixed)
    {
        for (const auto& entry : entries)
        {
            // The amounts were collected as read, so the range is applied here: 3.0 becomes 2.0.
            const auto amount = juce::jlimit (0.0f, 2.0f, entry.amount);

            if (entry.widget->glowMode != entry.mode || entry.widget->glowAmount != amount)
            {
                entry.widget->glowMode = entry.mode;
                entry.widget->glowAmount = amount;
                entry.widget->repaint();
            }
        }
    }

    TonariumLog::write ("Glow: layout has no glowMode; " + juce::String ((int) entries.size()) + " legacy value(s) "
                        + (mixed ? juce::String ("MIXED -> kept as per-widget overrides")
                                 : "uniform (" + juce::String (first != nullptr ? first->mode : -1) + ") -> inherit the app setting"));
}
} // namespace

// The attribute names are the ones buildLayoutXml uses for the same fields, so a rename has to be
// made in both. The uid and the MIDI device are left out because they belong to a single widget,
// not to its type.
void writeStyleForDefaults (const VizWidget& widget, juce::XmlElement& element)
{
    element.setAttribute ("font", widget.fontFamily);
    element.setAttribute ("glowMode", widget.glowMode);
    element.setAttribute ("glowAmount", (double) widget.glowAmount);
    element.setAttribute ("noteNames", widget.noteNames);
    element.setAttribute ("accentPaint", widget.accentText);
}

std::unique_ptr<juce::XmlElement> WidgetCanvas::buildLayoutXml (bool withWindowSize) const
{
    auto layout = std::make_unique<juce::XmlElement> (LayoutFile::kRootTag);
    layout->setAttribute ("schemaVersion", 1);
    layout->setAttribute ("cols", cols);
    layout->setAttribute ("rows", rows);

    // The parent's current size wins. The size remembered from the last applied layout is used
    // only while the parent is missing or has no area, and if that is zero too, no size is
    // written.
    int width = savedWidth, height = savedHeight;

    if (const auto* parent = getParentComponent(); parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0)
        width = parent->getWidth(), height = parent->getHeight();

    if (width > 0 && height > 0)
    {
        layout->setAttribute ("width", width);
        layout->setAttribute ("height", height);
    }

    // Elements are written in z-order, back to front, so the order of the children carries the
    // stacking. A frame without a widget still writes its type and rectangle.
    for (const auto* frame : frames)
    {
        auto* element = layout->createNewChildElement ("Widget");
        element->setAttribute ("type", frame->type);
        element->setAttribute ("gx", (double) frame->gx);
        element->setAttribute ("gy", (double) frame->gy);
        element->setAttribute ("gw", (double) frame->gw);
        element->setAttribute ("gh", (double) frame->gh);

        if (const auto* widget = frame->widget.get())
        {
            element->setAttribute ("font", widget->fontFamily);
            element->setAttribute ("uid", widget->uid);
            element->setAttribute ("glowMode", widget->glowMode);
            element->setAttribute ("glowAmount", (double) widget->glowAmount);
            element->setAttribute ("noteNames", widget->noteNames);
            element->setAttribute ("accentPaint", widget->accentText);
            element->setAttribute ("midiDeviceId", widget->deviceId);
            element->setAttribute ("midiDeviceName", widget->deviceName);
            // Runs after the common attributes. Setting an attribute that exists replaces it, so a
            // widget that reuses one of the names above would overwrite that value.
            widget->writeSettings (*element);
        }
    }

    if (writeLayoutExtras)
        writeLayoutExtras (*layout, withWindowSize);

    return layout;
}

// The order matters. Popped-out widgets return while their frames still exist, the selection drops
// its plain pointers before the frames are deleted, and the flags are refreshed while there are
// still frames to refresh.
void WidgetCanvas::clearFrames()
{
    bringAllBack();

    if (! selection.isEmpty())
        selection.clear();

    refreshSelectionState();
    frames.clear();
}

void WidgetCanvas::applyLayoutXml (const juce::XmlElement& layout, bool restoreWindowSize)
{
    clearFrames();

    // Read before any widget, because the grid values below are limited by these counts: with 12
    // columns, a gx of 40 becomes 12.
    cols = SettingText::readClamped (layout, "cols", 2, 48, cols);
    rows = SettingText::readClamped (layout, "rows", 2, 32, rows);

    std::vector<LegacyGlow> legacy;
    int unknown = 0, pastLimit = 0, repaired = 0;

    // Outside text: a number that is not finite takes its default, and a grid value is kept
    // within the grid, so a frame's pixels always fit an int.
    const auto gridValue = [&repaired] (const juce::XmlElement& e, const char* name, float fallback, float limit)
    {
        auto value = fallback;

        if (e.hasAttribute (name))
        {
            value = (float) SettingText::readDouble (e.getStringAttribute (name));

            // Must be tested before the limiting below, since NaN compares false with both bounds
            // and would pass through. A missing attribute also takes the fallback but is not
            // counted as repaired.
            if (! std::isfinite (value))
            {
                value = fallback;
                ++repaired;
            }
        }

        return juce::jlimit (0.0f, limit, value);
    };

    for (const auto* element : layout.getChildIterator())
    {
        if (! isWidgetElement (*element))
            continue;

        // The loop goes on past the limit only to count the surplus for the log line.
        if (frames.size() >= LayoutFile::kMaxWidgets)
        {
            ++pastLimit;
            continue;
        }

        auto* widget = addWidget (element->getStringAttribute ("type"),
                                  gridValue (*element, "gx", 0.0f, (float) cols),
                                  gridValue (*element, "gy", 0.0f, (float) rows),
                                  gridValue (*element, "gw", 2.0f, (float) cols),
                                  gridValue (*element, "gh", 1.0f, (float) rows),
                                  element->getStringAttribute ("font"));
        if (widget == nullptr)
        {
            ++unknown;
            continue;
        }

        // A missing or empty uid leaves the widget the one it already has.
        if (const auto uid = element->getStringAttribute ("uid"); uid.isNotEmpty())
            widget->uid = uid;

        widget->readSettings (*element);

        // "glowMode" wins when both forms are present. An old "glow" flag cannot be applied yet,
        // because whether it becomes an override depends on all the other widgets' flags.
        if (element->hasAttribute ("glowMode"))
        {
            const int mode = SettingText::readClamped (*element, "glowMode", -1, 1, 0);
            const float amount = juce::jlimit (0.0f, 2.0f, SettingText::readFloat (*element, "glowAmount", widget->glowAmount));

            // The tolerance absorbs the rounding of an amount that went through text, so an
            // unchanged widget is not repainted.
            if (mode != widget->glowMode || ! approximatelyEqual (amount, widget->glowAmount))
            {
                widget->glowMode = mode;
                widget->glowAmount = amount;
                widget->repaint();
            }
        }
        else if (element->hasAttribute ("glow"))
        {
            legacy.push_back ({ widget, SettingText::readBool (*element, "glow", false) ? 1 : 0, SettingText::readFloat (*element, "glowAmount", widget->glowAmount) });
        }

        const int names = SettingText::readClamped (*element, "noteNames", -1, 2, widget->noteNames);
        if (names != widget->noteNames)
        {
            widget->noteNames = names;
            widget->refreshNoteNames();
            widget->repaint();
        }

        widget->setAccentOverride (element->getStringAttribute ("accentPaint", widget->accentText));

        // The newer names win even when empty; the pad grid's old names are read otherwise.
        const auto id = element->hasAttribute ("midiDeviceId") ? element->getStringAttribute ("midiDeviceId")
                                                               : element->getStringAttribute ("padDeviceId");
        const auto name = element->hasAttribute ("midiDeviceName") ? element->getStringAttribute ("midiDeviceName")
                                                                   : element->getStringAttribute ("padDeviceName");
        widget->setDevice (id, name);
    }

    if (! legacy.empty())
        applyLegacyGlow (legacy);

    if (unknown + pastLimit + repaired > 0)
        TonariumLog::write ("layout: skipped " + juce::String (unknown) + " widget(s) of unknown type and "
                            + juce::String (pastLimit) + " past the limit of " + juce::String (LayoutFile::kMaxWidgets)
                            + "; " + juce::String (repaired) + " unreadable grid value(s) took their defaults");

    relayout();
    // The index itself is unchanged; the call hands it to the widgets just made.
    setGlobalKeyIndex (globalKeyIndex);

    if (readLayoutExtras)
        readLayoutExtras (layout);

    const int width = SettingText::readInt (layout, "width", 0), height = SettingText::readInt (layout, "height", 0);

    // Both must be positive, otherwise the remembered size stays. It is remembered even when the
    // window is not to be resized, as in undo, because buildLayoutXml falls back on it.
    if (width >= 1 && height >= 1)
    {
        savedWidth = width;
        savedHeight = height;

        if (restoreWindowSize && onRestoreWindowSize)
            onRestoreWindowSize (width, height);
    }

    refreshSelectionState();
}

// Moves one step between the two stacks: the present layout goes onto `to`, the newest text leaves
// `from` and is applied. With `from` empty nothing happens, not even a save.
void WidgetCanvas::restoreSnapshot (std::vector<juce::String>& from, std::vector<juce::String>& to)
{
    if (from.empty())
        return;

    // Ends a running burst of settings edits, so the next edit takes a snapshot of its own rather
    // than joining one from before this step.
    settingsBurstOpen = false;
    const auto current = buildLayoutXml (false);
    to.push_back (current->toString());

    // A copy, since a reference to the last element would dangle after pop_back.
    const auto text = from.back();
    from.pop_back();

    // A snapshot that does not parse is dropped; the layout stays as it is.
    if (const auto snapshot = SafeXml::parse (text))
        applyLayoutXml (*widgetsOnto (*snapshot, *current), false);

    saveToFile();

    if (onLayoutChanged)
        onLayoutChanged();
}

juce::File WidgetCanvas::layoutFile()
{
    return AppPaths::appDataFolder().getChildFile ("layout.xml");
}

void WidgetCanvas::saveToFile()
{
    // A failed write keeps the previous file and is reported by the writer; the next change writes again.
    LayoutFile::writeText (layoutFile(), buildLayoutXml (true)->toString());
    // Refreshed after every save, because pushSettingsUndo uses this text as the state before an
    // edit.
    lastSavedXml = snapshotText();
}
