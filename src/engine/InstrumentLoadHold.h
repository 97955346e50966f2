#pragma once

/** The start-up hold on the sampled instrument, as the standalone shell sees the processor it
    makes: reading the instrument's samples would compete with the window for the CPU, so the
    shell holds the load back until the first frame has shown (or a fallback delay has passed).
    The shell reaches it from a juce::AudioProcessor by a cast to this interface and knows
    nothing else of the processor. [[ message_thread ]]
*/
class InstrumentLoadHold
{
public:
    virtual ~InstrumentLoadHold() = default;

    /** Holds back the sampled instrument's loading; the synth plays the keys meanwhile. */
    virtual void holdInstrumentLoad() noexcept = 0;

    /** Lets the instrument load as the settings say; the keys stay live meanwhile. */
    virtual void releaseInstrumentLoad() = 0;
};
