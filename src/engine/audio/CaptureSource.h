#pragma once

#include <juce_core/juce_core.h>

/** A source that captures audio from outside the engine into one slot of the source mixer (the
    audio input, the desktop audio). The processor keeps a list of them and walks it when the
    device restarts, so a new source joins by being added to that list.

    Every call is [[ message_thread ]]; a source's producer pushes into the mixer on its own thread
    until stop() returns.
*/
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;

    /** How the log and the window name the source. */
    virtual juce::String name() const = 0;

    /** The source mixer slot it feeds. */
    virtual int slot() const = 0;

    /** True while its producer feeds the slot. [[ any_thread ]] */
    virtual bool isRunning() const = 0;

    /** Switches the source on with the choice the user saved, as the slot's switch does. */
    virtual void start() = 0;

    /** Stops the producer and leaves the slot's switch as it is, so a restart can start it again. */
    virtual void stop() = 0;

    /** Called while stopped, after the mixer is sized for a new rate and block. */
    virtual void prepare (double sampleRate, int samplesPerBlock)
    {
        juce::ignoreUnused (sampleRate, samplesPerBlock);
    }

    /** Called when the device goes away; the source may free what prepare() made. */
    virtual void release() {}
};
