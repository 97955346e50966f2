/*
 * Exercises saving, loading and recovery of canvas layouts against real files on disk. The fixture
 * clears the stored files, then each test edits a canvas, writes or plants a file, and reads the
 * result back through the canvas or straight from the bytes. Start-up tries the working layout,
 * then the default preset, then the built-in layout. A working layout that cannot be used is moved
 * aside before a save can overwrite it, while a damaged preset is left where it is. The file
 * locations are static, so what one test leaves behind is visible to the next.
 */
#include "CanvasTestSupport.h"

#include "canvas/LayoutFile.h"
#include "support/CapturedLog.h"
#include "support/TestPaths.h"

#include <sys/stat.h>

namespace
{
/** A fresh application folder per test: presets, name files and the working layout. */
class LayoutFiles : public ::testing::Test
{
protected:
    // The paths belong to WidgetCanvas and not to this object, so leftovers of an earlier test
    // must go first. The set-aside copy layout.xml.bad is not in this list; tests that create one
    // delete it themselves.
    LayoutFiles()
    {
        WidgetCanvas::layoutFile().deleteFile();
        WidgetCanvas::presetsDir().deleteRecursively();
        WidgetCanvas::activePresetFile().deleteFile();
        WidgetCanvas::defaultPresetFile().deleteFile();
        WidgetCanvas::activePresetDirtyFile().deleteFile();
        // With the grid of 12 x 8 a cell is 100 x 100 px, which keeps expected bounds easy to work
        // out.
        canvas.setSize (1200, 800);
    }

    WidgetFrame* add (const juce::String& type, float gx = 0, float gy = 0, float gw = 2, float gh = 1)
    {
        return canvas.frameOf (canvas.addWidget (type, gx, gy, gw, gh, {}));
    }

    // Joins the types in frame order, so comparing the string checks the count and the order of
    // the widgets at once.
    juce::String types() const
    {
        juce::StringArray list;
        for (auto* frame : canvas.frames)
            list.add (frame->type);
        return list.joinIntoString (",");
    }

    // Gives null for text that does not parse. The callers dereference the result directly, so
    // pass well-formed XML here.
    static std::unique_ptr<juce::XmlElement> xml (const juce::String& text) { return juce::parseXML (text); }

    WidgetCanvas canvas { testFactory(), testTypes() };
    // Declared after the canvas it refers to, so it is destroyed first.
    FakeOwner owner { canvas };
};
} // namespace

TEST_F (LayoutFiles, WorkingLayoutIsWrittenInTheFrameworksTextFormat)
{
    // The width and height in the file come from these fields and not from the component's size,
    // which is 1200 x 800 here.
    canvas.savedWidth = 1280;
    canvas.savedHeight = 720;
    auto& widget = testWidget (add ("chordName", 3, 0.5f, 6, 2));
    widget.uid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    widget.fontFamily = "IBM Plex Sans";
    widget.setDevice ("track:student", "Lesson partner");
    canvas.saveToFile();

    // Read as raw bytes so that the line ends and the very first byte can be compared exactly.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (WidgetCanvas::layoutFile().loadFileAsData (bytes));
    const auto text = bytes.toString();

    // The text is compared whole: attribute order, line wrapping, CRLF line ends and the decimal
    // in 3.0 are all part of the format. A new attribute changes this string and the wrapping
    // after it.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<TonariumLayout schemaVersion=\"1\" cols=\"12\" rows=\"8\" width=\"1280\" height=\"720\"\r\n"
        "                theme=\"dark\">\r\n"
        "  <Widget type=\"chordName\" gx=\"3.0\" gy=\"0.5\" gw=\"6.0\" gh=\"2.0\" font=\"IBM Plex Sans\"\r\n"
        "          uid=\"0f8fad5b-d9cb-469f-a165-70867728950e\" glowMode=\"-1\" glowAmount=\"1.0\"\r\n"
        "          noteNames=\"-1\" accentPaint=\"\" midiDeviceId=\"track:student\" midiDeviceName=\"Lesson partner\"\r\n"
        "          label=\"chordName\"/>\r\n"
        "  <Audio source=\"dark-audio\"/>\r\n"
        "</TonariumLayout>\r\n";
    EXPECT_EQ (text, expected);
    EXPECT_NE ((juce::uint8) bytes[0], 0xEF) << "no byte-order mark";

    // A second canvas reads the file back, so the values can have come from nowhere but the disk.
    WidgetCanvas other (testFactory(), testTypes());
    other.setSize (1200, 800);
    other.restoreAtStartup();
    ASSERT_EQ (other.frames.size(), 1);
    EXPECT_EQ (other.frames[0]->widget->uid, widget.uid);
    EXPECT_EQ (other.frames[0]->widget->deviceName, "Lesson partner");
    EXPECT_EQ (other.savedWidth, 1280);
    // Straight after a restore, the layout built again equals the remembered one, so opening a
    // file does not by itself look like a change.
    EXPECT_EQ (other.buildLayoutXml (false)->toString(), other.lastSavedXml);
}

