// Links itself to a live output stream on the PipeWire daemon XDG_RUNTIME_DIR names and takes
// its frames until it is killed, printing how many came every five seconds.
//   tonarium_live_consumer [stream name, default Tonarium]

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
    std::printf ("linked\n");
    std::fflush (stdout);
    for (;;)
    {
        consumer.waitForFrames (1 << 30, 5000);
        std::printf ("%d frames\n", consumer.framesReceived());
        std::fflush (stdout);
    }
}
