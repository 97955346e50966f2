/*
 * Checks the layouts embedded in the program, the reduced form in which they reach the user's
 * folder, and the start-up steps that put a layout on the canvas. The tests use real files in the
 * application data folder, which BuiltInLayouts and the static preset functions of WidgetCanvas
 * share, so the fixture empties it around each test. Start-up runs in a fixed order: seed writes
 * the preset files, the marker and the default, and loadWorkingLayout then reads them to choose
 * what to show and which layout is active.
 */
#include "window/layout/BuiltInLayouts.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/SafeXml.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "support/PendingWidget.h"
#include "widgets/BuiltInWidgetTypes.h"

namespace
{
// Builds the path without looking at the disk, so it also serves to check that a preset is absent.
juce::File presetFile (const juce::String& name)
{
    return WidgetCanvas::presetsDir().getChildFile (name + ".xml");
}

// Keeps document order, so comparing the result also pins the order in which the widgets are
// stored.
std::vector<juce::String> widgetTypes (const juce::XmlElement& root)
{
    std::vector<juce::String> types;
    for (const auto* w : root.getChildWithTagNameIterator ("Widget"))
        types.push_back (w->getStringAttribute ("type"));
    return types;
}

class BuiltInLayoutsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A marker left by an earlier run would stop seed from writing anything, so each test
        // begins with an empty folder.
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }
    void TearDown() override { AppPaths::appDataFolder().deleteRecursively(); }
};

/** A canvas whose factory makes a plain stand-in of every type, as the window's would. */
std::unique_ptr<WidgetCanvas> makeCanvas()
{
    return std::make_unique<WidgetCanvas> ([] (const juce::String& type)
                                           { return std::make_unique<PendingWidget> (type, builtInWidgetTypes().titleOf (type)); },
                                           builtInWidgetTypes());
}
} // namespace

