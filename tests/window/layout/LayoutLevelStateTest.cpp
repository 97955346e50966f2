/*
 * Checks how layout-wide settings travel between XML and a running window and processor. Values
 * written from one pair are turned into text, parsed and read into a fresh pair, so a field lost
 * on either side shows up. Hand-written XML then covers out-of-range, damaged and missing
 * attributes. Two flags decide how much sound state takes part: whether the external plug-in is
 * carried, and whether the Audio child is handled at all. The last table covers resolve, which
 * replaces a window size stuck at the minimum.
 */
#include "window/layout/LayoutLevelState.h"
#include "WindowTestSupport.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "uisettings/UiSettings.h"

#include <cmath>
#include <functional>

namespace
{
using LayoutLevelState::WindowValues;
using WindowGeometry::Display;

// Bundles the four parts of a processor that write and read work on. What read changes through the
// bundle shows in the processor itself, so a temporary bundle for each call is enough.
LayoutLevelState::Engine engineOf (AudioPluginAudioProcessor& processor)
{
    return { processor.prefs(), processor.play(), processor.sources(), processor.plugins() };
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // Gives null when the text is not well-formed XML, so a test that builds its text from pieces
    // asserts the result before using it.
    return juce::parseXML (text);
}

/** Every window value and processor setting the state covers, away from its default. */
void setEverything (WindowValues& w, AudioPluginAudioProcessor& p)
{
    w.noteFont = "IBM Plex Mono";
    w.uiSize = 2;
    w.sourceMode = 3; // MIDI file: the live mode is written
    w.liveSourceMode = 1;
    w.pluginMode = 0;
    // 0.5625 is 9/16, which binary floating point holds exactly, so the text form and the value
    // read back can be compared without a tolerance.
    w.aspectRatio = 0.5625;
    w.gutter = 12;

    auto& s = p.prefs().edit();
    UiSettings::of (s).look.themeMode = ThemeMode::light;
    UiSettings::of (s).look.accentColour = 0xFFFF5B5B;
    UiSettings::of (s).look.accentPaint = "linear:0:FF112233,1:FF445566";
    UiSettings::of (s).canvas.canvasBgColour = 0x80102030;
    UiSettings::of (s).canvas.canvasTransparent = true;
    UiSettings::of (s).canvas.canvasBgImage = "/pictures/stage.png";
    UiSettings::of (s).canvas.canvasBgFit = CanvasFit::tile;
    UiSettings::of (s).canvas.canvasBgDim = 0.7f;
    UiSettings::of (s).look.vizColorMap = 4;
    s.play.internalInstrument = "synth";

    auto& mixer = ProcessorProbe::mixer (p);
    // The three sources get different gains and masks, so a value written under the wrong source's
    // attribute cannot pass unnoticed.
    mixer.controls (0).enabled = false;
    mixer.controls (0).gain = 0.25f;
    mixer.controls (1).gain = 1.25f;
    mixer.controls (2).gain = 0.5f;
    // Each mask is a set of track bits: 2 is the second track, 5 is the first and third, 8 is the
    // fourth. All of them fit in four bits, the part that survives reading.
    mixer.controls (0).trackMask = 2;
    mixer.controls (1).trackMask = 5;
    mixer.controls (2).trackMask = 8;
    p.play().setSynthVolume (0.4f);
    s.audioDevice.inputMono = false;
}
} // namespace

class LayoutLevelStateTest : public WindowTest
{
};

