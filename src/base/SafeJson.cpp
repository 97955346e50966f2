/*
 * Decides whether JUCE's JSON parser may be given a text, and gives it only texts that pass. The
 * bytes are first decoded to an array of code points; a state machine then walks that array by
 * index, keeping open containers on its own stack, and ends with a verdict and the deepest nesting
 * it met. parse converts only on a parseable verdict, so a change to what the walk accepts changes
 * what reaches JUCE. Depth can also be measured on a value already parsed.
 */
#include "base/SafeJson.h"

#include "base/OutsideText.h"

#include <limits>
#include <vector>

namespace SafeJson
{
namespace
{
    using Chars = std::vector<juce::juce_wchar>;

    /** Follows JUCE's JSONParser (juce_JSON.cpp) character by character: an explicit stack in
        place of its recursion, the same whitespace and digit tests, the same positions after
        each number. */
    class Mirror
    {
    public:
        explicit Mirror (const Chars& charsToRead)
            : chars (charsToRead)
        {
        }

        // Good for one call: the position, the stack and the deepest level are not reset.
        Vetting run()
        {
            Vetting result;
            result.verdict = readAll();
            // An unsafe verdict outranks tooDeep, while parseable and malformed both give way to
            // it.
            result.depth = deepest;

            // JUCE recurses to the full depth before it meets a fault further on.
            if (deepest > kMaxDepth && result.verdict != Verdict::unsafe)
                result.verdict = Verdict::tooDeep;

            return result;
        }

    private:
        enum class Frame
        {
            array,
            object
        };

        // What one step leaves for readAll: a finished value, a container whose body is still to
        // be read, or a failure whose reason is in the member fault.
        enum class Step
        {
            scalar,
            opened,
            fault
        };

        // Held by reference, so the array must outlive the Mirror.
        const Chars& chars;
        size_t pos = 0;
        std::vector<Frame> stack;
        int deepest = 0;
        Verdict fault = Verdict::malformed;

        // Zero stands for the end of the text without ambiguity, because decode refuses input that
        // holds a zero byte.
        juce::juce_wchar peek() const { return pos < chars.size() ? chars[pos] : 0; }

        // JUCE's reader moves on even past the terminating zero; no caller here reads after that.
        juce::juce_wchar read()
        {
            const auto c = peek();
            ++pos;
            return c;
        }

        bool matchIf (char c)
        {
            if (peek() != (juce::juce_wchar) c)
                return false;

            ++pos;
            return true;
        }

        void skipWhitespace()
        {
            while (juce::CharacterFunctions::isWhitespace (peek()))
                ++pos;
        }

        Step failWith (Verdict verdict)
        {
            fault = verdict;
            return Step::fault;
        }

        void open (Frame frame)
        {
            // The stack grows on the heap and is not limited here, so a text nested too deeply is
            // still walked on and its depth measured.
            stack.push_back (frame);
            deepest = juce::jmax (deepest, (int) stack.size());
        }

        Verdict readAll()
        {
            // For "[1]" the steps are opened, scalar for the 1, then scalar again when ']' empties
            // the stack. The walk ends with the first complete value; whatever follows it is not
            // read.
            auto step = readValue();

            for (;;)
            {
                if (step == Step::fault)
                    return fault;

                if (stack.empty())
                    return Verdict::parseable;

                if (step == Step::opened)
                    step = startContainer();
                else
                    step = afterValue();
            }
        }

        /** The body of a container just opened or continued after ','. */
        Step startContainer()
        {
            skipWhitespace();

            if (stack.back() == Frame::array)
            {
                // This is also reached after a comma, so "[1,]" is accepted, and so is a trailing
                // comma in an object.
                if (matchIf (']'))
                    return close();

                if (peek() == 0)
                    return failWith (Verdict::malformed);

                return readValue();
            }

            const auto c = read();

            if (c == '}')
                return close();

            if (c != '"')
                return failWith (Verdict::malformed);

            if (! readString ('"', true))
                return failWith (Verdict::malformed);

            skipWhitespace();

            if (read() != ':')
                return failWith (Verdict::malformed);

            return readValue();
        }

        /** After a member's value: ',' continues the container, its closer ends it. */
        Step afterValue()
        {
            skipWhitespace();

            if (matchIf (','))
                return startContainer();

            if (matchIf (stack.back() == Frame::array ? ']' : '}'))
                return close();

            return failWith (Verdict::malformed);
        }

        Step close()
        {
            // With the stack now empty, readAll finishes; otherwise it goes on to afterValue for
            // the parent.
            stack.pop_back();
            return Step::scalar; // a finished container is a value of its parent
        }

        Step readValue()
        {
            skipWhitespace();
            const auto start = pos;

            switch (read())
            {
                case '{':
                    open (Frame::object);
                    return Step::opened;
                case '[':
                    open (Frame::array);
                    return Step::opened;
                case '"':
                    return readString ('"', false) ? Step::scalar : failWith (Verdict::malformed);
                case '\'':
                    return readString ('\'', false) ? Step::scalar : failWith (Verdict::malformed);
                case '-':
                    // Blanks may stand between the sign and the digits: "- 5" is read as a number.
                    skipWhitespace();

                    // JUCE takes the next character as a digit whatever it is, and past the end
                    // of the text it keeps reading memory.
                    if (peek() < '0' || peek() > '9')
                        return failWith (Verdict::unsafe);

                    return readNumber();
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                case '9':
                    // Steps back so that readNumber starts on the first digit, as it does after a
                    // '-'.
                    pos = start;
                    return readNumber();
                case 't':
                    return matchWord ("rue") ? Step::scalar : failWith (Verdict::malformed);
                case 'f':
                    return matchWord ("alse") ? Step::scalar : failWith (Verdict::malformed);
                case 'n':
                    return matchWord ("ull") ? Step::scalar : failWith (Verdict::malformed);
                default:
                    return failWith (Verdict::malformed);
            }
        }

