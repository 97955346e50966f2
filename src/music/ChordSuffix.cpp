/*
 * Turns a quality and an interval set into chord-symbol text through one template, composeInto(),
 * that hands pieces to a sink. compose() passes a ChordSuffix, which keeps the pieces for
 * toString() and appendUtf8(); defaultLength() passes a Counter, which only adds up lengths, so
 * measured and written suffixes follow the same rules. The quality's mark and number come first,
 * then additions, then sorted alterations. Flags for the ninth, eleventh and thirteenth are
 * cleared once the number or "6/9" covers them, so that no later step writes them again.
 */
#include "ChordSuffix.h"

namespace
{
using Q = ChordQuality;
using namespace ChordQualities;

/** The user's text for an interval, or nullptr when the map is absent or has none. */
const juce::String* spellingFor (const SpellingMap* spelling, int interval)
{
    if (spelling == nullptr)
        return nullptr;

    const auto it = spelling->find (interval);
    return it != spelling->end() ? &it->second : nullptr;
}

bool spelledAs (const SpellingMap* spelling, int interval, const char* text)
{
    const auto* s = spellingFor (spelling, interval);
    return s != nullptr && *s == text;
}

// 2 and 4 sort with their octave equivalents 9 and 11. Anything unlisted, including the 0 of a
// text without digits, sorts last with 13.
constexpr int orderOfNumber (int number)
{
    switch (number)
    {
        case 5:
            return 5;
        case 2:
        case 9:
            return 9;
        case 4:
        case 11:
            return 11;
        default:
            return 13;
    }
}

// Only '0'..'9' count as digits, as the C library's iswdigit says; asking it per character
// costs a call each.
constexpr bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// Reads the first run of digits and ignores what surrounds it: "#11" skips the sign, reads 11 and
// gives 11; "b13" gives 13.
template <typename CharPointer>
int orderOfText (CharPointer p)
{
    while (! p.isEmpty() && ! isDigit (*p))
        ++p;

    int number = 0;
    while (! p.isEmpty() && isDigit (*p))
    {
        // The cap keeps a long run of digits in a user's text from overflowing int; a capped
        // number still lands in the last group.
        number = juce::jmin (number * 10 + (int) (*p - '0'), 1000);
        ++p;
    }
    return orderOfNumber (number);
}
} // namespace

int ChordSuffix::alterationOrder (const juce::String& text)
{
    return orderOfText (text.getCharPointer());
}

int ChordSuffix::alterationOrder (const char* text)
{
    return orderOfText (juce::CharPointer_ASCII (text));
}

/** A sink that only adds up the lengths of the pieces it is given. */
struct ChordSuffix::Counter
{
    int numChars = 0;

    // Both branches count characters, not bytes: literals are ASCII, so their stored length
    // serves, while a user's text is measured by juce::String.
    void add (Piece piece) { numChars += piece.text != nullptr ? piece.text->length() : piece.numChars; }
    void add (const char* literal) { numChars += (int) std::strlen (literal); }
};

int ChordSuffix::defaultLength (ChordQuality quality, IntervalSet intervals)
{
    Counter counter;
    composeInto (counter, quality, intervals, ChordDetector::SuffixStyle::Full, nullptr);
    return counter.numChars;
}

int ChordSuffix::length() const
{
    Counter counter;
    for (int i = 0; i < numPieces; ++i)
        counter.add (pieces[i]);
    return counter.numChars;
}

// numBytes moves only after every piece has fitted, so after a failure the caller's count still
// marks its own text. No terminator is written.
bool ChordSuffix::appendUtf8 (char* dest, int& numBytes, int capacity) const
{
    auto end = numBytes;
    for (int i = 0; i < numPieces; ++i)
    {
        const auto& piece = pieces[i];
        const auto* bytes = piece.text != nullptr ? piece.text->toRawUTF8() : piece.literal;
        const auto size = piece.text != nullptr ? (int) piece.text->getNumBytesAsUTF8() : piece.numChars;

        if (size > capacity - end)
            return false;

        std::memcpy (dest + end, bytes, (size_t) size);
        end += size;
    }

    numBytes = end;
    return true;
}

