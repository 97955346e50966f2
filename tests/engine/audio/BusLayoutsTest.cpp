/*
 * Checks BusLayouts::isSupported against a table of input and output channel sets, each row built
 * into a JUCE BusesLayout of its own.
 */
#include "engine/audio/BusLayouts.h"

#include <gtest/gtest.h>

TEST (BusLayouts, OutputMonoOrStereoInputAnyOfAbsentMonoStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        std::vector<Set> inputs, outputs;
        bool supported;
    };
    // An absent or disabled input passes because the input is optional, while an absent or
    // disabled output is refused. Sets wider than stereo fail on either side.
    const Case cases[] {
        { {}, { Set::stereo() }, true },
        { {}, { Set::mono() }, true },
        { { Set::mono() }, { Set::stereo() }, true },
        { { Set::stereo() }, { Set::mono() }, true },
        { { Set::disabled() }, { Set::stereo() }, true },
        { {}, {}, false },
        { {}, { Set::disabled() }, false },
        { {}, { Set::create5point1() }, false },
        { { Set::quadraphonic() }, { Set::stereo() }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());
        EXPECT_EQ (BusLayouts::isSupported (layout), c.supported)
            << layout.getMainInputChannelSet().getDescription() << " -> " << layout.getMainOutputChannelSet().getDescription();
    }
}
