/*
 * Builds the machine-readable part of a bug report in two steps. machineFacts reads what JUCE can
 * tell about the computer and leaves the other fields at their defaults, so a caller can add the
 * session's values and the crashes to the same struct. toObject then copies the finished struct
 * into a JSON object. It reads nothing from the system itself, so its output depends only on the
 * struct it gets.
 */
#include "window/prompts/BugReportFacts.h"

namespace BugReportFacts
{
Facts machineFacts()
{
    Facts facts;
    facts.appVersion = TONARIUM_VERSION_STRING;
    facts.os = juce::SystemStats::getOperatingSystemName();
    facts.device = juce::SystemStats::getDeviceDescription();
    facts.cpu = juce::SystemStats::getCpuModel();
    // Physical cores, not hardware threads: a processor with 8 cores and 16 threads gives 8.
    facts.cpuCores = juce::SystemStats::getNumPhysicalCpus();
    facts.ramMB = juce::SystemStats::getMemorySizeInMegabytes();
    facts.language = juce::SystemStats::getUserLanguage();
    return facts;
}

juce::DynamicObject::Ptr toObject (const Facts& facts)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("appVersion", facts.appVersion);
    o->setProperty ("os", facts.os);
    o->setProperty ("osIs64Bit", true);
    o->setProperty ("device", facts.device);
    o->setProperty ("cpu", facts.cpu);
    o->setProperty ("cpuCores", facts.cpuCores);
    o->setProperty ("ramMB", facts.ramMB);
    o->setProperty ("language", facts.language);
    o->setProperty ("wrapper", facts.wrapper);
    // An unset optional leaves its key out altogether, which a reader can tell apart from a key
    // with an empty string.
    if (facts.host.has_value())
        o->setProperty ("host", *facts.host);
    o->setProperty ("sampleRate", facts.sampleRate);
    o->setProperty ("blockSize", facts.blockSize);
    o->setProperty ("layout", facts.layout);
    // One string instead of two numbers: a width of 900 and a height of 600 become "900x600".
    o->setProperty ("editorSize", juce::String (facts.editorWidth) + "x" + juce::String (facts.editorHeight));
    o->setProperty ("sourceMode", facts.sourceMode);
    if (facts.hostedPlugin.has_value())
        o->setProperty ("hostedPlugin", *facts.hostedPlugin);
    if (facts.audioDeviceType.has_value())
        o->setProperty ("audioDeviceType", *facts.audioDeviceType);
    if (facts.audioDevice.has_value())
        o->setProperty ("audioDevice", *facts.audioDevice);

    juce::Array<juce::var> inputs;
    for (const auto& input : facts.midiInputs)
    {
        juce::DynamicObject::Ptr entry = new juce::DynamicObject();
        entry->setProperty ("name", input.name);
        entry->setProperty ("listening", input.listening);
        // The var takes its own reference to the object, so the entry lives on in the array after
        // the local pointer goes at the end of the pass.
        inputs.add (juce::var (entry.get()));
    }
    o->setProperty ("midiInputs", inputs);

    if (! facts.crashes.isEmpty())
    {
        juce::Array<juce::var> crashes;
        for (const auto& crash : facts.crashes)
        {
            juce::DynamicObject::Ptr entry = new juce::DynamicObject();
            entry->setProperty ("when", crash.when.toISO8601 (true));
            entry->setProperty ("process", crash.process);
            entry->setProperty ("version", crash.version);
            entry->setProperty ("exception", crash.exception);
            entry->setProperty ("inHost", crash.inHost);
            // Bounds the size of the report: a summary of 5000 characters keeps its first 3000, a
            // shorter one stays whole.
            entry->setProperty ("summary", crash.summary.substring (0, kSummaryChars));
            crashes.add (juce::var (entry.get()));
        }
        o->setProperty ("recentCrashes", crashes);
    }

    return o;
}
} // namespace BugReportFacts