TEST_F (LayoutLevelStateTest, EveryAttributeSurvivesAWriteAndARead)
{
    // Declared ahead of both processors, so it is in place when they are constructed and is
    // destroyed only after they are gone.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);

    WindowValues written;
    AudioPluginAudioProcessor from;
    setEverything (written, from);

    juce::XmlElement root ("TonariumLayout");
    // The first flag asks for the plug-in to be carried, the second for the Audio child. The null
    // pointer means no plug-in state is waiting to be written in place of the live one.
    LayoutLevelState::write (root, true, written, engineOf (from), true, nullptr);

    // Text forms as other programs and older versions read them.
    EXPECT_EQ (root.getStringAttribute ("accentColour"), "4294925147");
    // The setting is a float. Widened to double, 0.7f is no longer 0.7, and these are the digits
    // that appear in the text.
    EXPECT_EQ (root.getStringAttribute ("canvasBgDim"), "0.699999988079071");
    EXPECT_EQ (root.getStringAttribute ("aspectRatio"), "0.5625");
    EXPECT_EQ (root.getIntAttribute ("sourceMode"), 1) << "MIDI-file mode writes the live mode";
    // Pins the number of root attributes. An attribute added to the format has to be counted here,
    // and given a value in setEverything and a check below.
    EXPECT_EQ (root.getNumAttributes(), 16);
    ASSERT_NE (root.getChildByName ("Audio"), nullptr);
    EXPECT_NE (root.getChildByName ("Audio")->getChildByName ("ExternalInstrument"), nullptr) << "files carry the plug-in";

    WindowValues read;
    AudioPluginAudioProcessor to;
    // Going through text instead of handing over the element puts number formatting and escaping
    // under test as well. The parsed tree is a temporary that lives until the end of this
    // statement, long enough for read.
    LayoutLevelState::read (*parse (root.toString()), read, engineOf (to), true);

    const auto& s = to.prefs().values();
    EXPECT_EQ (read.noteFont, "IBM Plex Mono");
    EXPECT_EQ (read.uiSize, 2);
    // setEverything does not set the scale. Read derives it from the size, and size 2 gives 1.1.
    EXPECT_FLOAT_EQ (read.uiScale, 1.1f);
    EXPECT_EQ (read.sourceMode, 1);
    EXPECT_EQ (read.liveSourceMode, 1);
    EXPECT_EQ (read.pluginMode, 0);
    EXPECT_DOUBLE_EQ (read.aspectRatio, 0.5625);
    EXPECT_EQ (read.gutter, 12);
    EXPECT_EQ (UiSettings::of (s).look.themeMode, ThemeMode::light);
    EXPECT_EQ (UiSettings::of (s).look.accentColour, 0xFFFF5B5B);
    EXPECT_EQ (UiSettings::of (s).look.accentPaint, "linear:0:FF112233,1:FF445566");
    EXPECT_EQ (UiSettings::of (s).canvas.canvasBgColour, 0x80102030u);
    EXPECT_TRUE (UiSettings::of (s).canvas.canvasTransparent);
    EXPECT_EQ (UiSettings::of (s).canvas.canvasBgImage, "/pictures/stage.png");
    EXPECT_EQ (UiSettings::of (s).canvas.canvasBgFit, CanvasFit::tile);
    EXPECT_FLOAT_EQ (UiSettings::of (s).canvas.canvasBgDim, 0.7f);
    EXPECT_EQ (UiSettings::of (s).look.vizColorMap, 4);
    EXPECT_EQ (s.play.internalInstrument, "synth");
    EXPECT_FALSE (to.sources().slotEnabled (0));
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (to).controls (0).gain.load(), 0.25f);
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (to).controls (1).gain.load(), 1.25f);
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (to).controls (2).gain.load(), 0.5f);
    EXPECT_EQ (ProcessorProbe::mixer (to).controls (0).trackMask.load(), 2);
    EXPECT_EQ (ProcessorProbe::mixer (to).controls (1).trackMask.load(), 5);
    EXPECT_EQ (ProcessorProbe::mixer (to).controls (2).trackMask.load(), 8);
    EXPECT_FLOAT_EQ (to.play().synthVolume(), 0.4f);
    EXPECT_FALSE (s.audioDevice.inputMono);
    // The stored preference alone is not enough: read must also pass the mono choice on to the
    // running input.
    EXPECT_FALSE (ProcessorProbe::audioInput (to).inputMeterTap.mono.load());
}

TEST_F (LayoutLevelStateTest, SnapshotsCarryNoPluginAndAPendingStateIsWrittenInPlaceOfTheLiveOne)
{
    AudioPluginAudioProcessor processor;
    WindowValues values;

    juce::XmlElement snapshot ("TonariumLayout");
    // With the first flag off, the Audio child is still written with its levels, but without the
    // plug-in element inside it.
    LayoutLevelState::write (snapshot, false, values, engineOf (processor), true, nullptr);
    ASSERT_NE (snapshot.getChildByName ("Audio"), nullptr);
    EXPECT_EQ (snapshot.getChildByName ("Audio")->getChildByName ("ExternalInstrument"), nullptr);

    juce::XmlElement pending ("ExternalInstrument");
    pending.setAttribute ("name", "Vital");
    pending.setAttribute ("state", "AAAA");
    juce::XmlElement file ("TonariumLayout");
    // No plug-in is loaded here, so the live state alone would give an empty element. The pending
    // one must win, or saving before the plug-in has loaded would lose it.
    LayoutLevelState::write (file, true, values, engineOf (processor), true, &pending);
    const auto* state = file.getChildByName ("Audio")->getChildByName ("ExternalInstrument");
    ASSERT_NE (state, nullptr);
    // Passing false makes the order of attributes count too, so the element must be a faithful
    // copy of the pending one.
    EXPECT_TRUE (state->isEquivalentTo (&pending, false)) << "not the empty element of no plug-in";
}

