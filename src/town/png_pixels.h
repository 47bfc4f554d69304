#pragma once

#include <QImage>

#include <cstddef>

// Decodes PNG bytes with libpng straight into the formats the raster engine blends fastest:
// premultiplied ARGB32 for a picture with an alpha channel or a transparent colour, RGB32 for an
// opaque one. Rows are written in their final form as they are inflated (colours put in the
// byte order of the format, a filler or the premultiplied alpha added row by row), so there is
// no second pass over the pixels, and no image plugin is looked up. Safe on any thread. The zlib
// checksum of the pixel stream is not checked (every chunk's own checksum still is); bytes that
// are not a whole, sound PNG give a null image.
namespace PngPixels {

QImage decode(const unsigned char *data, std::size_t size);

} // namespace PngPixels