TEST_F (LayoutFiles, GridAndWidgetSizesAreClampedOrDefaulted)
{
    struct Case
    {
        const char* name;
        const char* layout;
        int cols, rows;
        CanvasGeometry::GridRect cells;
    };

    canvas.cols = 16;
    canvas.rows = 9;

    // Columns are held to 2..48 and rows to 2..32. A widget's position and size are clamped
    // separately: in the first row gx stays 1 and gw drops from 3 to 2, although 1 + 2 passes the
    // last column. A missing or non-finite number takes the default, but an attribute that is
    // present without being a number reads as 0, so gw="wide" gives 0 and not 2. 1e30 still fits a
    // float and is clamped; 1e99 does not and is replaced.
    const Case cases[] {
        { "too few columns, too many rows", R"(<L cols="1" rows="100"><Widget type="a" gx="1" gy="2" gw="3" gh="4"/></L>)", 2, 32, { 1, 2, 2, 4 } },
        { "no grid keeps the canvas's", R"(<L><Widget type="a" gx="1" gy="2"/></L>)", 16, 9, { 1, 2, 2, 1 } },
        { "a missing size is 2 x 1", R"(<L cols="12" rows="8"><widget type="a"/></L>)", 12, 8, { 0, 0, 2, 1 } },
        { "not finite numbers take the defaults", R"(<L cols="12" rows="8"><Widget type="a" gx="nan" gy="inf" gw="1e99" gh="-1e99"/></L>)", 12, 8, { 0, 0, 2, 1 } },
        { "huge and negative numbers stay on the grid", R"(<L cols="99999999999" rows="-5"><Widget type="a" gx="1e30" gy="-7" gw="3e20" gh="5"/></L>)", 48, 2, { 48, 0, 48, 2 } },
        { "exponents too long to read take the defaults", R"(<L cols="12" rows="8"><Widget type="a" gx="1e4294967298" gy="5e9999999999999" gw="3e-4294967297" gh="2"/></L>)", 12, 8, { 0, 0, 2, 2 } },
        { "unreadable numbers are 0", R"(<L cols="x" rows="8"><Widget type="a" gx="left" gw="wide"/></L>)", 2, 8, { 0, 0, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        canvas.applyLayoutXml (*xml (c.layout), false);
        EXPECT_EQ (canvas.cols, c.cols);
        EXPECT_EQ (canvas.rows, c.rows);
        ASSERT_EQ (canvas.frames.size(), 1);
        const auto* f = canvas.frames[0];
        EXPECT_EQ (f->gx, c.cells.gx);
        EXPECT_EQ (f->gy, c.cells.gy);
        EXPECT_EQ (f->gw, c.cells.gw);
        EXPECT_EQ (f->gh, c.cells.gh);
        // Puts the grid back, because the row without cols and rows expects the canvas's own 16 x
        // 9 and the row before it leaves 2 x 32.
        canvas.cols = 16;
        canvas.rows = 9;
    }
}

TEST_F (LayoutFiles, LegacyGlowIsKeptOnlyWhenTheWidgetsDisagree)
{
    CapturedLog log;

    // "true" and "yes" both read as on. Since the two agree, the old flags say nothing about a
    // single widget and both go to -1, which follows the application.
    canvas.applyLayoutXml (*xml (R"(<L><Widget type="a" glow="true"/><Widget type="b" glow="yes"/></L>)"), false);
    EXPECT_EQ (canvas.frames[0]->widget->glowMode, -1);
    EXPECT_EQ (canvas.frames[1]->widget->glowMode, -1);
    EXPECT_EQ (log.last(), "Glow: layout has no glowMode; 2 legacy value(s) uniform (1) -> inherit the app setting");

    // Here the flags differ, so they become explicit modes 1 and 0. An amount given next to the
    // old flag is kept as well.
    canvas.applyLayoutXml (*xml (R"(<L><Widget type="a" glow="1" glowAmount="0.5"/><Widget type="b" glow="false"/></L>)"), false);
    EXPECT_EQ (canvas.frames[0]->widget->glowMode, 1);
    EXPECT_EQ (canvas.frames[0]->widget->glowAmount, 0.5f);
    EXPECT_EQ (canvas.frames[1]->widget->glowMode, 0);
    EXPECT_EQ (log.last(), "Glow: layout has no glowMode; 2 legacy value(s) MIXED -> kept as per-widget overrides");

    // glowMode wins over the old flag, and an amount that is not finite keeps the widget's.
    canvas.applyLayoutXml (*xml (R"(<L><Widget type="a" glow="1" glowMode="0" glowAmount="nan"/></L>)"), false);
    EXPECT_EQ (canvas.frames[0]->widget->glowMode, 0);
    EXPECT_EQ (canvas.frames[0]->widget->glowAmount, 1.0f);
}

TEST_F (LayoutFiles, NewDeviceAttributesWinEvenWhenEmpty)
{
    // Having the midiDeviceId attribute is what counts, not whether it holds text. Widget a lacks
    // it and falls back to the pad attributes; widget b has it empty, which means no device and
    // must not bring the old pad back.
    canvas.applyLayoutXml (*xml (R"(<L>
        <Widget type="a" padDeviceId="pad:1" padDeviceName="Pads"/>
        <Widget type="b" midiDeviceId="" midiDeviceName="" padDeviceId="pad:1" padDeviceName="Pads"/>
        <Widget type="c" midiDeviceId="in:2" padDeviceId="pad:1"/>
    </L>)"),
                           false);

    EXPECT_EQ (canvas.frames[0]->widget->deviceId, "pad:1");
    EXPECT_EQ (canvas.frames[0]->widget->deviceName, "Pads");
    EXPECT_EQ (canvas.frames[1]->widget->deviceId, "");
    EXPECT_EQ (canvas.frames[1]->widget->deviceName, "");
    EXPECT_EQ (canvas.frames[2]->widget->deviceId, "in:2");
}

TEST_F (LayoutFiles, PresetNamesAreTrimmedAndCleanedAlikeInEveryCall)
{
    add ("chordName", 1, 1);
    canvas.saveAsPreset ("  Live/Set  ");
    // Outer spaces are trimmed and the slash is dropped, so "  Live/Set  " becomes LiveSet.
    // Saving, looking up, loading and deleting must share this rule, or a preset could be saved
    // under a name that the others cannot find.
    EXPECT_TRUE (WidgetCanvas::presetsDir().getChildFile ("LiveSet.xml").existsAsFile());
    EXPECT_TRUE (WidgetCanvas::presetExists ("LiveSet"));
    EXPECT_TRUE (WidgetCanvas::presetExists (" Live:Set "));
    // Nothing is left of this name after cleaning, and an empty name matches no preset.
    EXPECT_FALSE (WidgetCanvas::presetExists ("  /:  "));

    canvas.saveAsPreset (" ?*| ");
    EXPECT_EQ (WidgetCanvas::presetsDir().getNumberOfChildFiles (juce::File::findFiles), 1) << "an empty name saves nothing";

    // Changes the canvas after the save, so that finding chordName alone proves the load took
    // place.
    canvas.addWidget ("keyboard", 0, 6, 12, 2, {});
    canvas.loadPreset (" Live/Set ");
    EXPECT_EQ (types(), "chordName");

    WidgetCanvas::deletePreset (" LiveSet ");
    EXPECT_FALSE (WidgetCanvas::presetExists ("LiveSet"));
}

TEST_F (LayoutFiles, LoadingAPresetReplacesTheCanvasAndRewritesTheWorkingLayout)
{
    int restored = 0;
    // Packs both numbers into one: 900 x 600 becomes 900 * 10000 + 600 = 9000600. It stays 0 if
    // the callback is not called.
    canvas.onRestoreWindowSize = [&restored] (int w, int h)
    { restored = w * 10000 + h; };
    canvas.savedWidth = 900;
    canvas.savedHeight = 600;
    add ("chordName", 1, 1);
    canvas.saveAsPreset ("Lesson");

    // Differs from the 900 in the preset, so the restored size shows which of the two was used.
    canvas.savedWidth = 1000;
    add ("keyboard");
    // Gives the load an undo step and a selection to clear. Both belong to the canvas being
    // replaced, and the selected frame is gone after the load.
    canvas.pushUndo();
    canvas.selectFrame (canvas.frames[1], {});
    canvas.loadPreset ("Lesson");

    EXPECT_EQ (types(), "chordName");
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_FALSE (canvas.pendingUndo);
    EXPECT_TRUE (canvas.selection.isEmpty());
    EXPECT_EQ (restored, 9000600);
    // No save was asked for here: loading a preset writes the working layout itself.
    EXPECT_EQ (WidgetCanvas::layoutFile().loadFileAsString(), canvas.buildLayoutXml (true)->toString());

    // A preset that is missing or damaged changes nothing.
    WidgetCanvas::presetsDir().getChildFile ("Broken.xml").replaceWithText ("<TonariumLayout cols=\"4\"><Widget");
    canvas.loadPreset ("Broken");
    canvas.loadPreset ("Missing");
    EXPECT_EQ (types(), "chordName");
    EXPECT_EQ (canvas.cols, 12);
}

TEST_F (LayoutFiles, NameFilesAndTheDirtyMarker)
{
    WidgetCanvas::setActivePreset ("  Live  ");
    WidgetCanvas::setDefaultPreset ("Practice");
    EXPECT_EQ (WidgetCanvas::activePresetFile().loadFileAsString(), "Live") << "trimmed, no line end";
    EXPECT_EQ (WidgetCanvas::getActivePreset(), "Live");
    EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Practice");

    WidgetCanvas::setActivePresetDirty (true);
    EXPECT_EQ (WidgetCanvas::activePresetDirtyFile().loadFileAsString(), "1");
    // Clean is stored as the absence of the file and not as a "0" in it.
    WidgetCanvas::setActivePresetDirty (false);
    EXPECT_FALSE (WidgetCanvas::activePresetDirtyFile().exists());

    // Deleting a preset clears the names that name it, and only those.
    WidgetCanvas::deletePreset (" Live ");
    EXPECT_FALSE (WidgetCanvas::activePresetFile().exists());
    EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Practice");
    WidgetCanvas::deletePreset ("Practice");
    EXPECT_FALSE (WidgetCanvas::defaultPresetFile().exists());

    WidgetCanvas::setActivePreset ("Live");
    // A blank name removes the file instead of leaving an empty one.
    WidgetCanvas::setActivePreset ("   ");
    EXPECT_FALSE (WidgetCanvas::activePresetFile().exists());
    EXPECT_EQ (WidgetCanvas::getActivePreset(), "");

    // A name file that is a folder reads as no name.
    WidgetCanvas::defaultPresetFile().createDirectory();
    EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "");
    WidgetCanvas::defaultPresetFile().deleteRecursively();
}

TEST_F (LayoutFiles, StartUpFallsBackToTheDefaultPresetThenTheBuiltInLayout)
{
    canvas.cols = 16;
    // No files exist yet, so this goes through to the built-in layout.
    canvas.restoreAtStartup();
    EXPECT_EQ (types(), "keyBadge,chordName,circleOfFifths,chromaticStrip,notePills,keyboard");
    EXPECT_EQ (canvas.cols, 16) << "the built-in layout keeps the grid";
    const auto* keyboard = canvas.frames[5];
    EXPECT_EQ (keyboard->gy, 6.5f);
    EXPECT_EQ (keyboard->gh, 1.5f);
    // 1200 px over 16 columns is 75 px each, and 800 over 8 rows is 100. The keyboard is 12
    // columns wide, 12 * 75 = 900, and starts at 6.5 * 100 = 650. It does not stretch to the wider
    // grid.
    EXPECT_EQ (keyboard->getBounds(), juce::Rectangle<int> (0, 650, 900, 150));
    EXPECT_EQ (canvas.frames[1]->getBounds(), juce::Rectangle<int> (225, 0, 450, 200));

    canvas.frames.clear();
    add ("metronome");
    canvas.saveAsPreset ("Practice");
    WidgetCanvas::setDefaultPreset ("Practice");

    // A damaged working layout: the default preset stands in.
    WidgetCanvas::layoutFile().replaceWithText ("<TonariumLayout><Widget type=\"a\"");
    canvas.restoreAtStartup();
    EXPECT_EQ (types(), "metronome");

    // The working layout wins when it reads.
    canvas.frames.clear();
    // A type that is in neither the default preset nor the built-in layout, so the result names
    // its source.
    add ("tuner");
    canvas.saveToFile();
    canvas.restoreAtStartup();
    EXPECT_EQ (types(), "tuner");
}

TEST_F (LayoutFiles, WritesGoThroughATemporaryFileThatReplacesTheTarget)
{
    const auto folder = TestPaths::freshFolder ("layout-writes");
    const auto target = folder.getChildFile ("layout.xml");

    ASSERT_TRUE (LayoutFile::writeText (target, "one\ntwo"));
    // The second write goes over an existing file, and its CRLF must not grow into a doubled
    // carriage return; a lone line feed is turned into CRLF further down.
    ASSERT_TRUE (LayoutFile::writeText (target, "three\r\nfour"));
    EXPECT_EQ (target.loadFileAsString(), "three\r\nfour");
    // Counted once without and once with hidden files, so a leftover temporary file with a hidden
    // name is noticed too.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";

    juce::MemoryBlock bytes;
    LayoutFile::writeText (target, "a\nb");
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), "a\r\nb");

    // Where no temporary file can be made, nothing is written and the failure is told.
    const auto blocker = folder.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    EXPECT_FALSE (LayoutFile::writeText (blocker.getChildFile ("layout.xml"), "lost"));

    // A folder in the target's place is not replaced by a file.
    const auto occupied = folder.getChildFile ("occupied.xml");
    // Creating the child also creates occupied.xml as a folder, and having content in it shows
    // whether the folder survived.
    occupied.getChildFile ("keep").create();
    EXPECT_FALSE (LayoutFile::writeText (occupied, "text"));
    EXPECT_TRUE (occupied.getChildFile ("keep").existsAsFile());
}

