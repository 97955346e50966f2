// The session state block: the main window writes one every two seconds to see whether the shell
// must save, and the shell reads one at start-up (with the preferences reload it includes).
// Measured (Release, 2026-12): writing a 1.7 kB block 22 us; reading one 3.6 ms wall clock, 0.45 ms
// CPU, nearly all of it reading and rewriting prefs.xml.
#include "engine/PluginProcessor.h"
#include "uisettings/UiSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** A processor in a scratch home, so the benchmark never touches the user's files. */
struct BenchSession
{
    BenchSession()
    {
        home.createDirectory();
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<AudioPluginAudioProcessor>();
        UiSettings::of (processor->prefs().edit()).look.savedAccents = { 0xff0000ff, 0xffff0000, 0xff00ff00 };
        UiSettings::of (processor->prefs().edit()).canvas.canvasBgImage = "/home/user/Pictures/stage.png";
    }

    ~BenchSession()
    {
        processor.reset();
        home.deleteRecursively();
    }

    juce::File home = juce::File::createTempFile ("bench-session-home");
    std::unique_ptr<AudioPluginAudioProcessor> processor;
};

void BM_SessionStateWrite (benchmark::State& state)
{
    BenchSession session;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        session.processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}

void BM_SessionStateRead (benchmark::State& state)
{
    BenchSession session;
    juce::MemoryBlock block;
    session.processor->getStateInformation (block);
    for (auto _ : state)
        session.processor->setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

BENCHMARK (BM_SessionStateWrite)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SessionStateRead)->Unit (benchmark::kMicrosecond);
