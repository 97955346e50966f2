/*
 * Feeds damaged layout text to a canvas and checks that whatever it holds afterwards is within
 * range. Text arrives in three ways: parsed and applied directly, restored from the undo stack,
 * and loaded as a preset file. Randomly changed copies of a valid layout look for the unexpected,
 * while a table of chosen bad files fixes what is refused and what is loaded in part. The random
 * sequences have fixed seeds, and the damaged text is attached to failures so that a case can be
 * studied.
 */
#include "CanvasTestSupport.h"

#include "base/SafeXml.h"
#include "canvas/LayoutFile.h"
#include "support/CapturedLog.h"
#include "support/TextMutator.h"

#include <cmath>

namespace
{
/** One kind of element a layout may hold, added to a layout element. The randomized tests
    start from a layout with one of each, so every element that joins the layout file adds a
    row here (widgets with settings of their own, the main window's extras). */
struct LayoutElementMaker
{
    const char* name;
    std::function<void (juce::XmlElement& layout)> add;
};

// The list is built on the first call and shared from then on. Its order is the order of the
// elements in the seed.
const std::vector<LayoutElementMaker>& layoutElementMakers()
{
    static const std::vector<LayoutElementMaker> makers {
        { "grid", [] (juce::XmlElement& l)
          {
              l.setAttribute ("schemaVersion", 1);
              l.setAttribute ("cols", 12);
              l.setAttribute ("rows", 8);
              l.setAttribute ("width", 1280);
              l.setAttribute ("height", 720);
          } },
        { "styled widget", [] (juce::XmlElement& l)
          {
              auto* w = l.createNewChildElement ("Widget");
              w->setAttribute ("type", "chordName");
              w->setAttribute ("gx", 3.25);
              w->setAttribute ("gy", 0.5);
              w->setAttribute ("gw", 6.0);
              w->setAttribute ("gh", 2.0);
              w->setAttribute ("font", "IBM Plex Sans");
              w->setAttribute ("uid", "0f8fad5b-d9cb-469f-a165-70867728950e");
              w->setAttribute ("glowMode", 1);
              w->setAttribute ("glowAmount", 1.5);
              w->setAttribute ("noteNames", 2);
              w->setAttribute ("accentPaint", "0.0000:FFFF0000,1.0000:FF0000FF");
              w->setAttribute ("label", "styled");
              w->setAttribute ("zirovUzielMode", 2);
          } },
        { "legacy widget", [] (juce::XmlElement& l)
          {
              // Differs from the other widgets in form: the tag is in lower case, glow is a word
              // instead of a number, and gx and gh are left out.
              auto* w = l.createNewChildElement ("widget");
              w->setAttribute ("type", "keyboard");
              w->setAttribute ("gy", 6.5);
              w->setAttribute ("gw", 12.0);
              w->setAttribute ("glow", "true");
              w->setAttribute ("padDeviceId", "pad:1");
              w->setAttribute ("padDeviceName", "Pads");
          } },
        { "keyboard settings", [] (juce::XmlElement& l)
          {
              auto* w = l.createNewChildElement ("Widget");
              w->setAttribute ("type", "keyboard");
              w->setAttribute ("gy", 4.0);
              w->setAttribute ("gw", 12.0);
              w->setAttribute ("gh", 2.0);
              w->setAttribute ("kbLow", 36);
              w->setAttribute ("kbHigh", 96);
              w->setAttribute ("kbStyle", "Neon");
              w->setAttribute ("kbKeyEdge", 0.35);
              w->setAttribute ("kbShowSustain", 1);
              w->setAttribute ("kbBendRange", 12);
              w->setAttribute ("kbWheelStrips", 1);
          } },
        { "unknown widget", [] (juce::XmlElement& l)
          { l.createNewChildElement ("Widget")->setAttribute ("type", "nope"); } },
        { "owner's extras", [] (juce::XmlElement& l)
          {
              // An attribute and a child element that describe no widget, so the loader also meets
              // content that is not about frames.
              l.setAttribute ("theme", "light");
              l.createNewChildElement ("Audio")->setAttribute ("source", "mic");
          } },
    };
    return makers;
}

juce::String seedLayout()
{
    juce::XmlElement layout ("TonariumLayout");
    // All the makers write to the same root, so the grid's attributes and the theme end up side by
    // side on it.
    for (const auto& maker : layoutElementMakers())
        maker.add (layout);
    return layout.toString();
}

/** What every load leaves, whatever the text: the grid and every value within its range. */
void expectSaneCanvas (const WidgetCanvas& canvas)
{
    // The ASSERT macros return from this function alone, so a caller in a loop carries on with its
    // next round after a failure.
    ASSERT_GE (canvas.cols, 2);
    ASSERT_LE (canvas.cols, 48);
    ASSERT_GE (canvas.rows, 2);
    ASSERT_LE (canvas.rows, 32);
    ASSERT_LE (canvas.frames.size(), LayoutFile::kMaxWidgets);

    for (auto* frame : canvas.frames)
    {
        // One limit serves all four values: 48 is the largest column count, and heights and rows
        // are not held to 32 here. Infinity and NaN fail as well.
        for (const float v : { frame->gx, frame->gy, frame->gw, frame->gh })
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 48.0f) << v;

        const auto& w = *frame->widget;
        ASSERT_GE (w.glowMode, -1);
        ASSERT_LE (w.glowMode, 1);
        ASSERT_TRUE (w.glowAmount >= 0.0f && w.glowAmount <= 2.0f) << w.glowAmount;
        ASSERT_GE (w.noteNames, -1);
        ASSERT_LE (w.noteNames, 2);
        // In the element seed the styled widget alone has a uid, so the load has to supply one for
        // the others.
        ASSERT_FALSE (w.uid.isEmpty());
    }
}

