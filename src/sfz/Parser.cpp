/*
 * Reads SFZ text in one forward pass and builds a flat list of regions with the inherited settings
 * already copied in. parse() strips the comments, then takes one header, directive or opcode at a
 * time, counting lines for its fault messages. Templates for the global, master and group levels
 * hold inherited settings: a header copies the nearest open level above it, and applyOpcode()
 * writes the values that follow into the current Region. The value helpers return an empty
 * optional on bad input, which ends the pass with a failed Result, while unknown opcodes and
 * headers are only listed.
 */
#include "sfz/Parser.h"

#include <charconv>
#include <map>

namespace sfz
{
namespace
{
    // The header the pass is under. Both none and other leave no current region, but an opcode
    // under none is a fault while one under other is passed over.
    enum class Level
    {
        none,
        control,
        global,
        master,
        group,
        region,
        other
    };

    // Accepts the trimmed text only if all of it is one finite number, so "12abc" and an empty
    // value give nullopt. std::from_chars ignores the locale, so "0.5" reads the same where
    // decimals are written with a comma.
    std::optional<double> parseNumber (const juce::String& value)
    {
        const auto text = value.trim().toStdString();
        if (text.empty())
            return std::nullopt;

        // from_chars takes a leading minus but not a plus, so the plus is stepped over by hand.
        const char* first = text.data();
        if (*first == '+')
            ++first;

        double number = 0.0;
        const auto [end, error] = std::from_chars (first, text.data() + text.size(), number);

        // from_chars reports success when it stops early, hence the test that it reached the end.
        // It also accepts "inf" and "nan", which must not reach the clamps and integer casts of
        // the callers.
        if (error != std::errc() || end != text.data() + text.size() || ! std::isfinite (number))
            return std::nullopt;

        return number;
    }

    // Negative positions are refused, so -1 in a region's end and loop fields keeps meaning that
    // none was given. Fractions are cut off: "100.9" gives 100.
    std::optional<juce::int64> parseFrames (const juce::String& value)
    {
        const auto number = parseNumber (value);
        // The limit lies below 2^53, up to which a double holds each whole number exactly, and
        // well inside the range of int64 for the cast.
        if (! number || *number < 0.0 || *number > 1.0e15)
            return std::nullopt;

        return static_cast<juce::int64> (*number);
    }

    // What parse() does next depends on this: unknown lists the opcode's name and goes on,
    // badValue fails the whole text.
    enum class Applied
    {
        ok,
        unknown,
        badValue
    };

