#pragma once

#include <juce_core/juce_core.h>

/** Mutated copies of a valid text for parser tests: a few characters inserted, replaced or
    deleted, and now and then a whole span cut out. Seeded, so a failure repeats. */
class TextMutator
{
public:
    TextMutator (juce::String alphabetToUse, juce::int64 seed)
        : alphabet (std::move (alphabetToUse))
        , random (seed)
    {
    }

    juce::String mutate (juce::String text, int maxEdits = 8)
    {
        for (int edits = random.nextInt (maxEdits); edits >= 0; --edits)
        {
            const int at = random.nextInt (text.length() + 1);
            const auto c = juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);

            switch (random.nextInt (4))
            {
                case 0:
                    text = text.substring (0, at) + c + text.substring (at);
                    break;
                case 1:
                    text = text.substring (0, at) + c + text.substring (at + 1);
                    break;
                case 2:
                    text = text.substring (0, at) + text.substring (at + 1);
                    break;
                default:
                    text = text.substring (0, at) + text.substring (at + random.nextInt (24));
                    break;
            }
        }

        return text;
    }

    juce::Random& getRandom() { return random; }

    /** Calls check with a fresh mutation of seed, rounds times: a count rather than a time, so
        that a slow or loaded machine checks the same texts as a quick one and a failure repeats. */
    template <typename Check>
    void run (int rounds, const juce::String& seed, Check&& check)
    {
        for (int round = 0; round < rounds; ++round)
            check (mutate (seed));
    }

private:
    juce::String alphabet;
    juce::Random random;
};
