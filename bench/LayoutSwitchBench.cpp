// Switching between two built-in named layouts from the layout menu, on screen at 1265 x 821:
// the time until the layout-level reader has run (widgets rebuilt, look, sources and instrument
// applied) and the time until the window has painted the new layout. The counter "packLoads"
// must stay 0: both layouts play the same instrument pack, so a switch loads nothing.
#include "BenchGui.h"
#include "base/AppPaths.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/TinyPack.h"
#include "window/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
/** A window on its first start in a scratch home, with the two layouts' names. */
struct SwitchRig
{
    SwitchRig()
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        ensureGuiForBench();
        installTinyPack (AppPaths::appDataFolder().getChildFile ("Instruments"), "E-Pianos/CP80/CP80.sfz");

        processor = std::make_unique<AudioPluginAudioProcessor>();
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
        editor->stopTimer();
        editor->detachFromDisplay();
        editor->addToDesktop (0);
        editor->setVisible (true);
        names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
        for (int i = 0; i < 500 && ! ProcessorProbe::sampledInstrument (*processor).loaded.load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    ~SwitchRig()
    {
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    void choose (const juce::String& name) { editor->layouts().menuChosen (LayoutMenu::firstLayout + names.indexOf (name), names); }

    juce::File home = juce::File::createTempFile ("layout-switch-bench");
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    juce::StringArray names;
};

using Clock = std::chrono::steady_clock;

void layoutSwitchToReaderEnd (benchmark::State& state)
{
    SwitchRig rig;
    auto reader = rig.editor->widgetCanvas().readLayoutExtras;
    Clock::time_point readerDone;
    rig.editor->widgetCanvas().readLayoutExtras = [&] (const juce::XmlElement& root)
    {
        reader (root);
        readerDone = Clock::now();
    };

    const char* layouts[] { "Wide Layout", "Teaching Layout" };
    int which = 0;
    rig.choose (layouts[which]);
    const int packs = ProcessorProbe::sampledInstrument (*rig.processor).generation.load();

    for (auto _ : state)
    {
        which ^= 1;
        const auto start = Clock::now();
        rig.choose (layouts[which]);
        state.SetIterationTime (std::chrono::duration<double> (readerDone - start).count());
    }

    state.counters["packLoads"] = ProcessorProbe::sampledInstrument (*rig.processor).generation.load() - packs;
    state.SetLabel ("Wide <-> Teaching, to the end of the reader");
}

void layoutSwitchToPaint (benchmark::State& state)
{
    SwitchRig rig;
    const char* layouts[] { "Wide Layout", "Teaching Layout" };
    int which = 0;
    rig.choose (layouts[which]);
    const int packs = ProcessorProbe::sampledInstrument (*rig.processor).generation.load();

    for (auto _ : state)
    {
        which ^= 1;
        rig.choose (layouts[which]);
        const auto image = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds());
        benchmark::DoNotOptimize (image.getWidth());
    }

    state.counters["packLoads"] = ProcessorProbe::sampledInstrument (*rig.processor).generation.load() - packs;
    state.SetLabel ("Wide <-> Teaching, through the next paint (software renderer)");
}
} // namespace

BENCHMARK (layoutSwitchToReaderEnd)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (layoutSwitchToPaint)->Unit (benchmark::kMillisecond);