int layoutLogLines (const CapturedLog& log)
{
    // Counts by prefix, so lines logged by other parts of the program do not matter.
    int n = 0;
    for (const auto& line : log.lines())
        n += line.startsWith ("layout: ") ? 1 : 0;
    return n;
}
} // namespace

// Layouts and undo snapshots are files the user keeps: a damaged one must load with clamped
// values or be dropped, never crash the canvas.
TEST (WidgetCanvasLayout, MutatedLayoutsLoadClampedOrAreDropped)
{
    WidgetCanvas canvas (testFactory(), testTypes());
    canvas.setSize (1200, 800);
    canvas.addWidget ("chordName", 3, 0, 6, 2, "IBM Plex Sans");
    canvas.addWidget ("keyboard", 0, 6.5f, 12, 1.5f, {});
    canvas.frames[0]->widget->glowMode = 1;
    canvas.frames[0]->widget->setAccentOverride ("0.0000:FFFF0000,1.0000:FF0000FF");
    canvas.frames[1]->widget->setDevice ("track:student", "Lesson partner");
    // Taken after the glow, accent and device have been set on the widgets, so that the text
    // starts from frames with settings of their own.
    const auto seed = canvas.buildLayoutXml (true)->toString();

    // The alphabet favours damage that still looks like a layout: digits, signs and exponents for
    // numbers, markup characters, and letters from attribute names.
    TextMutator mutator ("0123456789-.e+\"<>/= abcglowModeWidgetcolsrows", 20261213);

    for (int round = 0; round < 400; ++round)
    {
        // Each round damages the original seed, not the previous result, so the text stays close
        // to a real layout. The canvas itself is kept, so a round also starts from whatever the
        // last one left.
        const auto text = mutator.mutate (seed, 12);
        SCOPED_TRACE (text);

        // Text that no longer parses is passed over here, but the round goes on to the undo below
        // and its checks.
        if (const auto layout = SafeXml::parse (text))
            canvas.applyLayoutXml (*layout, false);

        // A damaged snapshot on the undo stack is dropped the same way.
        canvas.undoStack.push_back (mutator.mutate (seed, 12));
        // Takes the damaged snapshot just pushed, which is a second mutation and differs from the
        // text applied above.
        canvas.undo();

        ASSERT_GE (canvas.cols, 2);
        ASSERT_LE (canvas.cols, 48);
        ASSERT_GE (canvas.rows, 2);
        ASSERT_LE (canvas.rows, 32);

        for (auto* frame : canvas.frames)
        {
            const auto& w = *frame->widget;
            ASSERT_GE (w.glowMode, -1);
            ASSERT_LE (w.glowMode, 1);
            // The amount is held to its range here only where the widget has a glow mode of 0 or
            // 1.
            if (w.glowMode >= 0)
            {
                ASSERT_GE (w.glowAmount, 0.0f);
                ASSERT_LE (w.glowAmount, 2.0f);
            }
            ASSERT_GE (w.noteNames, -1);
            ASSERT_LE (w.noteNames, 2);
            ASSERT_FALSE (w.uid.isEmpty());
        }

        // Nothing here redoes a step, so the stack is emptied to keep it from growing over 400
        // rounds.
        canvas.redoStack.clear();
    }
}