TEST_F (LayoutLevelStateTest, TheAudioChildBelongsToTheStandaloneApplicationOnly)
{
    AudioPluginAudioProcessor processor;
    WindowValues values;

    juce::XmlElement root ("TonariumLayout");
    LayoutLevelState::write (root, true, values, engineOf (processor), false, nullptr);
    EXPECT_EQ (root.getChildByName ("Audio"), nullptr);

    // A marker value that is neither the default of 1.0 nor the 1.2 in the XML, so it shows
    // whether read touched the mixer.
    ProcessorProbe::mixer (processor).controls (0).gain = 0.3f;
    const auto layout = parse (R"(<TonariumLayout><Audio appGain="1.2" appOn="0"><ExternalInstrument name="x" state="y"/></Audio></TonariumLayout>)");
    // A plug-in a scan found: only such a one is handed on (nothing loads before prepareToPlay).
    juce::PluginDescription scanned;
    scanned.name = "x";
    scanned.pluginFormatName = "VST3";
    scanned.fileOrIdentifier = "/nowhere/x.vst3";
    scanned.uniqueId = 7;
    ProcessorProbe::pluginCatalogue (processor).knownPluginList.addType (scanned);
    // The description goes inside the plug-in element and matches the entry just added to the
    // known list. The parent takes ownership of the new child, hence the release.
    layout->getChildByName ("Audio")->getChildByName ("ExternalInstrument")->addChildElement (scanned.createXml().release());
    // The read with the flag off has to come first. After the other one a state is pending and the
    // gain has changed, so nothing could be shown to be left alone.
    EXPECT_EQ (LayoutLevelState::read (*layout, values, engineOf (processor), false), nullptr);
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (processor).controls (0).gain.load(), 0.3f);
    EXPECT_EQ (processor.plugins().pendingState(), nullptr);

    // With the flag on, the same XML sets the gain and returns the plug-in element, which the
    // processor also keeps as pending.
    const auto handed = LayoutLevelState::read (*layout, values, engineOf (processor), true);
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (processor).controls (0).gain.load(), 1.2f);
    ASSERT_NE (handed, nullptr);
    EXPECT_EQ (handed->getStringAttribute ("name"), "x");
    ASSERT_NE (processor.plugins().pendingState(), nullptr) << "waits for prepareToPlay";
}

