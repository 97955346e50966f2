// Reading the working layout as a start does (the guarded reader, the canvas and the window's
// layout-level reader) and saving it again (the canvas's and the window's writers, carrying what
// neither interprets, and the file write), against the number of unknown parts the file holds:
// elements, root attributes, or attributes of one widget; "bytes" is the file's size. The time per
// part stays flat from 1,000 to 50,000 elements. Every attribute name here differs, and JUCE's
// parser keeps each name in its global string pool, a sorted array that a new name is inserted
// into: that one step grows with the square of the number of new names (per pair a move of a
// string), while everything the application does with them stays linear.
#include "BenchGui.h"
#include "canvas/CarriedXml.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/WidgetMidiHub.h"
#include "window/layout/LayoutLevelController.h"

#include <benchmark/benchmark.h>

namespace
{
NoMidiPorts noLayoutPorts;
WidgetMidiHub noLayoutHub { noLayoutPorts };

enum class Unknown
{
    elements,
    rootAttributes,
    widgetAttributes
};

juce::String layoutText (Unknown kind, int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonariumLayout schemaVersion=\"1\" cols=\"12\" rows=\"8\" width=\"900\" height=\"600\"";
    for (int i = 0; kind == Unknown::rootAttributes && i < count; ++i)
        text << " rootExtra" << i << "=\"" << i << "\"";
    text << ">\n  <Widget type=\"chordName\" gx=\"0\" gy=\"0\" gw=\"6\" gh=\"3\"";
    for (int i = 0; kind == Unknown::widgetAttributes && i < count; ++i)
        text << " widgetExtra" << i << "=\"" << i << "\"";
    text << "/>\n";
    for (int i = 0; kind == Unknown::elements && i < count; ++i)
        text << "  <Unknown n=\"" << i << "\"/>\n";
    text << "</TonariumLayout>\n";
    return text.toString();
}

/** A canvas whose widgets keep what they read (as the application's do) under the window's
    layout-level reader and writer, in a scratch home. */
struct LayoutRig
{
    /** Each read is carried to the next write, as a widget of the application does. */
    struct CarryingWidget final : VizWidget
    {
        CarryingWidget()
            : VizWidget (noLayoutHub)
        {
        }

        void readSettings (const juce::XmlElement& element) override { read = std::make_unique<juce::XmlElement> (element); }
        void writeSettings (juce::XmlElement& element) const override
        {
            if (read != nullptr)
                CarriedXml::addMissing (*read, element);
        }

        std::unique_ptr<juce::XmlElement> read;
    };

    LayoutRig()
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        ensureGuiForBench();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        canvas = std::make_unique<WidgetCanvas> ([] (const juce::String&) -> std::unique_ptr<VizWidget>
                                                 { return std::make_unique<CarryingWidget>(); });
        level = std::make_unique<LayoutLevelController> (LayoutLevelState::Engine { processor->prefs(), processor->play(), processor->sources(), processor->plugins() },
                                                         true,
                                                         *canvas,
                                                         LayoutLevelController::Hooks {});
    }

    ~LayoutRig()
    {
        level.reset();
        canvas.reset();
        processor.reset();
        home.deleteRecursively();
    }

    juce::File home = juce::File::createTempFile ("layout-file-bench");
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<WidgetCanvas> canvas;
    std::unique_ptr<LayoutLevelController> level;
};

void layoutReadAndSave (benchmark::State& state, Unknown kind)
{
    LayoutRig rig;
    const auto count = (int) state.range (0);
    const auto text = layoutText (kind, count);
    const auto file = WidgetCanvas::layoutFile();

    for (auto _ : state)
    {
        state.PauseTiming();
        file.replaceWithText (text);
        state.ResumeTiming();

        rig.canvas->restoreAtStartup();
        rig.canvas->saveToFile();
    }

    if (rig.canvas->frames.size() != 1 || file.getSize() < text.getNumBytesAsUTF8())
        state.SkipWithError ("the layout was not read and carried whole");

    state.SetItemsProcessed (state.iterations() * count);
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
}
} // namespace

BENCHMARK_CAPTURE (layoutReadAndSave, unknownElements, Unknown::elements)->Arg (1000)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (layoutReadAndSave, unknownRootAttributes, Unknown::rootAttributes)->Arg (1000)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (layoutReadAndSave, unknownWidgetAttributes, Unknown::widgetAttributes)->Arg (1000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond);
