/*
 * Checks how CarriedXml::addMissing copies into a freshly written element what an earlier read one
 * had and the writer did not produce. The helpers flatten attributes and child tags into single
 * strings, so that one comparison covers content, order and repeats. The tests go from a table of
 * small merges, through the attribute listing, to awkward values that must survive both the merge
 * and a trip through XML text.
 */
#include "canvas/CarriedXml.h"

#include <gtest/gtest.h>

namespace
{
/** Every attribute as the element holds it, a repeated name as often as it is there. */
juce::String attributeText (const juce::XmlElement& element)
{
    juce::StringArray pairs;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        pairs.add (element.getAttributeName (i) + "=" + element.getAttributeValue (i));
    return pairs.joinIntoString (" ");
}

// The same form as attributeText, but taken from CarriedXml::attributesOf, so the two strings can
// be compared to see which repeats that listing drops.
juce::String listedText (const juce::XmlElement& element)
{
    juce::StringArray pairs;
    for (const auto& [name, value] : CarriedXml::attributesOf (element))
        pairs.add (name.toString() + "=" + value);
    return pairs.joinIntoString (" ");
}

// Joins the direct children's tags, each followed by its n value if it has one: an Audio with
// n="0" gives Audio0, which tells the written element from the one read.
juce::String childTags (const juce::XmlElement& element)
{
    juce::StringArray tags;
    for (const auto* child : element.getChildIterator())
        tags.add (child->getTagName() + (child->hasAttribute ("n") ? child->getStringAttribute ("n") : juce::String()));
    return tags.joinIntoString (",");
}
} // namespace

TEST (CarriedXml, WhatIsWrittenWinsAndWhatWasReadFollowsInItsOrder)
{
    struct Case
    {
        const char* what;
        const char* from; // the element as read
        const char* to;   // as the writer made it
        const char* attributes;
        const char* children;
    };
    // In the fourth row the written Audio0 keeps out Audio1, yet both Future elements come over: a
    // child is held back by a tag the writer made, not by another carried child.
    const Case cases[] {
        { "nothing to carry", R"(<W a="1"/>)", R"(<W a="2" b="3"/>)", "a=2 b=3", "" },
        { "unknown attributes go after the written ones, in the order read", R"(<W z="9" a="1" y="8"/>)", R"(<W a="2" b="3"/>)", "a=2 b=3 z=9 y=8", "" },
        { "a name read twice is carried once, with its first value", R"(<W x="1" a="0" x="2"/>)", R"(<W a="5"/>)", "a=5 x=1", "" },
        { "children of a tag the writer wrote are not carried", R"(<W><Audio n="1"/><Future n="1"/><Future n="2"/></W>)", R"(<W><Audio n="0"/></W>)", "", "Audio0,Future1,Future2" },
        { "carried children follow the written ones", R"(<W><B n="1"/><A n="1"/></W>)", R"(<W><C n="0"/><D n="0"/></W>)", "", "C0,D0,B1,A1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto from = juce::parseXML (c.from);
        const auto to = juce::parseXML (c.to);
        CarriedXml::addMissing (*from, *to);
        EXPECT_EQ (attributeText (*to), c.attributes);
        EXPECT_EQ (childTags (*to), c.children);
        EXPECT_EQ (to->getTagName(), "W");
    }
}

TEST (CarriedXml, AttributesAreListedInTheirOrderEachNameOnce)
{
    const auto element = juce::parseXML (R"(<W x="1" a="0" x="2"><Child y="3"/></W>)");
    // The parser keeps both x attributes, which is what gives the next check a repeat to drop.
    EXPECT_EQ (attributeText (*element), "x=1 a=0 x=2");
    EXPECT_EQ (listedText (*element), "x=1 a=0") << "the first value, as JUCE's getters read it";
    EXPECT_EQ (listedText (*juce::parseXML ("<W/>")), "");
    EXPECT_EQ (element->getNumChildElements(), 1);
}

TEST (CarriedXml, ValuesComeBackAsTheyWereAndTheElementKeepsItsPlace)
{
    // Holds markup characters, both quotes, a tab, a line break, multi-byte UTF-8 and text that
    // already looks like entities, which would change if escaping were left out or done twice.
    const juce::String awkward = juce::String ("a & b < c > \"d\" 'e'\ttab\r\nline ") + juce::String::fromUTF8 ("\xc3\xa9\xe2\x99\xaf\xf0\x9d\x84\x9e") + " &amp; &#10;";
    auto layout = juce::parseXML (R"(<L><First/><Widget type="x"/><Last/></L>)");
    auto* widget = layout->getChildByName ("Widget");
    juce::XmlElement read ("Widget");
    read.setAttribute ("odd", awkward);
    read.setAttribute ("empty", juce::String());
    read.createNewChildElement ("Inner")->setAttribute ("v", awkward);

    CarriedXml::addMissing (read, *widget);

    EXPECT_EQ (widget->getStringAttribute ("odd"), awkward);
    EXPECT_TRUE (widget->hasAttribute ("empty"));
    EXPECT_EQ (widget->getChildByName ("Inner")->getStringAttribute ("v"), awkward);
    EXPECT_EQ (childTags (*layout), "First,Widget,Last") << "its siblings stay around it";
    // The same pointer means the element was filled in place, not replaced by a new one.
    EXPECT_EQ (layout->getChildByName ("Widget"), widget);

    // And through the text a layout file holds.
    const auto again = juce::parseXML (layout->toString());
    EXPECT_EQ (again->getChildByName ("Widget")->getStringAttribute ("odd"), awkward);
}