TEST_F (LayoutLevelStateTest, ReadValuesAreClampedAndDamagedNumbersReadAsMissing)
{
    struct Case
    {
        const char* root;  // root attributes
        const char* audio; // Audio attributes; null for no child
        // Called after read with the window values and the processor. Most cases look at only one
        // of them and leave the other parameter unnamed.
        std::function<void (const WindowValues&, AudioPluginAudioProcessor&)> expect;
    };

    // Numbers outside a range go to its nearest end, while nan, inf and overflowing text count as
    // if the attribute were absent. What absence means differs by attribute: some keep the current
    // value and others fall back to a fixed one.
    const Case cases[] {
        { R"(canvasBgFit="7")", nullptr, [] (auto&, auto& p)
          { EXPECT_EQ (UiSettings::of (p.prefs().values()).canvas.canvasBgFit, CanvasFit::tile); } },
        { R"(canvasBgDim="-1")", nullptr, [] (auto&, auto& p)
          { EXPECT_FLOAT_EQ (UiSettings::of (p.prefs().values()).canvas.canvasBgDim, 0.0f); } },
        { R"(canvasBgDim="2")", nullptr, [] (auto&, auto& p)
          { EXPECT_FLOAT_EQ (UiSettings::of (p.prefs().values()).canvas.canvasBgDim, 0.8f); } },
        { R"(canvasBgDim="nan")", nullptr, [] (auto&, auto& p)
          { EXPECT_FLOAT_EQ (UiSettings::of (p.prefs().values()).canvas.canvasBgDim, 0.35f) << "kept"; } },
        { R"(uiSize="5")", nullptr, [] (auto& w, auto&)
          {
              EXPECT_EQ (w.uiSize, 2);
              // The scale follows the limited size, not the number in the text: 5 becomes 2, and 2
              // gives 1.1.
              EXPECT_FLOAT_EQ (w.uiScale, 1.1f);
          } },
        { R"(uiSize="-3")", nullptr, [] (auto& w, auto&)
          {
              EXPECT_EQ (w.uiSize, 0);
              EXPECT_FLOAT_EQ (w.uiScale, 0.9f);
          } },
        { R"(canvasGutter="40")", nullptr, [] (auto& w, auto&)
          { EXPECT_EQ (w.gutter, 24); } },
        { "", nullptr, [] (auto& w, auto&)
          {
              // The loop starts each case with gutter 6, ratio 1.5 and source mode 3, so a reset
              // to a fixed value can be told from a value left alone.
              EXPECT_EQ (w.gutter, 0) << "a missing gutter is 0, not the current one";
              EXPECT_EQ (w.aspectRatio, 0.0) << "a missing ratio unlocks";
              EXPECT_EQ (w.sourceMode, 2) << "MIDI-file mode without the attribute ends in 2";
              EXPECT_EQ (w.uiSize, 1) << "kept";
          } },
        { R"(aspectRatio="-1.5")", nullptr, [] (auto& w, auto&)
          { EXPECT_EQ (w.aspectRatio, 0.0); } },
        { R"(aspectRatio="inf")", nullptr, [] (auto& w, auto&)
          { EXPECT_EQ (w.aspectRatio, 0.0); } },
        { R"(aspectRatio="1e999")", nullptr, [] (auto& w, auto&)
          { EXPECT_EQ (w.aspectRatio, 0.0); } },
        { R"(sourceMode="9" pluginMode="-4")", nullptr, [] (auto& w, auto&)
          {
              EXPECT_EQ (w.sourceMode, 2);
              // The live mode follows the limited source mode, so 9 ends as 2 in both fields.
              EXPECT_EQ (w.liveSourceMode, 2);
              EXPECT_EQ (w.pluginMode, 0);
          } },
        { R"(pluginMode="7" themeMode="5" vizColorMap="-9")", nullptr, [] (auto& w, auto& p)
          {
              EXPECT_EQ (w.pluginMode, 1);
              // Unlike the modes above, these two are not limited by read, so code that uses them
              // can meet a number outside the known choices.
              EXPECT_EQ ((int) UiSettings::of (p.prefs().values()).look.themeMode, 5) << "stored as read";
              EXPECT_EQ (UiSettings::of (p.prefs().values()).look.vizColorMap, -9);
          } },
        { R"(accentColour="4294925147" canvasBgColour="-1")", nullptr, [] (auto&, auto& p)
          {
              EXPECT_EQ (UiSettings::of (p.prefs().values()).look.accentColour, 0xFFFF5B5B);
              // The text is read as a wide signed number and cut to 32 bits. For -1 all those bits
              // are set, which is opaque white.
              EXPECT_EQ (UiSettings::of (p.prefs().values()).canvas.canvasBgColour, 0xFFFFFFFFu) << "low 32 bits";
          } },
        { R"(canvasTransparent=" yes")", nullptr, [] (auto&, auto& p)
          { EXPECT_TRUE (UiSettings::of (p.prefs().values()).canvas.canvasTransparent); } },
        { R"(canvasTransparent="no")", nullptr, [] (auto&, auto& p)
          { EXPECT_FALSE (UiSettings::of (p.prefs().values()).canvas.canvasTransparent); } },
        { "", R"(appTracks="18")", [] (auto&, auto& p)
          {
              // 18 is 16 + 2. The bit for 16 lies beyond the four tracks and is dropped, which
              // leaves 2.
              EXPECT_EQ (ProcessorProbe::mixer (p).controls (0).trackMask.load(), 2) << "T2 only";
              EXPECT_EQ (ProcessorProbe::mixer (p).controls (1).trackMask.load(), 1) << "missing is T1";
              EXPECT_TRUE (p.sources().slotEnabled (0)) << "the app source is on unless said";
              EXPECT_TRUE (p.prefs().values().audioDevice.inputMono);
          } },
        { "", R"(appGain="1e30" desktopGain="-3" inputGain="nan" synthVolume="40")", [] (auto&, auto& p)
          {
              EXPECT_FLOAT_EQ (ProcessorProbe::mixer (p).controls (0).gain.load(), 1.5f) << "no blast";
              EXPECT_FLOAT_EQ (ProcessorProbe::mixer (p).controls (1).gain.load(), 0.0f);
              // For nan there is no nearest end of the range, so the gain falls back to 1.0, the
              // value of a missing attribute.
              EXPECT_FLOAT_EQ (ProcessorProbe::mixer (p).controls (2).gain.load(), 1.0f) << "damaged reads as missing";
              EXPECT_FLOAT_EQ (p.play().synthVolume(), 1.0f);
          } },
        { "", R"(synthVolume="inf")", [] (auto&, auto& p)
          { EXPECT_FLOAT_EQ (p.play().synthVolume(), 0.6f) << "kept"; } },
        { "", R"(><ExternalInstrument/></Audio><x)", [] (auto&, auto& p)
          { EXPECT_EQ (p.plugins().pendingState(), nullptr) << "an empty element keeps the plug-in in use"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.root) + " / " + (c.audio != nullptr ? c.audio : "-"));
        AudioPluginAudioProcessor processor;
        // 0.6 differs from the upper limit of 1.0, so a kept volume can be told from a limited
        // one.
        processor.play().setSynthVolume (0.6f);
        WindowValues values;
        values.sourceMode = 3;
        values.gutter = 6;
        values.aspectRatio = 1.5;

        juce::String text = "<TonariumLayout " + juce::String (c.root) + ">";
        // The case's text is pasted inside the tag. The last case uses this to close the tag
        // early: it becomes an Audio element holding an empty ExternalInstrument, followed by a
        // stray x element that takes the closing slash.
        if (c.audio != nullptr)
            text << "<Audio " << c.audio << "/>";
        text << "</TonariumLayout>";
        const auto layout = parse (text);
        ASSERT_NE (layout, nullptr);

        LayoutLevelState::read (*layout, values, engineOf (processor), true);
        c.expect (values, processor);
    }
}

