#pragma once

#include <juce_core/juce_core.h>

/** Mutates text at random for the bounded fuzz runs of the parsers: flips, deletes, duplicates
    and inserts bytes, and cuts the text short. */
inline juce::String mutated (const juce::String& text, juce::Random& random)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const int edits = 1 + random.nextInt (8);
    static const char kTokens[] = "{}[]\",:\\0123456789-.eE \n";

    for (int i = 0; i < edits && bytes.getSize() > 0; ++i)
    {
        auto* data = static_cast<char*> (bytes.getData());
        const auto size = (int) bytes.getSize();
        const auto at = random.nextInt (size);

        switch (random.nextInt (5))
        {
            case 0:
                data[at] = (char) (1 + random.nextInt (127));
                break; // stays UTF-8, as text files are read
            case 1:
                data[at] = kTokens[random.nextInt ((int) sizeof (kTokens) - 1)];
                break;
            case 2:
                bytes.removeSection ((size_t) at, (size_t) juce::jmin (size - at, 1 + random.nextInt (16)));
                break;
            case 3:
            {
                const juce::MemoryBlock copy (data + at, (size_t) juce::jmin (size - at, 1 + random.nextInt (64)));
                bytes.insert (copy.getData(), copy.getSize(), (size_t) random.nextInt (size));
                break;
            }
            default:
                bytes.setSize ((size_t) at);
                break;
        }
    }

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** Runs body with fresh mutations, the same ones every run, a fixed number of times (never for
    a time: a loaded machine or a sanitizer would run fewer). */
template <typename Body>
void fuzzRounds (int rounds, Body body)
{
    juce::Random random (12345);
    for (int i = 0; i < rounds; ++i)
        body (random);
}