juce::String ChordSuffix::toString() const
{
    if (numPieces == 1 && pieces[0].text != nullptr)
        return *pieces[0].text;

    // The stack buffer lets the usual suffix become a string in one step instead of growing with
    // each piece.
    char bytes[256];
    int numBytes = 0;
    if (appendUtf8 (bytes, numBytes, (int) sizeof (bytes)))
        return juce::String::fromUTF8 (bytes, numBytes);

    // Only long spellings of a user's get here.
    juce::String result;
    for (int i = 0; i < numPieces; ++i)
    {
        if (pieces[i].text != nullptr)
            result += *pieces[i].text;
        else
            result += pieces[i].literal;
    }
    return result;
}

ChordSuffix ChordSuffix::compose (ChordQuality q, IntervalSet s, ChordDetector::SuffixStyle style, const SpellingMap* spelling)
{
    ChordSuffix out;
    composeInto (out, q, s, style, spelling);
    return out;
}

template <typename Sink>
void ChordSuffix::composeInto (Sink& out, ChordQuality q, IntervalSet s, ChordDetector::SuffixStyle style, const SpellingMap* spelling)
{
    q = fromInt (index (q)); // a value from outside the enumeration reads as no chord

    if (q == Q::None)
    {
        out.add ("?");
        return;
    }

    const bool full = style == ChordDetector::SuffixStyle::Full;

    // The user's text for an interval, else the default.
    const auto textFor = [spelling] (int interval, const char* fallback)
    {
        // The piece points at the map's own string rather than copying it, and its numChars of 0
        // is not used while text is set.
        const auto* t = spellingFor (spelling, interval);
        return t != nullptr ? Piece { nullptr, t, 0 } : Piece { fallback, nullptr, (int) std::strlen (fallback) };
    };

    const auto seventh = seventhOf (q);
    // The altered fifth that the quality's own mark already implies, or -1. The alterations below
    // skip it, so an augmented chord holding 8 reads "aug" and not "aug(#5)".
    const auto alteredFifth = hasFlatFifth (q) ? 6 : (q == Q::Augmented ? 8 : -1);

    // An interval that is a chord tone of the quality must not count as an extension: 2 belongs to
    // Sus2, and 9 is the seventh of Diminished7.
    bool nine = q != Q::Sus2 && s.contains (2);
    bool eleven = isTertian (q) && s.contains (5);
    bool thirteen = q != Q::Diminished7 && s.contains (9);

    // A user who spelled these as 2, 4 or 6 wants plain additions, not extensions.
    if (spelledAs (spelling, 2, "2"))
        nine = false;
    if (spelledAs (spelling, 5, "4"))
        eleven = false;
    if (spelledAs (spelling, 9, "6"))
        thirteen = false;

    if (full)
    {
        if (isMinorType (q))
            out.add ("m");
        else if (q == Q::Diminished || q == Q::Diminished7)
            out.add ("dim");
        else if (q == Q::Augmented)
            out.add ("aug");
    }

    if (seventh == 0)
    {
        if (q == Q::Sus2)
            out.add ("sus2");
        else if (q == Q::Sus4)
            out.add ("sus4");
        else if (q == Q::Power)
            out.add ("5");
        else if (thirteen)
        {
            // Only here does a sixth become the main figure. After sus2, sus4 or 5 the flag stays
            // set, and the sixth comes out below as "(add13)".
            out.add (nine ? "6/9" : "6");
            nine = false;
            thirteen = false;
        }
    }
    else if (seventh == 9)
    {
        out.add ("7");
    }
    else
    {
        int number = 7;
        if (thirteen)
            number = 13;
        else if (eleven && nine)
            number = hasMinorThird (q) ? 11 : 9;
        else if (nine)
            number = 9;

        const char* numberText = number == 13 ? "13" : number == 11 ? "11"
                                                   : number == 9    ? "9"
                                                                    : "7";

        // A minor seventh interval needs just the number. A major one needs "maj", set in
        // parentheses after "m" so that the two marks stay apart: "m(maj7)" against "maj7".
        if (seventh == 10)
            out.add (numberText);
        else if (isMinorType (q) && full)
        {
            out.add ("(maj");
            out.add (numberText);
            out.add (")");
        }
        else
        {
            out.add ("maj");
            out.add (numberText);
        }

        // "11" and "13" include the ninth and the eleventh; "9" the ninth.
        if (number == 9)
            nine = false;
        else if (number >= 11)
            nine = eleven = false;
        thirteen = false;

        if (q == Q::HalfDiminished7 && full)
            out.add (textFor (6, "b5"));
        if (q == Q::Dominant7Sus4 || q == Q::Major7Sus4)
            out.add ("sus4");
    }

    struct Alt
    {
        int order = 0;
        const char* prefix = nullptr;
        Piece text;
    };

    // One slot for each of the six conditions below, so addAlt() needs no bounds check; a seventh
    // condition needs a larger array.
    Alt alts[6];
    int numAlts = 0;

    const auto addAlt = [&] (const char* prefix, Piece text)
    {
        // The only prefix, "add", holds no digit, so the text alone gives the order.
        const auto order = text.text != nullptr ? alterationOrder (*text.text) : alterationOrder (text.literal);
        alts[numAlts++] = { order, prefix, text };
    };

    if (s.contains (8) && alteredFifth != 8)
        addAlt (nullptr, textFor (8, "#5"));
    if (s.contains (1))
        addAlt (nullptr, textFor (1, "b9"));
    // 3 is a raised ninth only beside a major third; alone it is the minor third.
    if (s.contains (3) && s.contains (4))
        addAlt (nullptr, textFor (3, "#9"));
    if (seventh != 0 && eleven)
        addAlt (nullptr, textFor (5, "11"));
    if (s.contains (6) && alteredFifth != 6)
        addAlt (nullptr, textFor (6, "#11"));
    if (thirteen)
        addAlt ("add", textFor (9, "13"));

    // Stable insertion sort by order: at most six entries.
    for (int i = 1; i < numAlts; ++i)
        for (int j = i; j > 0 && alts[j - 1].order > alts[j].order; --j)
            std::swap (alts[j - 1], alts[j]);

    // Intervals 2, 5 and 9 can each add one entry at most, because a plain spelling has already
    // cleared the matching flag.
    Piece additions[3];
    int numAdditions = 0;

    if (seventh == 0)
    {
        if (nine)
            additions[numAdditions++] = textFor (2, "9");
        if (eleven)
            additions[numAdditions++] = textFor (5, "11");
    }

    // Writes the plain additions whose flags were cleared at the top: a major triad with 2 reads
    // "(add9)" by default and "(add2)" when spelled "2".
    if (spelling != nullptr)
    {
        if (s.contains (2) && ! nine && q != Q::Sus2 && spelledAs (spelling, 2, "2"))
            additions[numAdditions++] = { "2", nullptr, 1 };
        if (s.contains (5) && ! isSuspended (q) && ! eleven && spelledAs (spelling, 5, "4"))
            additions[numAdditions++] = { "4", nullptr, 1 };
        if (s.contains (9) && q != Q::Diminished7 && ! thirteen && spelledAs (spelling, 9, "6"))
            additions[numAdditions++] = { "6", nullptr, 1 };
    }

    if (numAdditions > 0)
    {
        out.add ("(add");
        for (int i = 0; i < numAdditions; ++i)
        {
            if (i > 0)
                out.add (",");
            out.add (additions[i]);
        }
        out.add (")");
    }

    if (numAlts > 0)
    {
        out.add ("(");
        for (int i = 0; i < numAlts; ++i)
        {
            if (i > 0)
                out.add (",");
            if (alts[i].prefix != nullptr)
                out.add (alts[i].prefix);
            out.add (alts[i].text);
        }
        out.add (")");
    }

    // Dominant7 is exempt, so 0, 7 and 10 read as plain "7", while a Major reading of 0 and 7 gets
    // the mark.
    if (isTertian (q) && q != Q::Dominant7 && ! s.contains (3) && ! s.contains (4))
        out.add ("(omit 3)");
}
