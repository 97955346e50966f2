#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>

/** A developer dump: renders an analyser's frame once on the CPU and once on its normal path and
    writes both as PNG files, so the two drawing paths can be compared by eye.

    Off unless TONARIUM_METER_COMPARE names a folder. Then every TONARIUM_METER_COMPARE_SKIP-th
    paint of a name (default 300; 0 or text that is not a number: never) is captured, at most
    three times per name and run, into "<folder>/<name>_<n>_cpu.png" and "…_gpu.png". A folder
    that cannot be written yields no files and no message. [[ message_thread ]]
*/
class MeterCompare
{
public:
    using Environment = std::function<juce::String (const char* name)>;

    static constexpr int kMaxCapturesPerName = 3;

    /** Reads its switches through `environment` on first use; tests give their own. */
    explicit MeterCompare (Environment environment);

    /** The application's: the real environment. */
    static MeterCompare& global();

    /** Called first thing in an analyser's paint. When a capture is due, sets `forceCpu` while
        `paintFn` draws the CPU image, clears it for the other, and returns; the widget's paint
        then goes on as usual. A nested call from inside a capture counts the GPU render as one
        more paint and never captures again. */
    void capture (juce::Component& widget, const char* name, bool& forceCpu, const std::function<void (juce::Graphics&)>& paintFn);

private:
    void render (juce::Component& widget, const juce::File& file, bool cpu, bool& forceCpu, const std::function<void (juce::Graphics&)>& paintFn);

    Environment env;
    bool read = false;
    juce::String dir;
    bool skipRead = false;
    int skip = 0;
    std::map<std::string, int> seen;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterCompare)
};