TEST_F (BuiltInLayoutsTest, TheEmbeddedLayoutsHoldWhatTheyShip)
{
    struct Expected
    {
        const char* name;
        int cols, rows, width, height;
        const char* accent;
        int theme;
        const char* instrument;
        double ratio;
        std::vector<juce::String> types;
    };

    // Listed in the order of BuiltInLayouts::all(), as the two are compared by index. The accent
    // is kept as text because its decimal value is beyond a signed int: 4294967295 is 0xFFFFFFFF.
    // A ratio of 0.0 is also what reading a missing attribute gives, and 0.5625 is 9/16.
    const Expected expected[] {
        { "Wide Layout", 12, 8, 1265, 821, "4294925147", 0, "cp80", 0.0, { "chordName", "circleOfFifths", "keyboard", "musicStaff" } },
        { "Meter Layout", 20, 20, 1290, 842, "4294925147", 0, "wurlitzer", 0.0, { "keyboard", "spectrum", "oscilloscope", "spectrogram", "stereometer" } },
        { "Mobile Layout", 20, 20, 513, 916, "4294967295", 0, "wurlitzer", 0.5625, { "chordName", "keyboard", "circleOfFifths" } },
        { "Teaching Layout", 12, 8, 1263, 821, "4284189951", 1, "cp80", 0.0, { "keyboard", "circleOfFifths", "chordName", "musicStaff", "notePills" } },
    };

    const auto& all = BuiltInLayouts::all();
    // Has to stop the test on a mismatch, as the loop indexes expected and the checks at the end
    // use all[0] and all[3].
    ASSERT_EQ (all.size(), std::size (expected));

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (all[i].name, e.name);
        EXPECT_TRUE (all[i].xml.startsWith ("<?xml version='1.0' encoding='UTF-8'?>"));

        const auto root = SafeXml::parse (all[i].xml);
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("TonariumLayout"));
        EXPECT_EQ (root->getIntAttribute ("schemaVersion"), 1);
        EXPECT_EQ (root->getIntAttribute ("cols"), e.cols);
        EXPECT_EQ (root->getIntAttribute ("rows"), e.rows);
        EXPECT_EQ (root->getIntAttribute ("width"), e.width);
        EXPECT_EQ (root->getIntAttribute ("height"), e.height);
        EXPECT_EQ (root->getStringAttribute ("accentColour"), e.accent);
        EXPECT_EQ (root->getIntAttribute ("themeMode"), e.theme);
        EXPECT_EQ (root->getStringAttribute ("internalInstrument"), e.instrument);
        EXPECT_EQ (root->getDoubleAttribute ("aspectRatio"), e.ratio);
        EXPECT_EQ (root->getIntAttribute ("vizColorMap"), 1);
        EXPECT_EQ (widgetTypes (*root), e.types);

        for (const auto* w : root->getChildWithTagNameIterator ("Widget"))
        {
            // Every widget fits its grid and glows in all but the teaching layout.
            EXPECT_LE (w->getDoubleAttribute ("gx") + w->getDoubleAttribute ("gw"), e.cols + 1e-6) << w->getStringAttribute ("type");
            // The small tolerance takes up rounding when two stored fractions are added, so a
            // widget ending exactly at the last row still passes.
            EXPECT_LE (w->getDoubleAttribute ("gy") + w->getDoubleAttribute ("gh"), e.rows + 1e-6) << w->getStringAttribute ("type");
            EXPECT_EQ (w->getIntAttribute ("glow"), e.theme == 1 ? 0 : 1);
            // Compared as text, since a number would not tell "1.0" from "1".
            EXPECT_EQ (w->getStringAttribute ("glowAmount"), "1.0");
        }
    }

    // A few values exactly as they are stored.
    const auto wide = SafeXml::parse (all[0].xml);
    // This is 0.7 held as a float and written out as a double. Comparing text rather than numbers
    // catches a copy in which the digits were rounded or reformatted.
    EXPECT_EQ (wide->getStringAttribute ("canvasBgDim"), "0.699999988079071");
    EXPECT_EQ (wide->getChildElement (0)->getStringAttribute ("gx"), "2.948344230651855");
    EXPECT_EQ (wide->getChildElement (2)->getStringAttribute ("kbStyle"), "Console Light");
    const auto teaching = SafeXml::parse (all[3].xml);
    EXPECT_EQ (teaching->getStringAttribute ("noteFont"), "IBM Plex Mono");
    EXPECT_EQ (teaching->getChildElement (0)->getIntAttribute ("kbNoteLabelMode"), 2);
    EXPECT_EQ (teaching->getChildElement (2)->getIntAttribute ("zirovUzielMode"), 2);
}

TEST_F (BuiltInLayoutsTest, TheSeededFormDropsWhatBelongsToTheUsersMachine)
{
    // The input mixes attributes that must go with two that must stay, and puts an audio child in
    // a different case on either side of the widget, so removal has to carry on past the first
    // match.
    const auto seeded = BuiltInLayouts::seededForm (R"(<TonariumLayout winX="1" winY="2" glowEnabled="1" globalFont="x" glowAmount="1" canvasBgImage="/a.png" canvasBgFit="2" canvasBgDim="0.5" sourceMode="1" pluginMode="1" noteNames="2" themeMode="1" accentColour="5"><audio appOn="1"/><Widget type="keyboard"/><AUDIO/></TonariumLayout>)");
    ASSERT_NE (seeded, nullptr);

    for (const auto* gone : { "winX", "winY", "glowEnabled", "globalFont", "glowAmount", "canvasBgImage", "canvasBgFit", "canvasBgDim", "sourceMode", "pluginMode", "noteNames" })
        EXPECT_FALSE (seeded->hasAttribute (gone)) << gone;

    // The theme and accent belong to the look of the layout itself, so they survive.
    EXPECT_EQ (seeded->getIntAttribute ("themeMode"), 1);
    EXPECT_EQ (seeded->getIntAttribute ("accentColour"), 5);
    ASSERT_EQ (seeded->getNumChildElements(), 1) << "every Audio child goes, whatever its case";
    EXPECT_EQ (seeded->getChildElement (0)->getTagName(), "Widget");

    // Text that does not parse gives null, not an empty layout, so a caller can tell the two
    // apart.
    EXPECT_EQ (BuiltInLayouts::seededForm ("not xml <"), nullptr);
}

