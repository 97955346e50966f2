/*
 * Checks the reader that stands in front of JUCE's XML parser. nestingDepth gives the depth of a
 * text, or nothing when it cannot vouch for one, and parse gives a tree or null. Chosen texts pin
 * both answers, then mutated, generated and cut-off texts look for crashes, for refusals of JUCE's
 * own output and for reads past the given length.
 */
#include "base/SafeXml.h"
#include "support/Mutator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST (SafeXml, ReadsPlainDocuments)
{
    // The CDATA section holds a closing LIST tag that must not end the root. In the first
    // attribute, &#65; is A in decimal and &#x42; is B in hexadecimal.
    const auto root = SafeXml::parse (juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by us --><?app note?>
<LIST a="x &amp; &lt;y&gt; &#65;&#x42;" b='it&apos;s'><PLUGIN name="Keys"/><![CDATA[</LIST><x>]]><!-- c -->text &quot;</LIST>)"));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("a"), juce::String ("x & <y> AB"));
    EXPECT_EQ (root->getStringAttribute ("b"), juce::String ("it's"));
    EXPECT_EQ (root->getChildByName ("PLUGIN")->getStringAttribute ("name"), juce::String ("Keys"));

    EXPECT_EQ (SafeXml::parse ("not xml"), nullptr);
    EXPECT_EQ (SafeXml::parse (juce::String()), nullptr);
}

TEST (SafeXml, CountsNestingAsTheParserWouldFollowIt)
{
    struct Case
    {
        const char* text;
        int depth;
    };
    // The depth is the largest number of elements open at once, and a self-closing one counts: a,
    // b and c make 3 in the first case.
    const Case cases[] {
        { "<a><b><c/></b></a>", 3 },
        { "<a x=\"</a></a>\"><b/></a>", 2 }, // markup inside a value is text
        { "<a><!-- </a> --><b><![CDATA[</b></a>]]><c></c></b></a>", 3 },
        { "<a>/></a><a/>", 1 }, // "/>" in text closes nothing
        { "< a ><b   c = 'd' /></a >", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SafeXml::nestingDepth (c.text), std::optional<int> (c.depth));
    }
}

TEST (SafeXml, RefusesWhatTheParserCouldBeLedAstrayBy)
{
    const auto levels = [] (const juce::String& open, const juce::String& close, int n)
    {
        return juce::String::repeatedString (open, n) + juce::String::repeatedString (close, n);
    };

    const juce::String refused[] {
        levels ("<a>", "</a>", 200000),                       // would overflow the stack
        juce::String::repeatedString ("<a>&x</a>;", 200000),  // an unknown entity swallows markup up to ';'
        juce::String::repeatedString ("<a>&#1</a>;", 200000), // so does a character reference
        "<a \"" + levels ("<a>", "</a>", 200000) + "\">",     // a quote the parser does not read as one
        "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",       // recursive entity
        "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>&e;</a>",      // external entity
        "<a><?pi?>text</a>",                                  // the parser would loop for ever
    };

    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substring (0, 40));
        EXPECT_EQ (SafeXml::parse (text), nullptr);
    }

    // The same shape as the first refused text, so only the depth decides, and the limit itself is
    // still allowed.
    EXPECT_NE (SafeXml::parse (levels ("<a>", "</a>", SafeXml::kMaxDepth)), nullptr);
}

TEST (SafeXml, SurvivesMutatedInput)
{
    const juce::String seed = R"(<?xml version="1.0"?><KNOWNPLUGINS tonariumScanCompleted="1"><PLUGIN name="K&amp;eys" x='1'/><!-- c --><BLACKLISTED id="/x"/><a><b><![CDATA[z]]></b>t&#65;</a></KNOWNPLUGINS>)";
    fuzzRounds (5000, [&] (juce::Random& random)
                {
        const auto text = mutated (seed, random);
        // Nothing is asserted about the result, since a mutated text may be accepted or refused.
        // The test fails only if parsing crashes, hangs or trips a sanitizer.
        juce::ignoreUnused (SafeXml::parse (text)); });
}

TEST (SafeXml, AcceptsWhatJuceWritesWhateverTheText)
{
    juce::Random random (7);

    for (int round = 0; round < 300; ++round)
    {
        juce::String text;
        // Draws 1 to 127, control characters included, or 0xa0 to 0x309f. Zero is left out because
        // it would end the string, and the upper range stays below the surrogates, so each value
        // is a valid character.
        for (int i = 0, n = random.nextInt (40); i < n; ++i)
            text << juce::String::charToString ((juce::juce_wchar) (random.nextBool() ? 1 + random.nextInt (127) : 0xa0 + random.nextInt (0x3000)));

        juce::XmlElement root ("LIST");
        auto* child = root.createNewChildElement ("PLUGIN");
        child->setAttribute ("name", text);
        // The content is not compared below; it only has to leave the document acceptable.
        child->addTextElement (text);

        const auto parsed = SafeXml::parse (root.toString());
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_EQ (parsed->getChildElement (0)->getStringAttribute ("name"), text);
    }
}

TEST (SafeXml, NeverReadsPastTheEndOfAnyPrefixOfAHostileText)
{
    const std::string texts[] {
        "\xff",
        "<a b='\xc3'><!--\xe2",
        "<LIST><PLUGIN name=\"\xf0\x9f\x8e\" &amp; &#x41; /><![CDATA[\xc2]]></LIST>",
        "<?xml version=\"1.0\"?><a><b c='&lt;'>t\xe2\x82\xac</b><!-- x --></a>",
    };

    // Each prefix is followed in memory by markup that would change the answer if it were read.
    for (const auto& text : texts)
    {
        for (size_t length = 0; length <= text.size(); ++length)
        {
            SCOPED_TRACE (text.substr (0, length));
            // This tail closes whatever the prefix left open, be it a comment, CDATA, a quoted
            // value or a tag, while the next one opens more levels. As both calls get the same
            // length, a differing answer means the tail was read.
            const std::string closed = text.substr (0, length) + "-->]]>?>'\"></a>";
            const std::string deep = text.substr (0, length) + std::string (40, '<') + "<x><x><x><x>";
            EXPECT_EQ (SafeXml::nestingDepth (closed.data(), length), SafeXml::nestingDepth (deep.data(), length));
        }
    }
}

TEST (SafeXml, RefusesTextThatIsNotUtf8)
{
    // Built without conversion, as a raw string would keep them: JUCE's parser would trust the
    // lead bytes and walk past the end.
    for (const char* bytes : { "\xff", "<a b='\xc3'/>", "<a>\xe2\x82</a>" })
    {
        SCOPED_TRACE (bytes);
        const juce::String raw (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
        // Asked separately from parse, so that the refusal is seen to come from the check and not
        // from JUCE's parser.
        EXPECT_FALSE (SafeXml::nestingDepth (raw).has_value());
        EXPECT_EQ (SafeXml::parse (raw), nullptr);
    }

    // The counterpart of the second text above: with its second byte in place the same lead byte
    // is accepted.
    EXPECT_EQ (SafeXml::nestingDepth (juce::String::fromUTF8 ("<a b='\xc3\xa9'/>")), std::optional<int> (1));
}
