/*
 * Follows a layout's XML through LayoutLevelController in both directions. applyLayoutXml() on the
 * canvas hands the layout-wide values to the window and then announces the applied layout, and
 * buildLayoutXml() collects the window's current values again. Parts that the window does not
 * interpret are held by the controller between the two, so a read followed by a write must not
 * lose them. The tests enter through the canvas, whose hooks the controller fills when built and
 * empties when destroyed, so make() comes first.
 */
#include "window/layout/LayoutLevelController.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "support/CapturedLog.h"

namespace
{
using LayoutLevelState::WindowValues;

/** A controller over an empty canvas and a processor's services, as the standalone application
    or a plug-in host has it; it keeps what it hands the window and what it asks of it. */
class LayoutLevelControllerTest : public WindowTest
{
protected:
    LayoutLevelControllerTest()
    {
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }

    ~LayoutLevelControllerTest() override
    {
        // The vectors its hooks write to are declared after the controller and would be destroyed
        // before it, so it is reset by hand first.
        controller.reset();
        AppPaths::appDataFolder().deleteRecursively();
    }

    // The standalone flag decides who is responsible for the "Audio" child: the application writes
    // its own, a plug-in host passes on what was read.
    LayoutLevelController& make (bool standalone)
    {
        LayoutLevelController::Hooks hooks;
        hooks.windowValues = [this]
        { return window; };
        // Values are recorded here but not copied into window, so a test that wants them written
        // back sets window itself.
        hooks.takeWindowValues = [this] (const WindowValues& values)
        {
            taken.push_back (values);
            steps.add ("values");
        };
        // The gutter is read at the moment of the call, so the step text shows whether the canvas
        // already had its new value by then.
        hooks.layoutApplied = [this]
        { steps.add ("applied gutter " + juce::String (canvas.gutter)); };
        // One fixed display, so that the size checks do not depend on the monitors of the machine
        // running them.
        hooks.displays = []
        { return std::vector<WindowGeometry::Display> { { { 0, 0, 1280, 800 }, { 0, 0, 1280, 780 }, true } }; };
        hooks.scheduleSave = [this]
        { ++saves; };
        hooks.contentSizeResolved = [this] (juce::Point<int> size)
        { resolved.push_back (size); };
        // The old controller would be destroyed only after the new one had filled the canvas's
        // hooks, and its destructor empties them. Tests that build a second one therefore reset
        // the pointer first.
        controller = std::make_unique<LayoutLevelController> (LayoutLevelState::Engine { processor.prefs(), processor.play(), processor.sources(), processor.plugins() }, standalone, canvas, std::move (hooks));
        return *controller;
    }

    /** The plug-in state a written file's "Audio" child carries; "(none)" without one. */
    juce::String pluginStateWritten()
    {
        // true asks for the full file; with false the result is a snapshot, which leaves the
        // plug-in out.
        const auto written = canvas.buildLayoutXml (true);
        const auto* audio = written->getChildByName ("Audio");
        const auto* state = audio != nullptr ? audio->getChildByName ("ExternalInstrument") : nullptr;
        return state != nullptr ? state->getStringAttribute ("state") : juce::String ("(none)");
    }

    AudioPluginAudioProcessor processor;
    WidgetCanvas canvas { [] (const juce::String&)
                          { return std::unique_ptr<VizWidget>(); } };
    std::unique_ptr<LayoutLevelController> controller;
    WindowValues window;
    std::vector<WindowValues> taken;
    juce::StringArray steps;
    int saves = 0;
    std::vector<juce::Point<int>> resolved;
};
} // namespace

TEST_F (LayoutLevelControllerTest, AReadLayoutReachesTheWindowThenTheCanvasThenTheLook)
{
    make (true);
    // These start values differ in what should happen to them: uiSize is named by the layout and
    // replaced, pluginMode is not named and stays, and aspectRatio is not named but falls back to
    // 0.
    window.uiSize = 0;
    window.aspectRatio = 1.5;
    window.pluginMode = 0;

    canvas.applyLayoutXml (*juce::parseXML (R"(<TonariumLayout cols="12" rows="8" uiSize="2" noteFont="IBM Plex Mono" sourceMode="0" canvasGutter="8"/>)"), false);

    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0].uiSize, 2);
    EXPECT_EQ (taken[0].noteFont, "IBM Plex Mono");
    EXPECT_EQ (taken[0].sourceMode, 0);
    EXPECT_EQ (taken[0].gutter, 8);
    EXPECT_EQ (taken[0].pluginMode, 0) << "what the layout does not name stays as the window has it";
    EXPECT_EQ (taken[0].aspectRatio, 0.0) << "but a layout without a ratio is free";
    EXPECT_EQ (canvas.gutter, 8);
    // The window gets its values first; when the hook then reports the layout as applied, the
    // canvas already has gutter 8.
    EXPECT_EQ (steps, juce::StringArray ("values", "applied gutter 8"));

    // What it writes is the window's values as they stand, with the canvas's gutter.
    window.uiSize = 1;
    window.noteFont = "IBM Plex Sans";
    const auto written = canvas.buildLayoutXml (false);
    EXPECT_EQ (written->getIntAttribute ("uiSize"), 1);
    EXPECT_EQ (written->getStringAttribute ("noteFont"), "IBM Plex Sans");
    EXPECT_EQ (written->getIntAttribute ("canvasGutter"), 8);
}

