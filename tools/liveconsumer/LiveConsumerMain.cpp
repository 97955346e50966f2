// Links itself to a live output stream on the PipeWire daemon XDG_RUNTIME_DIR names and takes
// its frames until it is killed, printing how many came so far every five seconds, or as often as
// asked.
//   tonarium_live_consumer [stream name, default Tonarium] [milliseconds between lines, 5000]

#include "support/PipeWireConsumer.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PipeWireConsumer consumer (argc > 1 ? juce::String (argv[1]) : juce::String ("Tonarium"));
    juce::String error;
    if (! consumer.connect (error, 10000))
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    const int reportMs = argc > 2 ? juce::jlimit (10, 60000, juce::String (argv[2]).getIntValue()) : 5000;
    std::printf ("linked\n");
    std::fflush (stdout);
    for (;;)
    {
        consumer.waitForFrames (1 << 30, reportMs);
        std::printf ("%d frames\n", consumer.framesReceived());
        std::fflush (stdout);
    }
}