        bool matchWord (const char* rest)
        {
            // The first letter is already taken. What follows the word is not checked here: in
            // "[truex]" it is afterValue that meets the 'x' and fails.
            for (; *rest != 0; ++rest)
                if (! matchIf (*rest))
                    return false;

            return true;
        }

        /** After the opening quote. A property name must not be empty (JUCE's Identifier). */
        bool readString (juce::juce_wchar quote, bool isName)
        {
            int length = 0;

            for (;; ++length)
            {
                auto c = read();

                if (c == quote)
                    return ! isName || length > 0;

                if (c == '\\')
                {
                    // The escaped character is taken without comparing it to the quote, so an
                    // escaped quote does not end the string.
                    c = read();

                    if (c == 'u')
                    {
                        // Exactly four hex digits must follow; the end of the text yields no digit
                        // value and fails too.
                        c = 0;

                        for (int i = 0; i < 4; ++i)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (read());

                            if (digit < 0)
                                return false;

                            c = (c << 4) + digit;
                        }
                    }
                }

                // Zero means the text ended before the closing quote, or an escape spelled out
                // code point zero; both are refused.
                if (c == 0)
                    return false;
            }
        }

        /** From the first digit (a '-' already taken). */
        Step readNumber()
        {
            const auto start = pos;
            juce::int64 value = read() - '0';

            for (;;)
            {
                const auto last = pos;
                const auto c = read();
                const auto digit = (int) c - '0';

                if (digit >= 0 && digit < 10)
                {
                    // Tested before multiplying, so this sum cannot overflow either. With
                    // 922337203685477580 read so far, a 7 still fits and an 8 does not. The sign
                    // plays no part, so the lowest int64 is refused, as is a decimal number whose
                    // whole part is too long.
                    if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
                        return failWith (Verdict::unsafe); // JUCE's int64 would overflow

                    value = value * 10 + digit;
                    continue;
                }

                if (c == 'e' || c == 'E' || c == '.')
                {
                    // Starts again from the first digit, because readDouble walks the whole
                    // number: "12.5" is reread from the 1.
                    pos = start;
                    return readDouble();
                }

                if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
                {
                    // Leaves the terminator unread, since afterValue needs to see the ',' or the
                    // closing bracket.
                    pos = last;
                    return Step::scalar;
                }

                return failWith (Verdict::malformed);
            }
        }

        bool isDigitHere() const { return juce::CharacterFunctions::isDigit (peek()); }

        /** CharacterFunctions::readDoubleValue from a digit: where it leaves the text, and
            whether its int exponent stays in range. */
        Step readDouble()
        {
            bool decimalPointFound = false;

            for (;;)
            {
                if (isDigitHere())
                {
                    if (peek() > '9')
                        return failWith (Verdict::unsafe); // a digit of another script: its value is not 0-9

                    ++pos;
                }
                else if (! decimalPointFound && peek() == '.')
                {
                    ++pos;
                    decimalPointFound = true;
                }
                else
                {
                    break;
                }
            }

            if (peek() != 'e' && peek() != 'E')
                return Step::scalar;

            const auto startOfExponent = pos;
            ++pos;

            if (peek() == '-' || peek() == '+')
                ++pos;

            const auto startOfDigits = pos;
            int exponent = 0;

            // Far beyond any double's range, and far below where JUCE's int would overflow.
            constexpr int kMaxExponent = 100000;

            while (isDigitHere())
            {
                if (peek() > '9')
                    return failWith (Verdict::unsafe);

                // The limit is checked after each digit, so the value before this step is at most
                // 100000 and the result at most 1000009. Leading zeros keep it at 0 and may be of
                // any number.
                exponent = exponent * 10 + (int) (read() - '0');

                if (exponent > kMaxExponent)
                    return failWith (Verdict::unsafe);
            }

            // An 'e' without digits is not part of the number: in "[1e+]" the position returns to
            // the 'e', which afterValue then refuses.
            if (pos == startOfDigits)
                pos = startOfExponent;

            return Step::scalar;
        }
    };
} // namespace

Vetting vet (const char* utf8, size_t numBytes)
{
    const auto chars = OutsideText::decode (utf8, numBytes);

    if (! chars.has_value())
        return { Verdict::notUtf8, 0 };

    return Mirror (*chars).run();
}

Vetting vet (const juce::String& text)
{
    return vet (text.toRawUTF8(), OutsideText::rawSize (text));
}

juce::var parse (const juce::String& text)
{
    // Every refusal looks the same to the caller, an empty value; call vet for the reason.
    if (vet (text).verdict != Verdict::parseable)
        return {};

    try
    {
        return juce::JSON::fromString (text);
    }
    catch (...)
    {
        return {};
    }
}

int nestingDepth (const juce::String& text)
{
    // For a text that fails, this is the depth reached before the fault: "[[1" gives 2. Text that
    // is not UTF-8 gives 0, as does a lone number.
    return vet (text).depth;
}

int nestingDepthOf (const juce::var& value)
{
    // An empty array or object counts as 1 and a plain value as 0, so [[1],2] gives 2. The
    // function calls itself once per level; a value from parse has at most kMaxDepth of them.
    int deepest = 0;

    if (const auto* array = value.getArray())
        for (const auto& item : *array)
            deepest = juce::jmax (deepest, nestingDepthOf (item));
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, nestingDepthOf (property.value));
    else
        return 0;

    return deepest + 1;
}
} // namespace SafeJson