TEST_F (LayoutLevelControllerTest, WhatTheWindowDoesNotInterpretIsWrittenBackAsRead)
{
    struct Case
    {
        const char* what;
        bool standalone;
        bool audioCarried; // the "Audio" child goes back out as read
    };
    for (const auto& c : { Case { "standalone", true, false }, Case { "plug-in", false, true } })
    {
        SCOPED_TRACE (c.what);
        controller.reset();
        make (c.standalone);

        // Mixes three kinds of content: an attribute and a child to carry through, attributes that
        // a layout must drop, and an "Audio" child with an unknown attribute whose fate depends on
        // the host.
        canvas.applyLayoutXml (*juce::parseXML (R"(<TonariumLayout cols="12" rows="8" themeOverride="1" winX="40" glowEnabled="1" noteNames="2">
            <Future kind="x"/><Audio appGain="0.5" newerThing="7"/></TonariumLayout>)"),
                               false);
        const auto written = canvas.buildLayoutXml (true);

        EXPECT_EQ (written->getStringAttribute ("themeOverride"), "1");
        ASSERT_NE (written->getChildByName ("Future"), nullptr);
        EXPECT_EQ (written->getChildByName ("Future")->getStringAttribute ("kind"), "x");
        for (const auto* elsewhere : { "winX", "glowEnabled", "noteNames" })
            EXPECT_FALSE (written->hasAttribute (elsewhere)) << elsewhere << " belongs to the preferences or the shell";
        // The canvas is empty, so a "Widget" child could only have come from the carried content.
        EXPECT_EQ (written->getChildByName ("Widget"), nullptr);

        const auto* audio = written->getChildByName ("Audio");
        if (c.audioCarried)
        {
            ASSERT_NE (audio, nullptr);
            EXPECT_EQ (audio->getStringAttribute ("newerThing"), "7");
        }
        else
        {
            ASSERT_NE (audio, nullptr) << "the standalone application writes its own";
            // An "Audio" child is written in both cases, so the unknown attribute is what tells
            // the one carried over from the one newly made.
            EXPECT_FALSE (audio->hasAttribute ("newerThing"));
        }
    }
}

TEST_F (LayoutLevelControllerTest, APluginStateFromALayoutIsWrittenUntilThePluginLoads)
{
    auto& level = make (true);
    EXPECT_EQ (pluginStateWritten(), "") << "the live plug-in's: none loaded";

    // The layout names a plug-in that is not loaded here, so its state must be held back and
    // written again; otherwise a save before loading would replace it with an empty one.
    canvas.applyLayoutXml (*juce::parseXML (R"(<TonariumLayout><Audio><ExternalInstrument name="Vital" state="QUJD"/></Audio></TonariumLayout>)"), false);
    EXPECT_EQ (pluginStateWritten(), "QUJD");
    EXPECT_EQ (pluginStateWritten(), "QUJD") << "kept across saves";
    const auto snapshot = canvas.buildLayoutXml (false);
    EXPECT_EQ (snapshot->getChildByName ("Audio")->getChildByName ("ExternalInstrument"), nullptr) << "snapshots carry no plug-in";

    // Once a plug-in is loaded the held state is dropped and the live one counts, which is empty
    // here as the processor has none.
    level.pluginLoaded();
    EXPECT_EQ (pluginStateWritten(), "");
}

TEST_F (LayoutLevelControllerTest, AStoredSizeIsOpenedAtOrReplacedWhenOnTheFloor)
{
    struct Case
    {
        const char* what;
        int width, height;
        std::vector<juce::Point<int>> resolved;
        // Also the expected number of log lines, because a replaced size is logged once and saved
        // once.
        int saves;
    };
    // 460 by 300 counts as the floor and becomes 1100 by 740, with a save scheduled. 900 by 600 is
    // passed on unchanged, and 0 by 0 resolves to no size at all.
    const Case cases[] {
        { "a chosen size opens as stored", 900, 600, { { 900, 600 } }, 0 },
        { "the floor is replaced and saved soon", 460, 300, { { 1100, 740 } }, 1 },
        { "no size leaves the window as it is", 0, 0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller.reset();
        make (false);
        // Both records belong to the fixture and would otherwise carry over from the case before.
        resolved.clear();
        saves = 0;
        CapturedLog log;

        // Called directly with the stored size, in place of reading a whole layout.
        canvas.onRestoreWindowSize (c.width, c.height);

        EXPECT_EQ (resolved, c.resolved);
        EXPECT_EQ (saves, c.saves);
        EXPECT_EQ (log.countContaining ("is on the minimum-size floor"), c.saves);
    }
}

TEST_F (LayoutLevelControllerTest, TheCanvasHooksGoWithTheController)
{
    make (true);
    ASSERT_TRUE (canvas.writeLayoutExtras && canvas.readLayoutExtras && canvas.onRestoreWindowSize);
    // The canvas outlives the controller, so a hook left behind would call into a destroyed
    // object.
    controller.reset();
    // Passes only if all three hooks are empty.
    EXPECT_FALSE (canvas.writeLayoutExtras || canvas.readLayoutExtras || canvas.onRestoreWindowSize);
}
