#include "base/SafeJson.h"
#include "support/Mutator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (SafeJson, ParsesAnyValue)
{
    EXPECT_EQ (SafeJson::parse ("42"), juce::var (42));
    EXPECT_EQ (SafeJson::parse (" \"text\" "), juce::var ("text"));
    EXPECT_EQ (SafeJson::parse (R"({"a":[1,2]})")["a"][1], juce::var (2));
    EXPECT_TRUE (SafeJson::parse ("<html><body>502</body></html>").isVoid());
    EXPECT_TRUE (SafeJson::parse ("").isVoid());
}

TEST (SafeJson, RefusesNestingDeeperThanAnyDocumentInsteadOfOverflowingTheStack)
{
    const auto deep = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    EXPECT_EQ (SafeJson::nestingDepth (deep), 200000);
    EXPECT_TRUE (SafeJson::parse (deep).isVoid());

    const auto fine = juce::String::repeatedString ("{\"a\":", SafeJson::kMaxDepth) + "1" + juce::String::repeatedString ("}", SafeJson::kMaxDepth);
    EXPECT_FALSE (SafeJson::parse (fine).isVoid());

    EXPECT_EQ (SafeJson::nestingDepth (R"(["[[[\"[[", {"}": "{"}])"), 2) << "brackets inside strings do not count";
}

TEST (SafeJson, CountsNestingBehindSingleQuotedStrings)
{
    // The parser also reads strings in single quotes: a double quote inside one must not hide
    // the brackets after it from the depth check.
    const auto deep = "['\"', " + juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000) + "]";
    EXPECT_GT (SafeJson::nestingDepth (deep), SafeJson::kMaxDepth);
    EXPECT_TRUE (SafeJson::parse (deep).isVoid());

    EXPECT_EQ (SafeJson::nestingDepth ("['[[\\'[', \"'\", [1]]"), 2) << "brackets inside either kind of string do not count";
    EXPECT_EQ (SafeJson::parse ("['a\"b', [1]]")[0], juce::var ("a\"b"));
}

TEST (SafeJson, SurvivesMutatedInput)
{
    const juce::String seed = R"([{"event":"app_started","uuid":"2d1c6c2e-1f7a-4d0b-9a53-2f6f1f0e4a11","properties":{"n":[1,2.5,-3e4,true,null,"\u00e9\n"],"s":"x"}}])";
    fuzzRounds (5000, [&] (juce::Random& random)
                {
        const auto text = mutated (seed, random);
        const auto value = SafeJson::parse (text);
        juce::ignoreUnused (juce::JSON::toString (value, true)); });
}

namespace
{
/** Texts that once got past the depth check or made JUCE's parser misbehave, and their kin. */
std::vector<std::string> hostileJson()
{
    const auto deep = [] (const std::string& head, int levels)
    { return head + std::string ((size_t) levels, '[') + std::string ((size_t) levels, ']') + "]"; };
    return {
        deep ("[\"\xc2\",", 400), // a cut-off lead byte hid the rest of the string's end
        deep ("[-\"1,", 400),     // JUCE takes the quote after '-' as a digit
        deep ("[- '1,", 400),
        "[12345678901234567890]", // 20 digits overflow JUCE's int64
        "[1e99999999999]",        // a long exponent overflows its int
        "[-",                     // JUCE reads on past the end
        "{\"a\":[1,{\"b\":\"\\u00e9\"}],\"c\":-0.5e-3}",
        "['x\\'', \"\\\"\", [[]]]",
        "\xff\xfe[",
    };
}
} // namespace

TEST (SafeJson, NeverReadsPastTheEndOfAnyPrefixOfAHostileText)
{
    // Each prefix is followed in memory by text that would change the verdict if it were read.
    for (const auto& text : hostileJson())
    {
        for (size_t length = 0; length <= text.size(); ++length)
        {
            SCOPED_TRACE (text.substr (0, length));
            std::string shallow = text.substr (0, length) + "]]]]]]]]";
            std::string deep = text.substr (0, length) + std::string (600, '[');
            const auto a = SafeJson::vet (shallow.data(), length);
            const auto b = SafeJson::vet (deep.data(), length);
            EXPECT_EQ (a.verdict, b.verdict);
            EXPECT_EQ (a.depth, b.depth);
        }
    }
}

TEST (SafeJson, RefusesWhatWouldMakeJuceOverflowOrOverRead)
{
    using V = SafeJson::Verdict;
    const std::pair<std::string, V> cases[] {
        { "[\"\xc2\"," + std::string (300, '[') + std::string (300, ']') + "]", V::notUtf8 },
        { "[-\"1," + std::string (300, '[') + std::string (300, ']') + "]", V::unsafe },
        { "[9223372036854775807]", V::parseable },
        { "[9223372036854775808]", V::unsafe },
        { "[-12345678901234567890]", V::unsafe },
        { "[1e99999]", V::parseable },
        { "[1e999999]", V::unsafe },
        { "[1.5e-00000000000000000003]", V::parseable }, // leading zeros do not count
        { "[-", V::unsafe },
        { "[- 1]", V::parseable },
        { "[1,]", V::parseable },     // JUCE allows a comma before the closer
        { "{\"\":1}", V::malformed }, // an empty name is not an Identifier
        { "[1] trailing", V::parseable },
        { "[[[", V::malformed },
        { std::string (300, '['), V::tooDeep },
    };

    for (const auto& [text, verdict] : cases)
    {
        SCOPED_TRACE (text.substr (0, 40));
        EXPECT_EQ (SafeJson::vet (text.data(), text.size()).verdict, verdict);
        const auto parsed = SafeJson::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
        EXPECT_EQ (parsed.isVoid(), verdict != V::parseable);
    }
}

TEST (SafeJson, VettingAgreesWithJuceOnMutatedTexts)
{
    // What the vetting passes JUCE reads to the same depth; what it calls malformed JUCE refuses.
    const juce::String seed = R"([{"a":[1,-2.5e3,"x\"y",'q'],"b":{"c":[[true],null]},"d":"\u00e9"}, [[[]]], -7])";
    juce::Random random (20261213);
    constexpr int kRounds = 3000;

    for (int round = 0; round < kRounds; ++round)
    {
        const auto text = mutated (seed, random);
        const auto vetting = SafeJson::vet (text);
        SCOPED_TRACE (text);

        if (vetting.verdict == SafeJson::Verdict::malformed)
        {
            EXPECT_TRUE (juce::JSON::fromString (text).isVoid());
        }
        else if (vetting.verdict == SafeJson::Verdict::parseable)
        {
            EXPECT_EQ (SafeJson::nestingDepthOf (juce::JSON::fromString (text)), vetting.depth);
        }
    }
}
