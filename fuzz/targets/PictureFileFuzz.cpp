// The picture decoder behind the canvas backdrop: PNG, JPEG and GIF bytes from a chosen or shared
// file. A picture that decodes is never larger than its header declared, nor than the limits.
#include "../FuzzTarget.h"
#include "look/PictureFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto image = PictureFile::decode (data, size);

    if (image.isValid())
    {
        const auto declared = PictureFile::declaredSize (data, size);
        if (! declared.has_value() || ! PictureFile::sizeAllowed (*declared)
            || image.getWidth() > declared->x || image.getHeight() > declared->y)
            std::abort();
    }

    return 0;
}