    /** Applies one opcode to a region (or a header level's template of one). */
    Applied applyOpcode (Region& r, const juce::String& name, const juce::String& value)
    {
        // A number out of range is clamped, not refused: "volume=30" is stored as 24. Only text
        // that is no number gives badValue, and the field then keeps its value.
        const auto asFloat = [&value] (float& field, float lo, float hi)
        {
            const auto n = parseNumber (value);
            if (! n)
                return Applied::badValue;
            field = juce::jlimit (lo, hi, static_cast<float> (*n));
            return Applied::ok;
        };
        // Keys are not clamped. parseKey() refuses anything outside 0 to 127, so "hikey=128" is a
        // bad value, whereas "hivel=128" becomes 127.
        const auto asKey = [&value] (int& field)
        {
            const auto k = Parser::parseKey (value);
            if (! k)
                return Applied::badValue;
            field = *k;
            return Applied::ok;
        };
        const auto asVelocity = [&value] (int& field)
        {
            const auto n = parseNumber (value);
            if (! n)
                return Applied::badValue;
            field = juce::jlimit (0, 127, juce::roundToInt (*n));
            return Applied::ok;
        };
        const auto asFrames = [&value] (juce::int64& field)
        {
            const auto n = parseFrames (value);
            if (! n)
                return Applied::badValue;
            field = *n;
            return Applied::ok;
        };
        // Unlike frame positions, these may be negative. The cast drops the fraction towards zero,
        // so -2.7 becomes -2.
        const auto asInteger = [&value] (juce::int64& field)
        {
            const auto n = parseNumber (value);
            if (! n || std::abs (*n) > 1.0e15)
                return Applied::badValue;
            field = static_cast<juce::int64> (*n);
            return Applied::ok;
        };

        // Upper bound of the envelope times: "ampeg_release=500" is stored as 100.
        constexpr float kMaxSeconds = 100.0f;

        if (name == "sample")
        {
            r.sample = value.replaceCharacter ('\\', '/');
            return r.sample.isEmpty() ? Applied::badValue : Applied::ok;
        }
        // One opcode sets three fields, so order in the text matters: a later pitch_keycenter,
        // lokey or hikey replaces its part of what is set here.
        if (name == "key")
        {
            const auto k = Parser::parseKey (value);
            if (! k)
                return Applied::badValue;
            r.loKey = r.hiKey = r.keyCenter = *k;
            return Applied::ok;
        }
        if (name == "lokey")
            return asKey (r.loKey);
        if (name == "hikey")
            return asKey (r.hiKey);
        if (name == "pitch_keycenter")
            return asKey (r.keyCenter);
        if (name == "lovel")
            return asVelocity (r.loVel);
        if (name == "hivel")
            return asVelocity (r.hiVel);
        if (name == "tune")
            return asFloat (r.tuneCents, -9600.0f, 9600.0f);
        if (name == "transpose")
        {
            float t = 0.0f;
            const auto applied = asFloat (t, -127.0f, 127.0f);
            r.transpose = juce::roundToInt (t);
            return applied;
        }
        if (name == "pitch_keytrack")
            return asFloat (r.pitchKeytrackCents, -1200.0f, 1200.0f);
        if (name == "bend_up")
            return asFloat (r.bendUpCents, -9600.0f, 9600.0f);
        if (name == "bend_down")
            return asFloat (r.bendDownCents, -9600.0f, 9600.0f);
        if (name == "volume")
            return asFloat (r.volumeDb, -144.0f, 24.0f);
        if (name == "pan")
            return asFloat (r.pan, -100.0f, 100.0f);
        if (name == "amp_veltrack")
            return asFloat (r.ampVeltrackPercent, -100.0f, 100.0f);
        if (name == "ampeg_delay")
            return asFloat (r.ampegDelaySeconds, 0.0f, kMaxSeconds);
        if (name == "ampeg_attack")
            return asFloat (r.ampegAttackSeconds, 0.0f, kMaxSeconds);
        if (name == "ampeg_hold")
            return asFloat (r.ampegHoldSeconds, 0.0f, kMaxSeconds);
        if (name == "ampeg_decay")
            return asFloat (r.ampegDecaySeconds, 0.0f, kMaxSeconds);
        if (name == "ampeg_sustain")
            return asFloat (r.ampegSustainPercent, 0.0f, 100.0f);
        if (name == "ampeg_release")
            return asFloat (r.ampegReleaseSeconds, 0.0f, kMaxSeconds);
        if (name == "offset")
            return asFrames (r.offset);
        if (name == "end")
            return asFrames (r.end);
        if (name == "loop_start" || name == "loopstart")
            return asFrames (r.loopStart);
        if (name == "loop_end" || name == "loopend")
            return asFrames (r.loopEnd);
        if (name == "rt_decay")
            return asFloat (r.rtDecayDbPerSecond, 0.0f, 200.0f);
        if (name == "group")
            return asInteger (r.group);
        // offBy is optional, so the number goes through a local. An off_by of 0 counts as given
        // and matches regions that name no group, because their group is 0.
        if (name == "off_by")
        {
            juce::int64 g = 0;
            const auto applied = asInteger (g);
            r.offBy = g;
            return applied;
        }
        // The modes are matched by exact case, and an unknown one is a bad value instead of
        // leaving the mode unset.
        if (name == "loop_mode" || name == "loopmode")
        {
            static const std::map<juce::String, LoopMode> kModes { { "no_loop", LoopMode::noLoop },
                                                                   { "one_shot", LoopMode::oneShot },
                                                                   { "loop_continuous", LoopMode::loopContinuous },
                                                                   { "loop_sustain", LoopMode::loopSustain } };
            const auto found = kModes.find (value.trim());
            if (found == kModes.end())
                return Applied::badValue;
            r.loopMode = found->second;
            return Applied::ok;
        }
        if (name == "trigger")
        {
            const auto t = value.trim();
            if (t == "attack" || t == "first" || t == "legato")
                r.trigger = Trigger::attack;
            else if (t == "release")
                r.trigger = Trigger::release;
            else
                return Applied::badValue;
            return Applied::ok;
        }
        if (name == "off_mode")
        {
            const auto t = value.trim();
            if (t == "fast")
                r.offMode = OffMode::fast;
            else if (t == "normal")
                r.offMode = OffMode::normal;
            else
                return Applied::badValue;
            return Applied::ok;
        }

        return Applied::unknown;
    }

    /** A character of an opcode's name, or of a $define standing for one. */
    bool isOpcodeChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '$';
    }

