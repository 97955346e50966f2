/*
 * Opens an in-memory font just long enough to work out one ratio from its metrics.
 */
#include "look/FontMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace FontMetrics
{
float heightPerEm (const void* fileData, size_t fileSize)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return 0.0f;

    float result = 0.0f;
    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fileData), (FT_Long) fileSize, 0, &face) == 0)
    {
        // The descender is usually negative, so subtracting adds it: 1900 and -500 at 2000 units
        // per em give 1.2.
        if (face->units_per_EM > 0 && face->ascender > face->descender)
            result = (float) (face->ascender - face->descender) / (float) face->units_per_EM;

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return result;
}
} // namespace FontMetrics