TEST_F (LayoutFiles, AnUnreadableWorkingLayoutIsKeptBesideBeforeItIsSavedOver)
{
    const auto file = WidgetCanvas::layoutFile();
    const auto badCopy = file.getSiblingFile ("layout.xml.bad");
    // 30000 nested elements are well-formed XML, so this case is about depth alone and must be
    // turned down before parsing.
    std::string deep;
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    for (int i = 0; i < 30000; ++i)
        deep += "</a>";

    std::string noise (4096, '\0');
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    juce::Random (5).fillBitsRandomly (noise.data(), noise.size());

    const std::string cases[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TonariumLayout cols=\"12\">\r\n  <Widget type=\"tuner\" gx=\"0\"", // cut short
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TonariumLayout cols=\"12\">\r\n  <Widget type=\"tuner\"/>\r\n",    // cut after a widget
        noise,
        "<TonariumLayout>" + deep + "</TonariumLayout>", // would overflow JUCE's parser's stack
        "",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substr (0, 60));
        // An older copy is already in the way, to check that the newer bad file takes its place
        // instead of failing to move.
        badCopy.replaceWithText ("an older bad copy");
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        // Appended as raw bytes, since writing it as text would convert line ends and could not
        // carry the noise unchanged.
        ASSERT_TRUE (file.appendData (text.data(), text.size()));
        CapturedLog log;
        canvas.restoreAtStartup();
        EXPECT_EQ (types(), "keyBadge,chordName,circleOfFifths,chromaticStrip,notePills,keyboard");
        // The save follows the restore as it would in use. The damaged file must already be out of
        // the way by now, or this would destroy it.
        canvas.saveToFile();

        juce::MemoryBlock kept;
        ASSERT_TRUE (badCopy.loadFileAsData (kept));
        // Built with an explicit size because the noise can hold zero bytes, at which a plain C
        // string would end.
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), text) << "kept byte for byte in place of the older copy";
        EXPECT_NE (LayoutFile::read (file), nullptr) << "the layout that opened is saved in its place";
        EXPECT_EQ (log.countContaining ("layout: " + file.getFullPathName() + " could not be read ("), 1) << log.lines().joinIntoString ("\n");
        EXPECT_EQ (log.countContaining ("kept it as layout.xml.bad and opened another layout"), 1);
    }

    // A FIFO in its place is set aside too, without being opened.
    ASSERT_TRUE (file.deleteFile());
    // Opening a FIFO to read blocks until something writes to it, so a start-up that opened it
    // would hang here.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    canvas.restoreAtStartup();
    EXPECT_FALSE (file.exists());
    // The struct keyword is needed because stat is also the name of a function.
    struct stat kept
    {
    };
    // lstat looks at the entry itself without opening it, so the check cannot block either.
    ASSERT_EQ (::lstat (badCopy.getFullPathName().toRawUTF8(), &kept), 0);
    EXPECT_TRUE (S_ISFIFO (kept.st_mode));
    badCopy.deleteFile();
}