    /** Removes comments, keeping line breaks so that line numbers stay right. */
    juce::String withoutComments (const juce::String& text)
    {
        // Text between comments is copied in whole runs from runStart to p. The result can't be
        // longer than the input, so the space is reserved once.
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8());
        auto p = text.getCharPointer();
        auto runStart = p;

        while (! p.isEmpty())
        {
            if (*p != '/' || (p[1] != '/' && p[1] != '*'))
            {
                ++p;
                continue;
            }

            out.appendCharPointer (runStart, p);

            if (p[1] == '/')
            {
                // Stops on the line break without consuming it, so the next run starts with it.
                while (! p.isEmpty() && *p != '\n')
                    ++p;
            }
            else
            {
                p += 2;
                while (! p.isEmpty() && ! (*p == '*' && p[1] == '/'))
                {
                    if (*p == '\n')
                        out << '\n';
                    ++p;
                }
                // An unclosed block comment reaches the end of the text, where there is no closing
                // mark to step over and moving on would pass the terminator.
                if (! p.isEmpty())
                    p += 2;
            }
            runStart = p;
        }

        out.appendCharPointer (runStart, p);
        return out;
    }

    juce::Result faultAt (int line, const juce::String& what)
    {
        return juce::Result::fail ("line " + juce::String (line) + ": " + what);
    }
} // namespace

// Tries a number first, then a note name. The text is lower-cased, so "C#4" and "c#4" are the same
// key.
std::optional<int> Parser::parseKey (const juce::String& value)
{
    const auto text = value.trim().toLowerCase();
    if (text.isEmpty())
        return std::nullopt;

    if (const auto number = parseNumber (text))
    {
        // Only whole numbers pass, with a tiny tolerance: "60.0" is 60, but "60.5" is half a key
        // away from its rounded value and is refused.
        const auto key = juce::roundToInt (*number);
        if (std::abs (*number - key) > 1.0e-6 || key < 0 || key > 127)
            return std::nullopt;
        return key;
    }

    // Semitones above c, indexed by the letter's distance from 'a', because octaves are counted
    // from c.
    static const int kPitchClass[] = { 9, 11, 0, 2, 4, 5, 7 }; // a..g
    const auto letter = text[0];
    if (letter < 'a' || letter > 'g')
        return std::nullopt;

    int pitchClass = kPitchClass[letter - 'a'];
    int index = 1;
    // A 'b' in second place is a flat, so "bb3" has pitch class 11 - 1 = 10 and gives key 58. For
    // a lone "c" this reads the terminator, and the empty octave then fails below.
    if (text[index] == '#')
    {
        ++pitchClass;
        ++index;
    }
    else if (text[index] == 'b')
    {
        --pitchClass;
        ++index;
    }

    const auto octaveText = text.substring (index);
    const auto octave = parseNumber (octaveText);
    // parseNumber() would also take "4.0" or "1e0", so those spellings are ruled out here.
    if (! octave || octaveText.containsAnyOf (".eE") || *octave < -1.0 || *octave > 9.0)
        return std::nullopt;

    // Octave -1 starts at key 0, so c4 is 5 * 12 + 0 = 60. The pitch class isn't wrapped, which
    // lets "cb4" step down to 59; "cb-1" gives -1 and "g#9" gives 128, and both are refused.
    const auto key = (static_cast<int> (*octave) + 1) * 12 + pitchClass;
    if (key < 0 || key > 127)
        return std::nullopt;

    return key;
}