TEST_F (LayoutLevelStateTest, ASizeOnTheMinimumFloorOpensAtADefaultForTheDisplay)
{
    // Two displays side by side, the second starting at x = 1440. The second rectangle of each is
    // a little lower than the first, and its height is what can raise the cap.
    const std::vector<Display> screens {
        { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, true },
        { { 1440, 0, 2560, 1440 }, { 1440, 0, 2560, 1400 }, false },
    };
    // The window's position picks the display whose height counts: x = 100 lies on the first and x
    // = 1500 on the second.
    const juce::Rectangle<int> onFirst { 100, 100, 400, 300 }, onSecond { 1500, 100, 400, 300 };

    struct Case
    {
        int w, h;
        double ratio;
        std::vector<Display> displays;
        juce::Rectangle<int> window;
        juce::Point<int> target;
        // True when the size was taken for a clamp and changed. The same flag tells whether a log
        // line is expected.
        bool replaced;
    };

    // A width of 460 or a height of 300 counts as the floor; one pixel more on both is a real
    // choice. Without a ratio only the floored side changes, so 460x900 becomes 1100x900. With a
    // ratio the height starts at 740: 16:9 gives 1316 wide. At 0.5625 the width would be 416, so
    // it stays 460 and the height becomes 460 / 0.5625 = 818. At 0.1 the height would be 4600 and
    // is cut to 1080, or to 1400 on the taller display.
    const Case cases[] {
        { 1200, 800, 0.0, screens, onFirst, { 1200, 800 }, false },
        { 461, 301, 0.0, screens, onFirst, { 461, 301 }, false },
        { 460, 300, 0.0, screens, onFirst, { 1100, 740 }, true },
        { 460, 900, 0.0, screens, onFirst, { 1100, 900 }, true },
        { 460, 300, 16.0 / 9.0, screens, onFirst, { 1316, 740 }, true },
        { 460, 300, 0.5625, screens, onFirst, { 460, 818 }, true },
        { 460, 300, 0.1, screens, onFirst, { 460, 1080 }, true },  // tall: limited to the cap
        { 460, 300, 0.1, screens, onSecond, { 460, 1400 }, true }, // the larger display's cap
        { 460, 300, 0.1, {}, {}, { 460, 1080 }, true },            // no display at all
        { 460, 300, 0.62, screens, onFirst, { 460, 742 }, true },
        { 0, 300, 0.0, screens, onFirst, { 0, 300 }, false },
        { 455, 740, 1.0, screens, onFirst, { 740, 740 }, true },
        { 1100, 295, 0.0, screens, onFirst, { 1100, 740 }, true },
        { 460, 735, 0.625, screens, onFirst, { 460, 735 }, false }, // within 8 pixels of the default
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " ratio " + juce::String (c.ratio));
        const auto result = LayoutLevelState::resolve (c.w, c.h, c.ratio, c.displays, c.window);
        EXPECT_EQ (result.target, c.target);
        EXPECT_EQ (result.replaced, c.replaced);
        // A replaced size must leave a trace in the log, and an unchanged one must not.
        EXPECT_EQ (result.logLine.isNotEmpty(), c.replaced);
    }

    // Pins the whole message, including the ratio with four decimals and both sizes, for the same
    // input as the third case.
    EXPECT_EQ (LayoutLevelState::resolve (460, 300, 0.0, screens, onFirst).logLine,
               "Layout resolution 460x300 is on the minimum-size floor (ratio 0.0000) -- that is a clamp, not a saved choice. Opening at 1100x740 and rewriting the working layout.");
}