TEST_F (BuiltInLayoutsTest, SeedingAndStartUpCases)
{
    // One start-up: before prepares the empty folder, then seeding and loading run, and expect
    // looks at the canvas, the returned active layout and the files.
    struct Case
    {
        const char* what;
        std::function<void()> before;
        std::function<void (const WidgetCanvas&, const BuiltInLayouts::Active&)> expect;
    };

    // One widget on a 3 x 3 grid resembles none of the built-in layouts, so an overwritten file or
    // a wrongly chosen layout shows up at once.
    const auto userMeter = R"(<?xml version="1.0"?><TonariumLayout cols="3" rows="3"><Widget type="keyBadge" gx="0" gy="0" gw="1" gh="1"/></TonariumLayout>)";

    const Case cases[] {
        { "an empty folder gets all four, Wide Layout as the default, and shows it",
          [] {},
          [] (const WidgetCanvas& canvas, const BuiltInLayouts::Active& active)
          {
              for (const auto& layout : BuiltInLayouts::all())
              {
                  const auto stored = SafeXml::parse (presetFile (layout.name));
                  // A failed ASSERT leaves this lambda and not the whole test, so the remaining
                  // cases still run.
                  ASSERT_NE (stored, nullptr) << layout.name;
                  for (const auto* gone : { "winX", "winY", "sourceMode", "pluginMode", "canvasBgImage", "canvasBgFit", "canvasBgDim" })
                      EXPECT_FALSE (stored->hasAttribute (gone)) << layout.name << " " << gone;
                  EXPECT_TRUE (presetFile (layout.name).loadFileAsString().contains ("\r\n")) << "CR LF line ends";
              }
              EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Wide Layout");
              EXPECT_EQ (WidgetCanvas::factorySeedMarkerFile().loadFileAsString().trim(), "1");
              // Twelve columns and four widgets with the keyboard third identify Wide Layout.
              EXPECT_EQ (canvas.cols, 12);
              ASSERT_EQ (canvas.frames.size(), 4);
              EXPECT_EQ (canvas.frames[2]->type, "keyboard");
              // Showing the default does not make it the active layout: no active name was stored,
              // so none is reported.
              EXPECT_TRUE (active.name.isEmpty());
              EXPECT_FALSE (active.dirty);
          } },
        { "a user's Meter Layout stays as it is; the other three are written",
          [userMeter]
          { presetFile ("Meter Layout").replaceWithText (userMeter); },
          [userMeter] (const WidgetCanvas&, const BuiltInLayouts::Active&)
          {
              // Compares the full text, so even a rewrite with the same meaning would fail.
              EXPECT_EQ (presetFile ("Meter Layout").loadFileAsString(), userMeter);
              for (const auto* name : { "Wide Layout", "Mobile Layout", "Teaching Layout" })
                  EXPECT_TRUE (presetFile (name).existsAsFile()) << name;
          } },
        { "a deleted built-in layout is not written again once seeded; the built-in arrangement shows",
          []
          {
              // The marker alone stands for an earlier seeding. The default then names a file that
              // does not exist, which leaves neither a working layout nor a default to load.
              WidgetCanvas::factorySeedMarkerFile().replaceWithText ("1");
              WidgetCanvas::setDefaultPreset ("Wide Layout");
          },
          [] (const WidgetCanvas& canvas, const BuiltInLayouts::Active&)
          {
              EXPECT_FALSE (presetFile ("Wide Layout").exists());
              EXPECT_FALSE (presetFile ("Teaching Layout").exists());
              // Six frames starting with the key badge are the canvas's own arrangement; Wide
              // Layout would have given four.
              ASSERT_EQ (canvas.frames.size(), 6);
              EXPECT_EQ (canvas.frames[0]->type, "keyBadge");
          } },
        { "a folder at the marker's path means seeding runs",
          []
          { WidgetCanvas::factorySeedMarkerFile().createDirectory(); },
          [] (const WidgetCanvas&, const BuiltInLayouts::Active&)
          {
              // Just a regular file at that path counts as the marker, so with a folder there the
              // presets are still written.
              EXPECT_TRUE (presetFile ("Wide Layout").existsAsFile());
              EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Wide Layout");
          } },
        { "a set default is kept",
          [userMeter]
          {
              presetFile ("Mine").replaceWithText (userMeter);
              WidgetCanvas::setDefaultPreset ("Mine");
          },
          [] (const WidgetCanvas& canvas, const BuiltInLayouts::Active&)
          {
              // No marker exists in this case, so seeding does run and writes its files, but it
              // sets a default only where none is stored. The single key badge below confirms that
              // Mine was also the one loaded.
              EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Mine");
              ASSERT_EQ (canvas.frames.size(), 1);
              EXPECT_EQ (canvas.frames[0]->type, "keyBadge");
          } },
        { "a working layout without widgets counts as missing",
          []
          { WidgetCanvas::layoutFile().replaceWithText (R"(<TonariumLayout cols="5" rows="5"/>)"); },
          [] (const WidgetCanvas& canvas, const BuiltInLayouts::Active&)
          {
              // The working file does exist and says five columns; twelve columns and four widgets
              // show that it was passed over for the default.
              EXPECT_EQ (canvas.frames.size(), 4) << "Wide Layout, the default";
              EXPECT_EQ (canvas.cols, 12);
          } },
        { "a working layout with widgets is what shows, with an empty undo history",
          []
          { WidgetCanvas::layoutFile().replaceWithText (R"(<TonariumLayout cols="6" rows="4"><Widget type="notePills" gx="1" gy="1" gw="2" gh="1"/></TonariumLayout>)"); },
          [] (const WidgetCanvas& canvas, const BuiltInLayouts::Active&)
          {
              ASSERT_EQ (canvas.frames.size(), 1);
              EXPECT_EQ (canvas.frames[0]->type, "notePills");
              EXPECT_TRUE (canvas.undoStack.empty());
              // The saved text must already equal what is shown, so that loading does not itself
              // look like an edit to be undone.
              EXPECT_EQ (canvas.lastSavedXml, canvas.buildLayoutXml (false)->toString());
          } },
        { "an active name without its file leaves nothing active, whatever the marker says",
          []
          {
              // Both the name and the changed mark are stored, but no such preset file exists, so
              // the mark has to be dropped together with the name.
              WidgetCanvas::setActivePreset ("Gone");
              WidgetCanvas::setActivePresetDirty (true);
          },
          [] (const WidgetCanvas&, const BuiltInLayouts::Active& active)
          {
              EXPECT_TRUE (active.name.isEmpty());
              EXPECT_FALSE (active.dirty);
          } },
        { "an active layout that exists comes back with its changed mark",
          []
          {
              // The file does not exist yet at this point. Seeding writes it before the working
              // layout is loaded, and so the name is found.
              WidgetCanvas::setActivePreset ("Teaching Layout");
              WidgetCanvas::setActivePresetDirty (true);
          },
          [] (const WidgetCanvas&, const BuiltInLayouts::Active& active)
          {
              EXPECT_EQ (active.name, "Teaching Layout");
              EXPECT_TRUE (active.dirty);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // SetUp runs once for the whole table, so each case has to clear what the one before it
        // wrote.
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
        c.before();

        auto canvas = makeCanvas();
        // Must come before the load: in an empty folder the default and its file exist only after
        // seeding.
        BuiltInLayouts::seed();
        const auto active = BuiltInLayouts::loadWorkingLayout (*canvas);
        c.expect (*canvas, active);
    }
}

TEST_F (BuiltInLayoutsTest, OnceSeededARenamedOrDeletedLayoutNeverComesBack)
{
    BuiltInLayouts::seed();
    // The rename leaves no Wide Layout behind, and the next line clears the default. Both look
    // like a folder never seeded, so it is the marker from the first call that has to hold the
    // second one back.
    presetFile ("Wide Layout").moveFileTo (presetFile ("Big"));
    WidgetCanvas::setDefaultPreset ({});

    BuiltInLayouts::seed();

    EXPECT_FALSE (presetFile ("Wide Layout").exists());
    EXPECT_TRUE (WidgetCanvas::getDefaultPreset().isEmpty()) << "the default is never set again";
}
