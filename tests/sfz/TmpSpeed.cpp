/*
 * Times one parse of 20000 short regions followed by one with a 500000-character sample name, and
 * prints the elapsed milliseconds; only the parse's success is asserted, not its speed.
 */
#include "engine/sfz/Parser.h"
#include <gtest/gtest.h>
TEST (Tmp, Speed)
{
    juce::String text;
    for (int i = 0; i < 20000; ++i)
        text << "<region> sample=Samples/some long name " << i << ".wav lokey=" << (i % 128) << " hikey=127 // c\n";
    text << "<region> sample=" << juce::String::repeatedString ("x", 500000) << "\n";
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    sfz::ParsedInstrument p;
    EXPECT_TRUE (sfz::Parser::parse (text, p).wasOk());
    std::cout << text.length() << " chars " << (juce::Time::getMillisecondCounterHiRes() - t0) << " ms\n";
}
