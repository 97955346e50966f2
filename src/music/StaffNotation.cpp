#include "StaffNotation.h"

#include "IntervalSet.h"

namespace
{
constexpr int kLetterPc[StaffNotation::kNumLetters] { 0, 2, 4, 5, 7, 9, 11 };

// Letters in the order key signatures add sharps (F C G D A E B) and flats (B E A D G C F).
constexpr int kSharpOrder[StaffNotation::kNumLetters] { 3, 0, 4, 1, 5, 2, 6 };
constexpr int kFlatOrder[StaffNotation::kNumLetters] { 6, 2, 5, 1, 4, 0, 3 };

struct LetterAndAccidental
{
    int letter;
    int accidental;
};

// Spellings of notes outside the key signature, by pitch class.
constexpr LetterAndAccidental kSharpSpelling[12] { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 }, { 3, 1 }, { 4, 0 }, { 4, 1 }, { 5, 0 }, { 5, 1 }, { 6, 0 } };
constexpr LetterAndAccidental kFlatSpelling[12] { { 0, 0 }, { 1, -1 }, { 1, 0 }, { 2, -1 }, { 2, 0 }, { 3, 0 }, { 4, -1 }, { 4, 0 }, { 5, -1 }, { 5, 0 }, { 6, -1 }, { 6, 0 } };

/** Floor division, so that negative notes land in the octave below rather than the one above. */
constexpr int floorDiv12 (int v) { return v >= 0 ? v / 12 : -((11 - v) / 12); }

std::vector<StaffNotation::Key> makeKeys()
{
    struct Row
    {
        const char* name;
        int tonic, mode, fifths;
    };
    static constexpr Row rows[StaffNotation::kNumKeys] {
        { "C", 0, 0, 0 },
        { "Db", 1, 0, -5 },
        { "D", 2, 0, 2 },
        { "Eb", 3, 0, -3 },
        { "E", 4, 0, 4 },
        { "F", 5, 0, -1 },
        { "F#", 6, 0, 6 },
        { "G", 7, 0, 1 },
        { "Ab", 8, 0, -4 },
        { "A", 9, 0, 3 },
        { "Bb", 10, 0, -2 },
        { "B", 11, 0, 5 },
        { "Cm", 0, 1, -3 },
        { "C#m", 1, 1, 4 },
        { "Dm", 2, 1, -1 },
        { "D#m", 3, 1, 6 },
        { "Em", 4, 1, 1 },
        { "Fm", 5, 1, -4 },
        { "F#m", 6, 1, 3 },
        { "Gm", 7, 1, -2 },
        { "G#m", 8, 1, 5 },
        { "Am", 9, 1, 0 },
        { "Bbm", 10, 1, -5 },
        { "Bm", 11, 1, 2 },
    };

    std::vector<StaffNotation::Key> result;
    result.reserve (StaffNotation::kNumKeys);
    for (const auto& r : rows)
        result.push_back ({ r.name, r.tonic, r.mode, r.fifths });
    return result;
}
} // namespace

namespace StaffNotation
{
const std::vector<Key>& keys()
{
    static const std::vector<Key> table = makeKeys();
    return table;
}

const Key& key (int keyIndex)
{
    return keys()[(size_t) clampKey (keyIndex)];
}

int letterPitchClass (int letter)
{
    return kLetterPc[juce::jlimit (0, kNumLetters - 1, letter)];
}

int signatureAccidental (int fifths, int letter)
{
    const auto count = juce::jmin (std::abs (fifths), kNumLetters);
    const auto* order = fifths > 0 ? kSharpOrder : kFlatOrder;

    for (int i = 0; i < count; ++i)
        if (order[i] == letter)
            return fifths > 0 ? 1 : -1;

    return 0;
}

Spelled spell (int midiNote, const Key& k)
{
    const auto pc = mod12 (midiNote);
    const auto base = floorDiv12 (midiNote);

    Spelled s;
    bool found = false;

    for (int letter = 0; letter < kNumLetters && ! found; ++letter)
    {
        const auto accidental = signatureAccidental (k.fifths, letter);
        if (mod12 (kLetterPc[letter] + accidental) == pc)
        {
            s.letter = letter;
            s.accidental = accidental;
            found = true;
        }
    }

    if (! found)
    {
        const bool leadingToneOfMinor = k.mode == 1 && pc == mod12 (k.tonic - 1);
        const auto& entry = (k.fifths > 0 || leadingToneOfMinor) ? kSharpSpelling[pc] : kFlatSpelling[pc];
        s.letter = entry.letter;
        s.accidental = entry.accidental;
    }

    // B sharp belongs to the octave below the C it sounds as; C flat to the octave above the B.
    s.octave = base - 1;
    if (s.letter == 6 && pc == 0)
        s.octave = base - 2;
    else if (s.letter == 0 && pc == 11)
        s.octave = base;

    s.shownAccidental = s.accidental == signatureAccidental (k.fifths, s.letter) ? -2 : s.accidental;
    return s;
}
} // namespace StaffNotation
