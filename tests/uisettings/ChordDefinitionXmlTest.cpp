/*
 * Checks how chord definitions are turned into Def elements and back, using the templates in
 * ChordDefinitionXml with a small local struct in place of the program's own type. Most tests
 * build an element from an attribute string, read it and compare the fields. The list tests add
 * the enclosing element and a callback that brings each definition to canonical form before the
 * reader decides whether to keep it. The last test feeds mutated XML through the same path and
 * requires that whatever is accepted survives another write and read.
 */
#include "uisettings/ChordDefinitionXml.h"
#include "support/TextMutator.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace
{
// Names just the values these tests mention. The reader can still store the numbers between, since
// a scoped enum holds any int.
enum class Quality
{
    major = 0,
    minor = 1,
    power = 14
};

/** The fields the stored form reads and writes, as the user chord definitions hold them. */
struct Definition
{
    // The defaults here are not all what reading gives: intervals starts with 0, but a Def without
    // that attribute reads as an empty set.
    juce::String id;
    juce::uint16 mask = 1;
    int root = 0;
    Quality quality = Quality::major;
    // A set, so the order and repeats in the file are lost; voicing below is a vector and keeps
    // both.
    std::set<int> intervals { 0 };
    std::map<int, juce::String> spelling;
    bool slash = true;
    std::vector<int> voicing;
    bool on = true;
    bool session = false;
};

/** The part of the canonical form the list reader depends on: bit 0 of the mask is always set. */
void setLowestBit (Definition& d)
{
    // A mask of 0 becomes 1 here, so an empty mask and one with just the lowest bit look the same
    // to the list reader. The cast is needed because the OR is computed as int.
    d.mask = (juce::uint16) (d.mask | 1);
}

// The parse result is dereferenced unchecked, so the attributes must be well formed. An empty
// string gives a bare Def element.
Definition readDef (const juce::String& attributes)
{
    const auto element = juce::XmlDocument::parse ("<Def " + attributes + "/>");
    return ChordDefinitionXml::read<Definition> (*element);
}

// Accepts lower-case hex only, with the version digit 4 and a variant digit of 8, 9, a or b, which
// is the form of a random UUID.
bool isDashedUuid (const juce::String& id)
{
    return std::regex_match (id.toStdString(), std::regex ("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
}
} // namespace

// Unknown text, including a known token with a capital or a leading blank, falls back to 0, the
// major quality. A wrong token is therefore not reported but read as maj.
TEST (ChordDefinitionXml, QualityTokensAreExactAndCaseSensitive)
{
    const std::pair<const char*, int> cases[] {
        { "maj", 0 },
        { "min", 1 },
        { "dim", 2 },
        { "aug", 3 },
        { "dom7", 4 },
        { "maj7", 5 },
        { "min7", 6 },
        { "minmaj7", 7 },
        { "dim7", 8 },
        { "halfdim7", 9 },
        { "sus2", 10 },
        { "sus4", 11 },
        { "dom7sus4", 12 },
        { "maj7sus4", 13 },
        { "power", 14 },
        { "Min", 0 },
        { " min", 0 },
        { "minor", 0 },
        { "", 0 },
    };

    for (const auto& [token, quality] : cases)
        EXPECT_EQ (ChordDefinitionXml::qualityFromToken (token), quality) << token;

    // Going from number to token and back proves that the tokens are distinct and that both
    // directions agree over the full range 0 to 14.
    for (int quality = 0; quality <= 14; ++quality)
        EXPECT_EQ (ChordDefinitionXml::qualityFromToken (ChordDefinitionXml::qualityToken (quality)), quality);

    EXPECT_EQ (ChordDefinitionXml::qualityToken (15), juce::String ("maj"));
    EXPECT_EQ (ChordDefinitionXml::qualityToken (-1), juce::String ("maj"));
}

// The lists are untidy on purpose: blanks around numbers and keys are trimmed, empty pieces
// skipped, and the spelling piece "x", which has no colon, is dropped.
TEST (ChordDefinitionXml, DefElementReadsAsStored)
{
    const auto d = readDef ("id=\"abc\" mask=\"145\" root=\"4\" quality=\"min\" intervals=\" 0, 7 ,3,,\" "
                            "voicing=\"0,15,7\" spelling=\"3:#9, 6 : b5 ,x\" slash=\"0\" on=\"1\" session=\"0\"");

    EXPECT_EQ (d.id, juce::String ("abc"));
    EXPECT_EQ (d.mask, 145);
    EXPECT_EQ (d.root, 4);
    EXPECT_EQ (d.quality, Quality::minor);
    EXPECT_EQ (d.intervals, (std::set<int> { 0, 3, 7 }));
    EXPECT_EQ (d.voicing, (std::vector<int> { 0, 15, 7 })); // file order; canonical form sorts later
    EXPECT_EQ (d.spelling, (std::map<int, juce::String> { { 3, "#9" }, { 6, "b5" } }));
    EXPECT_FALSE (d.slash);
    EXPECT_TRUE (d.on);
    EXPECT_FALSE (d.session);
}

TEST (ChordDefinitionXml, AbsentAttributesTakeTheirDefaults)
{
    const auto d = readDef ("");

    EXPECT_TRUE (isDashedUuid (d.id)) << d.id;
    EXPECT_EQ (d.mask, 1);
    EXPECT_EQ (d.root, 0);
    EXPECT_EQ (d.quality, Quality::major);
    EXPECT_TRUE (d.intervals.empty());
    EXPECT_TRUE (d.voicing.empty());
    EXPECT_TRUE (d.spelling.empty());
    EXPECT_TRUE (d.slash);
    EXPECT_TRUE (d.on);
    EXPECT_FALSE (d.session);

    // An empty id is treated like a missing one.
    EXPECT_TRUE (isDashedUuid (readDef ("id=\"\"").id));
    // Each read makes a new id, so a definition stored without one keeps its identity only once it
    // has been written back.
    EXPECT_NE (readDef ("").id, readDef ("").id);
}

// A session definition is switched off on reading even if the file says on. Without the session
// mark the on attribute decides, and "yes" counts as true, as JUCE reads booleans.
TEST (ChordDefinitionXml, SessionDefinitionsComeBackSwitchedOff)
{
    struct Case
    {
        const char* attributes;
        bool on;
        bool session;
    };
    const Case cases[] {
        { "session=\"1\" on=\"1\"", false, true },
        { "session=\"0\" on=\"1\"", true, false },
        { "on=\"0\"", false, false },
        { "session=\"yes\"", false, true },
    };

    for (const auto& c : cases)
    {
        const auto d = readDef (c.attributes);
        EXPECT_EQ (d.on, c.on) << c.attributes;
        EXPECT_EQ (d.session, c.session) << c.attributes;
    }
}

// The number is read as an integer and then cut to its low 16 bits: 65537 is 0x10001 and leaves 1,
// and -1 leaves all sixteen bits set.
TEST (ChordDefinitionXml, MaskKeepsSixteenBits)
{
    EXPECT_EQ (readDef ("mask=\"65537\"").mask, 1);
    EXPECT_EQ (readDef ("mask=\"-1\"").mask, 0xFFFF);
    EXPECT_EQ (readDef ("mask=\"0x91\"").mask, 0); // the integer rule stops at the x
}

// Entries b, c and d all end with mask 1 (stored, raised from 0, and by default) and are dropped.
// The Other element is ignored despite its usable mask, while the lower-case def is accepted, so a
// and f remain in file order.
TEST (ChordDefinitionXml, ListDropsOneNoteMasksAndKeepsOrder)
{
    const auto prefs = juce::XmlDocument::parse ("<TonariumPrefs><chorddefinitions>"
                                                 "<Def id=\"a\" mask=\"145\"/>"
                                                 "<Def id=\"b\" mask=\"1\"/>"
                                                 "<Def id=\"c\" mask=\"0\"/>"
                                                 "<Def id=\"d\"/>"
                                                 "<Other id=\"e\" mask=\"9\"/>"
                                                 "<def id=\"f\" mask=\"144\"/>"
                                                 "</chorddefinitions></TonariumPrefs>");

    const auto defs = ChordDefinitionXml::readList<Definition> (*prefs, setLowestBit);
    ASSERT_TRUE (defs.has_value());
    ASSERT_EQ (defs->size(), 2u);
    EXPECT_EQ ((*defs)[0].id, juce::String ("a"));
    EXPECT_EQ ((*defs)[1].id, juce::String ("f"));
    EXPECT_EQ ((*defs)[1].mask, 145); // brought to canonical form before the check

    // No list element gives an empty optional and not an empty list, so a caller can tell "not
    // stored" from "stored with nothing in it".
    EXPECT_FALSE (ChordDefinitionXml::readList<Definition> (juce::XmlElement ("TonariumPrefs"), setLowestBit).has_value());
}

TEST (ChordDefinitionXml, WrittenFormRoundTrips)
{
    Definition d;
    d.id = "5f1c-id";
    // 0x891 is 2193 in the file, with bits 0, 4, 7 and 11 set, the same notes as the intervals
    // below.
    d.mask = 0x891;
    d.root = 0;
    d.quality = Quality::power;
    d.intervals = { 0, 4, 7, 11 };
    d.spelling = { { 4, "3" }, { 11, "maj7" } };
    d.slash = false;
    d.voicing = { 0, 4, 7, 11, 16 };
    // Has to be false for the round trip: a session definition always reads back switched off.
    d.on = false;
    d.session = true;

    const auto element = ChordDefinitionXml::write (d);
    // The exact text fixes attribute order and formats: decimal mask, comma-separated lists,
    // key:text pairs in key order, and switches as 0 or 1.
    EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               juce::String ("<Def id=\"5f1c-id\" mask=\"2193\" root=\"0\" quality=\"power\" intervals=\"0,4,7,11\" "
                             "voicing=\"0,4,7,11,16\" spelling=\"4:3,11:maj7\" slash=\"0\" on=\"0\" session=\"1\"/>"));

    auto back = ChordDefinitionXml::read<Definition> (*element);
    EXPECT_EQ (back.id, d.id);
    EXPECT_EQ (back.mask, d.mask);
    EXPECT_EQ (back.quality, d.quality);
    EXPECT_EQ (back.intervals, d.intervals);
    EXPECT_EQ (back.spelling, d.spelling);
    EXPECT_EQ (back.voicing, d.voicing);
    EXPECT_FALSE (back.slash);
    EXPECT_FALSE (back.on);
    EXPECT_TRUE (back.session);

    juce::XmlElement prefs ("TonariumPrefs");
    ChordDefinitionXml::appendList (prefs, std::vector<Definition> {});
    EXPECT_EQ (prefs.getNumChildElements(), 0); // written only with content
    // The same definition twice gives two elements: the writer does not merge equal ids.
    ChordDefinitionXml::appendList (prefs, std::vector<Definition> { d, d });
    ASSERT_NE (prefs.getChildByName ("ChordDefinitions"), nullptr);
    EXPECT_EQ (prefs.getChildByName ("ChordDefinitions")->getNumChildElements(), 2);
}

TEST (ChordDefinitionXml, MutatedDefinitionsNeverBreakTheReader)
{
    const juce::String seed = "<TonariumPrefs><ChordDefinitions>"
                              "<Def id=\"a\" mask=\"145\" root=\"4\" quality=\"min7\" intervals=\"0,3,7,10\" "
                              "voicing=\"0,3,7,10\" spelling=\"3:b3,10:b7\" slash=\"1\" on=\"1\" session=\"0\"/>"
                              "</ChordDefinitions></TonariumPrefs>";
    TextMutator mutator ("0123456789-+:, \"=<>/abcdefxyz#", 3);
    int read = 0;

    mutator.run (1000, seed, [&read] (const juce::String& text)
                 {
                        const auto prefs = juce::XmlDocument::parse (text);
                        if (prefs == nullptr)
                            return;

                        // Counts texts that parse as XML, even if the list element was damaged and
                        // the reader returns nothing.
                        ++read;
                        const auto defs = ChordDefinitionXml::readList<Definition> (*prefs, setLowestBit);
                        if (! defs.has_value())
                            return;

                        for (const auto& d : *defs)
                        {
                            // These hold for every accepted entry: a missing id has been
                            // generated, one-note masks have been dropped, and a session entry is
                            // not on.
                            ASSERT_TRUE (d.id.isNotEmpty()) << text;
                            ASSERT_NE (d.mask, 1) << text;
                            ASSERT_FALSE (d.on && d.session) << text;

                            // What was read writes back to an element that reads the same.
                            const auto again = ChordDefinitionXml::read<Definition> (*ChordDefinitionXml::write (d));
                            // The mutated text may hold odd numbers or repeats, so the comparison
                            // is with what the first read made of it and not with the text.
                            ASSERT_EQ (again.intervals, d.intervals) << text;
                            ASSERT_EQ (again.voicing, d.voicing) << text;
                            ASSERT_EQ (again.mask, d.mask) << text;
                            ASSERT_EQ (again.root, d.root) << text;
                            ASSERT_EQ (again.quality, d.quality) << text;
                        } });

    EXPECT_GT (read, 10);
}