TEST_F (LayoutFiles, AWorkingLayoutOfAnotherKindIsKeptBesideLikeAnUnreadableOne)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* root; // the root named in the log line; null: read as the working layout
        const char* types;
    };
    const auto file = WidgetCanvas::layoutFile();
    const auto badCopy = file.getSiblingFile ("layout.xml.bad");
    const char* builtIn = "keyBadge,chordName,circleOfFifths,chromaticStrip,notePills,keyboard";

    // The root element decides and not the content: the Layout row holds a tuner widget, yet the
    // built-in layout opens. The root's name is matched without regard to case, as the last row
    // shows.
    const Case cases[] {
        { "a web page", "<html lang=\"en\"><head><title>Tonarium</title></head>\n<body><p>saved over it</p></body></html>\n", "html", builtIn },
        { "another root holding widgets", "<?xml version=\"1.0\"?>\r\n<Layout cols=\"12\"><Widget type=\"tuner\" gx=\"1\"/></Layout>\r\n", "Layout", builtIn },
        { "a settings file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>\n", "PROPERTIES", builtIn },
        { "a layout", "<?xml version=\"1.0\"?>\r\n<TonariumLayout cols=\"12\"><Widget type=\"tuner\" gx=\"1\"/></TonariumLayout>\r\n", nullptr, "tuner" },
        { "a layout's root in other letters", "<tonariumlayout cols=\"12\"><Widget type=\"metronome\"/></tonariumlayout>", nullptr, "metronome" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removed for every case, so a copy found afterwards was made by this case and a missing
        // one means that none was made.
        badCopy.deleteFile();
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.appendData (c.text.data(), c.text.size()));
        CapturedLog log;

        canvas.restoreAtStartup();
        canvas.saveToFile();

        EXPECT_EQ (types(), c.types);
        // Saving always writes the root in its standard spelling, so the lower-case layout comes
        // back as TonariumLayout.
        EXPECT_EQ (LayoutFile::readWorking (file)->getTagName(), "TonariumLayout") << "the layout that opened is saved in its place";

        if (c.root == nullptr)
        {
            EXPECT_FALSE (badCopy.exists());
            EXPECT_EQ (log.countContaining ("could not be read"), 0) << log.lines().joinIntoString ("\n");
            continue;
        }

        juce::MemoryBlock kept;
        ASSERT_TRUE (badCopy.loadFileAsData (kept));
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.text) << "kept byte for byte";
        // The log line gives the root that was found, which tells a file of another kind from a
        // damaged one.
        EXPECT_EQ (log.countContaining ("layout: " + file.getFullPathName() + " could not be read (its root element is " + c.root + "); kept it as layout.xml.bad and opened another layout"), 1)
            << log.lines().joinIntoString ("\n");
    }
    badCopy.deleteFile();
}

