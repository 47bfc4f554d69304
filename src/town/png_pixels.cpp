#include "png_pixels.h"

#include <QRgb>
#include <QSysInfo>

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace PngPixels {

namespace {

struct Source {
    const unsigned char *data;
    std::size_t size;
    std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

void premultiply(uchar *row, int width)
{
    auto *pixels = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x) {
        const uint alpha = qAlpha(pixels[x]);
        if (alpha == 0)
            pixels[x] = 0;
        else if (alpha != 255)
            pixels[x] = qPremultiply(pixels[x]);
    }
}

// Reads the picture into `out`, made here once the size is known. Only plain data lives in this
// frame, since an error jumps out of libpng to the setjmp below; `out` belongs to the caller.
bool read(png_structp png, png_infop info, QImage *out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    const bool alpha =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Every form becomes 8-bit B, G, R, A in memory order, which is a QRgb on a little-endian
    // machine and the byte order of ARGB32 on any.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png);
    else
        png_set_swap_alpha(png);
    if (!alpha)
        png_set_filler(png, 0xff,
                       QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FILLER_AFTER
                                                                     : PNG_FILLER_BEFORE);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4 || width > 1u << 15 ||
        height > 1u << 15)
        return false;
    *out = QImage(int(width), int(height),
                  alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out->isNull())
        return false;
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uchar *row = out->scanLine(int(y));
            png_read_row(png, row, nullptr);
            if (alpha)
                premultiply(row, int(width));
        }
    } else {
        // Interlaced: a row is whole only after the last pass.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, out->scanLine(int(y)), nullptr);
        if (alpha)
            for (png_uint_32 y = 0; y < height; ++y)
                premultiply(out->scanLine(int(y)), int(width));
    }
    png_read_end(png, nullptr);
    return true;
}

} // namespace

QImage decode(const unsigned char *data, std::size_t size)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    Source source{data, size, 0};
    png_set_read_fn(png, &source, read_bytes);
    QImage out;
    const bool ok = read(png, info, &out);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok ? out : QImage();
}

} // namespace PngPixels
