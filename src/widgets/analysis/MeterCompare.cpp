/*
 * Counts paints per name and, when one is due, runs the caller's paint function twice into
 * off-screen images, saving each as a PNG. The environment is read once and kept, so later changes
 * to it have no effect. A busy flag keeps a paint function that calls back into capture from
 * recursing.
 */
#include "widgets/analysis/MeterCompare.h"

#include "widgets/analysis/AnalyserLook.h"

namespace
{
constexpr const char* kFolderVariable = "TONARIUM_METER_COMPARE";
constexpr const char* kSkipVariable = "TONARIUM_METER_COMPARE_SKIP";
constexpr const char* kDefaultSkip = "300";
constexpr size_t kStreamBufferBytes = 16384;
} // namespace

MeterCompare::MeterCompare (Environment environment)
    : env (std::move (environment))
{
}

MeterCompare& MeterCompare::global()
{
    static MeterCompare compare ([] (const char* name)
                                 { return juce::SystemStats::getEnvironmentVariable (name, {}); });
    return compare;
}

void MeterCompare::capture (juce::Component& widget, const char* name, bool& forceCpu, const std::function<void (juce::Graphics&)>& paintFn)
{
    if (! read)
    {
        read = true;
        dir = env != nullptr ? env (kFolderVariable) : juce::String();
    }
    // A nested call from the CPU render leaves here with forceCpu set, before it is counted.
    if (dir.isEmpty() || forceCpu || widget.getWidth() <= 0 || widget.getHeight() <= 0)
        return;

    // A non-empty dir implies env is set, so it is called unchecked below.
    if (! skipRead)
    {
        skipRead = true;
        auto text = env (kSkipVariable);
        if (text.isEmpty())
            text = kDefaultSkip;
        skip = text.getIntValue(); // as atoi: text that is not a number reads 0, which is off
    }

    // With 300, paints 300, 600 and 900 give files 1 to 3, and 1200 / 300 = 4 is past the limit.
    // The count goes up even while busy.
    const auto count = ++seen[name];
    if (skip <= 0 || count % skip != 0 || count / skip > kMaxCapturesPerName || busy)
        return;

    busy = true;
    const auto stem = juce::String (name) + "_" + juce::String (count / skip);
    const juce::File folder (dir);
    render (widget, folder.getChildFile (stem + "_cpu.png"), true, forceCpu, paintFn);
    render (widget, folder.getChildFile (stem + "_gpu.png"), false, forceCpu, paintFn);
    busy = false;
}

void MeterCompare::render (juce::Component& widget, const juce::File& file, bool cpu, bool& forceCpu, const std::function<void (juce::Graphics&)>& paintFn)
{
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (AnalyserLook::coloursFor (widget).capture);
        forceCpu = cpu;
        paintFn (g);
        forceCpu = false;
    }

    const auto software = image.convertedToFormat (juce::Image::ARGB);
    // FileOutputStream appends to an existing file, so an earlier run's image must go first.
    file.deleteFile();
    juce::FileOutputStream stream (file, kStreamBufferBytes);
    if (! stream.openedOk())
        return;
    juce::PNGImageFormat().writeImageToStream (software, stream);
}