TEST_F (LayoutFiles, AnUnreadablePresetStaysWhereItIs)
{
    // Nothing writes over a named layout unasked: a damaged one is only left unused.
    const auto preset = WidgetCanvas::presetsDir().getChildFile ("Practice.xml");
    ASSERT_TRUE (preset.replaceWithText ("<TonariumLayout><Widget type=\"a\""));

    CapturedLog log;
    // Read directly and not through a canvas: the reader reports the damage and returns null, and
    // moving a file aside is kept for the working layout.
    EXPECT_EQ (LayoutFile::read (preset), nullptr);
    EXPECT_TRUE (preset.existsAsFile());
    EXPECT_FALSE (preset.getSiblingFile ("Practice.xml.bad").exists());
    EXPECT_EQ (log.countContaining ("layout: Practice.xml could not be read ("), 1) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (log.countContaining ("left unused"), 1);
}

TEST_F (LayoutFiles, AFolderInPlaceOfTheWorkingLayoutIsLeftAlone)
{
    const auto file = WidgetCanvas::layoutFile();
    // Creating the child makes a folder at the layout's own path.
    ASSERT_TRUE (file.getChildFile ("inside.txt").create().wasOk());

    canvas.restoreAtStartup();
    // Neither the restore nor the save may move or replace the folder, so nothing is stored in
    // this state.
    canvas.saveToFile();

    EXPECT_TRUE (file.getChildFile ("inside.txt").existsAsFile());
    EXPECT_FALSE (file.getSiblingFile ("layout.xml.bad").exists());
    // The fixture's deleteFile cannot remove a folder with content, so leaving it would block the
    // layout path for later tests.
    ASSERT_TRUE (file.deleteRecursively());
}
