/*
 * Holds the table of built-in keyboard looks and hands it out by constant reference. The rows are
 * filled by position, so their values must follow the field order of KeyboardStyle.
 */
#include "widgets/keyboard/KeyboardStyle.h"

namespace KeyboardStyles
{
// The table lives until the program ends, so references to its rows stay valid. A field added at
// the end of KeyboardStyle takes its default here, while one added in the middle shifts the values
// after it in each row. Neon has a background alpha of 0; the other looks are opaque.
const std::vector<KeyboardStyle>& all()
{
    // name, white top/bottom, black top/bottom, label, background, inset, white/black corner,
    // kind, label tint, hover alpha, neon saturation, black length, black width
    static const std::vector<KeyboardStyle> styles {
        { "Console Light", 0xFFFFFFFF, 0xFFDDDDE1, 0xFF2C2C30, 0xFF121215, 0xFF6A6A70, 0xFF0A0A0C, 0.6f, 2.5f, 2.0f, KeyboardStyle::kDrawn, 0, 0.16f, 1.0f, 0.7f, 0.7f },
        { "Mono", 0xFFFFFFFF, 0xFFDDDDE1, 0xFF1F1F22, 0xFF1F1F22, 0xFF6A6A70, 0xFF0A0A0C, 0.6f, 2.5f, 2.0f, KeyboardStyle::kDrawn, 0, 0.16f, 1.0f, 0.7f, 0.7f },
        { "Classic Ivory", 0xFFFDFBF2, 0xFFE8E2CF, 0xFF2A2622, 0xFF0E0B08, 0xFF8A7F66, 0xFF0A0A0C, 0.6f, 2.5f, 2.0f, KeyboardStyle::kDrawn, 0, 0.16f, 1.0f, 0.7f, 0.7f },
        { "Graphite", 0xFF3C3C42, 0xFF232328, 0xFF101013, 0xFF050506, 0xFF9A9AA4, 0xFF0A0A0C, 0.8f, 1.5f, 1.5f, KeyboardStyle::kDrawn, 0, 0.16f, 1.0f, 0.7f, 0.7f },
        { "Flat Mono", 0xFFEDEDED, 0xFFEDEDED, 0xFF1A1A1A, 0xFF1A1A1A, 0xFF777777, 0xFF000000, 1.0f, 1.0f, 1.0f, KeyboardStyle::kDrawn, 0, 0.16f, 1.0f, 0.7f, 0.7f },
        { "Neon", 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x99FFFFFF, 0x00000000, 0.75f, 2.0f, 2.0f, KeyboardStyle::kNeon, 0, 0.16f, 1.0f, 0.7f, 0.7f },
        { "Grand", 0xFFEDE8DE, 0xFFF8F5EF, 0xFF1B1B1C, 0xFF262627, 0xFF6A6A70, 0xFF0A0A0A, 0.0f, 0.0f, 0.0f, KeyboardStyle::kPhoto, 0, 0.16f, 1.0f, 0.64f, 0.6f },
    };
    return styles;
}
} // namespace KeyboardStyles
