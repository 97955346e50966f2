#include "base/SafeJson.h"
#include "support/Mutator.h"

#include <gtest/gtest.h>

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
    const auto runs = fuzzFor (700, [&] (juce::Random& random)
                               {
        const auto text = mutated (seed, random);
        const auto value = SafeJson::parse (text);
        juce::ignoreUnused (juce::JSON::toString (value, true)); });
    EXPECT_GT (runs, 100);
}
