/*
 * Decodes PNG files through libpng's simplified interface, in two steps. Begin reads the header
 * and turns away pictures that are too big, then the caller picks a pixel format and
 * png_image_finish_read fills its buffer. That call releases libpng's state whether it succeeds or
 * fails, so only a refusal in Begin frees it by hand.
 */
#include "graphics/Png.h"

#include <bit>
#include <utility>

#include <png.h>

namespace {

// Opens the file's header; false, nothing left to free, when it is no PNG or too big.
bool Begin(png_image& Image, const void* Data, std::size_t Size)
{
    Image = png_image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Data, Size))
        return false;
    // Checked before any pixel memory is allocated: 8192 x 4096 is exactly 2^25 pixels and passes,
    // 8192 x 4097 does not.
    if (Image.width == 0 || Image.height == 0 || Image.width > 32767 || Image.height > 32767 ||
        std::uint64_t(Image.width) * Image.height > (std::uint64_t(1) << 25)) {
        png_image_free(&Image);
        return false;
    }
    return true;
}

} // namespace

TPixels DecodePngPixels(const void* Data, std::size_t Size)
{
    png_image Image;
    if (!Begin(Image, Data, Size))
        return TPixels();
    // A pixel 0x??RRGGBB is B, G, R, A in memory on a little-endian machine.
    Image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    TPixels Picture(int(Image.width), int(Image.height));
    if (!png_image_finish_read(&Image, nullptr, Picture.Row(0), Picture.Stride(), nullptr))
        return TPixels();
    // Clears the alpha byte libpng stored, leaving 0x00RRGGBB.
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        std::uint32_t* Row = Picture.Row(Y);
        for (int X = 0; X < Picture.Width(); ++X)
            Row[X] &= 0x00FFFFFFu;
    }
    return Picture;
}

bool DecodePngRgba(const void* Data, std::size_t Size, int& Width, int& Height, std::vector<std::uint8_t>& Rgba)
{
    png_image Image;
    if (!Begin(Image, Data, Size))
        return false;
    Image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> Pixels(PNG_IMAGE_SIZE(Image));
    // A stride of 0 means rows packed without gaps, which matches the size PNG_IMAGE_SIZE gave.
    if (!png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr))
        return false;
    Width = int(Image.width);
    Height = int(Image.height);
    Rgba = std::move(Pixels);
    return true;
}