TEST (WidgetCanvasLayout, BadLayoutFilesLoadDefaultsOrSkipWithOneLogLine)
{
    struct Case
    {
        const char* name;
        // A function instead of a string, so the texts with thousands of elements are built only
        // when their case runs. Some refer to the seed and to repeat, which must outlive the
        // table.
        std::function<juce::String()> text;
        int frames; // -1: the canvas is left as it was
    };

    const auto seed = seedLayout();
    const auto repeat = [] (const juce::String& part, int n)
    {
        juce::String text;
        for (int i = 0; i < n; ++i)
            text << part;
        return text;
    };

    // Text that is refused as a whole leaves the canvas alone, and that includes well-formed XML
    // with a document type or with 5000 nested levels. Past that point the load is lenient: the
    // root's name does not matter, two of the three widgets in the unknown types case are kept,
    // numbers out of range are clamped, and of 5000 widgets the first check is that no more than
    // the limit are made.
    const Case cases[] {
        { "truncated", [&]
          { return seed.substring (0, seed.length() / 2); },
          -1 },
        { "empty", []
          { return juce::String(); },
          -1 },
        { "not XML", []
          { return juce::String ("cols=12 rows=8"); },
          -1 },
        { "a document type", []
          { return juce::String (R"(<?xml version="1.0"?><!DOCTYPE l [<!ENTITY a "x">]><l/>)"); },
          -1 },
        { "deep nesting", [&]
          { return repeat ("<a>", 5000) + repeat ("</a>", 5000); },
          -1 },
        { "wrong root", []
          { return juce::String (R"(<Settings cols="4"><Widget type="a"/></Settings>)"); },
          1 },
        { "unknown types", []
          { return juce::String (R"(<L><Widget type="nope"/><Widget/><Widget type="a"/></L>)"); },
          2 },
        { "huge and not-a-number values", []
          { return juce::String (R"(<L cols="1e999" rows="nan"><Widget type="a" gx="1e999" gy="nan" glowMode="99999999999" glowAmount="inf" noteNames="-1e40"/></L>)"); },
          1 },
        { "thousands of widgets", [&]
          { return "<L>" + repeat (R"(<Widget type="a" gx="1" gy="1"/>)", 5000) + "</L>"; },
          LayoutFile::kMaxWidgets },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WidgetCanvas canvas (testFactory(), testTypes());
        canvas.setSize (1200, 800);
        // This frame marks an untouched canvas: it is still there after a refused load and gone
        // from the count after an accepted one.
        canvas.addWidget ("before", 0, 0, 2, 1, {});

        const auto file = WidgetCanvas::presetsDir().getChildFile ("Bad.xml");
        file.replaceWithText (c.text());

        // Starts after the canvas and the file are ready, so the count covers the load alone.
        CapturedLog log;
        canvas.loadPreset ("Bad");

        if (c.frames < 0)
        {
            // Stops here if the count is wrong, so that the next line does not index an empty
            // list.
            ASSERT_EQ (canvas.frames.size(), 1);
            EXPECT_EQ (canvas.frames[0]->type, "before");
        }
        else
        {
            EXPECT_EQ (canvas.frames.size(), c.frames);
        }

        // One line at most, even where thousands of widgets are dropped, so a bad file cannot
        // flood the log.
        EXPECT_LE (layoutLogLines (log), 1);
        expectSaneCanvas (canvas);
    }
}

TEST (WidgetCanvasLayout, MutatedLayoutFilesOfEveryElementLoadSafely)
{
    WidgetCanvas canvas (testFactory(), testTypes());
    canvas.setSize (1200, 800);
    const auto seed = seedLayout();
    // Adds the letters of nan and inf and the word type to the alphabet, so numbers can turn into
    // special values and widget types can change.
    TextMutator mutator ("0123456789-.e+\"<>/= abcnaifglowModeWidgetcolsrowstype", 20261214);
    const auto file = WidgetCanvas::presetsDir().getChildFile ("Mutated.xml");

    for (int round = 0; round < 300; ++round)
    {
        const auto text = mutator.mutate (seed, 16);
        SCOPED_TRACE (text);
        file.replaceWithText (text);
        // Goes through the file on disk, unlike the first test, which parses the text itself. If
        // the text is refused, the canvas still holds an earlier round's layout, and that has to
        // pass the checks as well.
        canvas.loadPreset ("Mutated");
        expectSaneCanvas (canvas);
    }
}