// Fills out as the pass goes, so after a failed Result it may hold the regions read before the
// fault; use it only when the Result is ok. Each turn of the main loop consumes at least one
// character or returns, which is what ends it.
juce::Result Parser::parse (const juce::String& source, ParsedInstrument& out)
{
    out = {};
    const auto text = withoutComments (source);

    Region globalTemplate, masterTemplate, groupTemplate;
    bool hasMaster = false, hasGroup = false; // which level a new region starts from
    // Points at a template or at the last element of out.regions. push_back may move that storage,
    // so the region branch must set this anew right after it.
    Region* current = nullptr;
    auto level = Level::none;
    std::map<juce::String, juce::String> defines;

    const auto skipOnce = [&out] (const juce::String& what)
    {
        out.skippedOpcodes.addIfNotAlreadyThere (what);
    };

    auto p = text.getCharPointer();
    int line = 1;

    while (! p.isEmpty())
    {
        const auto c = *p;

        if (c == '\n')
        {
            ++line;
            ++p;
            continue;
        }

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            ++p;
            continue;
        }

        if (c == '<')
        {
            const auto start = ++p;
            while (! p.isEmpty() && *p != '>' && *p != '\n')
                ++p;
            const juce::String name (start, p);

            // A header has to close on its own line; here p stands on '>', on a line break or at
            // the end.
            if (*p != '>')
                return faultAt (line, "header '<" + name.substring (0, 80) + "' is not closed");
            ++p;

            if (name == "control")
            {
                level = Level::control;
                current = nullptr;
            }
            else if (name == "global")
            {
                // Starts from Region's defaults and closes any open master and group, so later
                // regions take nothing from them.
                level = Level::global;
                globalTemplate = {};
                hasMaster = hasGroup = false;
                current = &globalTemplate;
            }
            else if (name == "master")
            {
                level = Level::master;
                masterTemplate = globalTemplate;
                hasMaster = true;
                hasGroup = false;
                current = &masterTemplate;
            }
            else if (name == "group")
            {
                // Copies the level above as it stands now. With volume=-6 under global and pan=20
                // under group, a region starts with both and may override either.
                level = Level::group;
                groupTemplate = hasMaster ? masterTemplate : globalTemplate;
                hasGroup = true;
                current = &groupTemplate;
            }
            else if (name == "region")
            {
                level = Level::region;
                out.regions.push_back (hasGroup ? groupTemplate : hasMaster ? masterTemplate
                                                                            : globalTemplate);
                current = &out.regions.back();
            }
            else
            {
                level = Level::other;
                current = nullptr;
                skipOnce ("<" + name + ">");
            }
            continue;
        }

        // Reached only where a new item starts. The '#' of "key=c#4" is consumed by the value scan
        // below.
        if (c == '#')
        {
            const auto start = p;
            while (! p.isEmpty() && *p != '\n')
                ++p;
            const juce::String directive (start, p);

            const auto tokens = juce::StringArray::fromTokens (directive, true);
            // The value comes from the directive's text, not from the tokens, so that spaces
            // inside it survive.
            if (tokens[0] == "#define" && tokens.size() >= 3 && tokens[1].startsWithChar ('$'))
                defines[tokens[1]] = directive.fromFirstOccurrenceOf (tokens[1], false, false).trim();
            else if (tokens[0] == "#define")
                return faultAt (line, "#define needs a $name and a value");
            else
                skipOnce (tokens[0]);
            continue;
        }

        const auto nameStart = p;
        while (! p.isEmpty() && isOpcodeChar (*p))
            ++p;
        const juce::String name (nameStart, p);

        // No space may stand before the '=': "volume =3" is a fault.
        if (name.isEmpty() || *p != '=')
        {
            while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p))
                ++p;
            return faultAt (line, "expected opcode=value, found '" + juce::String (nameStart, p).substring (0, 80) + "'");
        }
        ++p;

        // A value runs to the line's end or to the next "opcode=" or header, so that sample
        // paths may hold spaces.
        const auto valueStart = p;
        // In "sample=Grand Piano C4.wav lokey=60" the word "Piano" has no '=' after it and stays
        // in the value, while "lokey" has one and ends it.
        while (! p.isEmpty() && *p != '\n' && *p != '<')
        {
            if (! juce::CharacterFunctions::isWhitespace (*p))
            {
                ++p;
                continue;
            }

            // Looks ahead with copies, so that on a break p still stands before the spaces and the
            // main loop reads the next opcode whole.
            auto ahead = p;
            while (! ahead.isEmpty() && *ahead != '\n' && juce::CharacterFunctions::isWhitespace (*ahead))
                ++ahead;
            auto word = ahead;
            while (! word.isEmpty() && isOpcodeChar (*word))
                ++word;
            if (word != ahead && *word == '=')
                break;
            p = word; // the spaces and the word belong to this value
        }
        auto value = juce::String (valueStart, p).trim();

        // Runs after the value's end was found, so a define that holds spaces or '=' can't split
        // the value.
        for (const auto& [defineName, defineValue] : defines)
            value = value.replace (defineName, defineValue);

        // Must come before the test for a current region, since <control> has none.
        if (level == Level::control)
        {
            if (name == "default_path")
                out.defaultPath = value.replaceCharacter ('\\', '/');
            else
                skipOnce (name);
            continue;
        }

        if (current == nullptr)
        {
            if (level == Level::none)
                return faultAt (line, "opcode '" + name + "' before any header");
            continue; // inside a header this sampler skips
        }

        switch (applyOpcode (*current, name, value))
        {
            case Applied::ok:
                break;
            case Applied::unknown:
                skipOnce (name);
                break;
            case Applied::badValue:
                return faultAt (line, "bad value '" + value.substring (0, 80) + "' for " + name);
        }
    }

    return juce::Result::ok();
}
} // namespace sfz
