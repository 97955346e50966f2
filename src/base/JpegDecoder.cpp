#include "base/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>

namespace
{
/** The JPEG library reports a fatal error by calling error_exit, which must not return: it jumps
    back to the call that failed. */
struct JpegReader
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    std::jmp_buf failed {};

    JpegReader()
    {
        info.err = jpeg_std_error (&errors);
        errors.error_exit = [] (j_common_ptr common)
        { std::longjmp (static_cast<JpegReader*> (common->client_data)->failed, 1); };
        errors.output_message = [] (j_common_ptr) {}; // a damaged stream's warnings are not ours to print
        info.client_data = this;
        jpeg_create_decompress (&info);
    }

    ~JpegReader() { jpeg_destroy_decompress (&info); }

    /** Runs one library call; false when it failed. Nothing with a destructor lives in this
        frame or the call's, so the jump skips only the library's own C frames. */
    template <typename Call>
    bool guarded (Call&& call)
    {
        if (setjmp (failed) != 0)
            return false;
        call();
        return true;
    }

    JUCE_DECLARE_NON_COPYABLE (JpegReader)
};
} // namespace

namespace JpegDecoder
{
bool decode (const void* data, size_t size, const std::function<Target (int width, int height)>& place)
{
    if (data == nullptr || size == 0)
        return false;

    JpegReader reader;
    auto& info = reader.info;

    if (! reader.guarded ([&]
                          {
                              jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
                              jpeg_read_header (&info, TRUE);
                              info.out_color_space = JCS_EXT_BGRA;
                              jpeg_start_decompress (&info); }))
        return false;

    if (info.output_components != 4 || info.output_width > (JDIMENSION) std::numeric_limits<int>::max()
        || info.output_height > (JDIMENSION) std::numeric_limits<int>::max())
        return false;

    const auto target = place ((int) info.output_width, (int) info.output_height);
    if (target.pixels == nullptr)
        return false;

    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = target.pixels + (std::ptrdiff_t) target.lineStride * (std::ptrdiff_t) info.output_scanline;
        if (! reader.guarded ([&]
                              { jpeg_read_scanlines (&info, &row, 1); }))
            return false;
    }
    // The rest of the stream up to its end marker: a frame whose data runs on into another scan
    // is refused, as any other fatal error.
    return reader.guarded ([&]
                           { jpeg_finish_decompress (&info); });
}
} // namespace JpegDecoder
