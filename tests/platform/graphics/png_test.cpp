// PNG files decoded through libpng: into pictures, alpha dropped, and into
// RGBA bytes for window icons; what is not a PNG refused.
#include "graphics/Png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace {

// A PNG file of Width x Height pixels in libpng's Format, rows top first.
std::vector<std::uint8_t> PngOf(int Width, int Height, png_uint_32 Format, const std::vector<std::uint8_t>& Pixels)
{
    // Zeroed first because libpng's simplified API needs its opaque pointer null and the version
    // set before any call.
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    Image.width = png_uint_32(Width);
    Image.height = png_uint_32(Height);
    Image.format = Format;
    png_alloc_size_t Size = 0;
    // With a null buffer libpng writes nothing and only stores the needed byte count in Size,
    // which the second call takes as its buffer's capacity. A row stride of 0 means rows packed
    // without padding.
    EXPECT_TRUE(png_image_write_to_memory(&Image, nullptr, &Size, 0, Pixels.data(), 0, nullptr));
    std::vector<std::uint8_t> File(Size);
    EXPECT_TRUE(png_image_write_to_memory(&Image, File.data(), &Size, 0, Pixels.data(), 0, nullptr));
    // The second call leaves the count of bytes really written in Size, so nothing trails the PNG
    // data.
    File.resize(Size);
    return File;
}

// Copies row by row through Row(Y), so padding between rows cannot leak in. Words are compared
// whole, without a mask, so the byte above red has to be zero too.
std::vector<std::uint32_t> PixelsOf(const TPixels& P)
{
    std::vector<std::uint32_t> V;
    for (int Y = 0; Y < P.Height(); ++Y)
        V.insert(V.end(), P.Row(Y), P.Row(Y) + P.Width());
    return V;
}

// Opaque, half transparent, transparent; then a second row.
const std::vector<std::uint8_t> Rgba = {0x10, 0x20, 0x30, 0xFF, 0xF0, 0x80, 0x08, 0x80, 0x40, 0x50, 0x60, 0x00,
                                        0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF};

TEST(Png, ColoursKeptAndAlphaDroppedNotBlended)
{
    const std::vector<std::uint8_t> File = PngOf(3, 2, PNG_FORMAT_RGBA, Rgba);
    TPixels P = DecodePngPixels(File.data(), File.size());
    ASSERT_TRUE(P);
    EXPECT_EQ(P.Width(), 3);
    EXPECT_EQ(P.Height(), 2);
    // The second pixel has alpha 0x80: blended over black, F0 80 08 would come out near 78 40 04.
    // The third has alpha 0 and still keeps 40 50 60.
    EXPECT_EQ(PixelsOf(P), (std::vector<std::uint32_t>{0x102030, 0xF08008, 0x405060, 0x010203, 0xFFFFFF, 0x000000}));
}

TEST(Png, OpaqueFilesOfEveryLayout)
{
    const std::vector<std::uint8_t> Rgb = PngOf(2, 1, PNG_FORMAT_RGB, {0xAA, 0xBB, 0xCC, 0x11, 0x22, 0x33});
    EXPECT_EQ(PixelsOf(DecodePngPixels(Rgb.data(), Rgb.size())), (std::vector<std::uint32_t>{0xAABBCC, 0x112233}));
    const std::vector<std::uint8_t> Grey = PngOf(3, 1, PNG_FORMAT_GRAY, {0x00, 0x80, 0xFF});
    EXPECT_EQ(PixelsOf(DecodePngPixels(Grey.data(), Grey.size())),
              (std::vector<std::uint32_t>{0x000000, 0x808080, 0xFFFFFF}));
    // BGR is only the order of the bytes handed to libpng, so 01 02 03 is blue, green, red and
    // decodes to 0x030201. One pixel by two rows also checks the row order.
    const std::vector<std::uint8_t> Bgr = PngOf(1, 2, PNG_FORMAT_BGR, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    EXPECT_EQ(PixelsOf(DecodePngPixels(Bgr.data(), Bgr.size())), (std::vector<std::uint32_t>{0x030201, 0x060504}));
}

TEST(Png, RgbaBytesForIcons)
{
    const std::vector<std::uint8_t> File = PngOf(3, 2, PNG_FORMAT_RGBA, Rgba);
    int W = 0, H = 0;
    std::vector<std::uint8_t> Out;
    ASSERT_TRUE(DecodePngRgba(File.data(), File.size(), W, H, Out));
    EXPECT_EQ(W, 3);
    EXPECT_EQ(H, 2);
    EXPECT_EQ(Out, Rgba);
    // No alpha in the file: opaque.
    const std::vector<std::uint8_t> Rgb = PngOf(1, 1, PNG_FORMAT_RGB, {0xAA, 0xBB, 0xCC});
    // W, H and Out still hold the 3 x 2 result, so the decoder must replace the 24 old bytes with
    // 4 rather than append.
    ASSERT_TRUE(DecodePngRgba(Rgb.data(), Rgb.size(), W, H, Out));
    EXPECT_EQ(Out, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xFF}));
    EXPECT_EQ(W, 1);
}

TEST(Png, WhatIsNotOneIsRefused)
{
    const std::vector<std::uint8_t> Good = PngOf(3, 2, PNG_FORMAT_RGBA, Rgba);
    const std::vector<std::uint8_t> Cut(Good.begin(), Good.begin() + std::ptrdiff_t(Good.size() / 2));
    std::vector<std::uint8_t> Damaged = Good;
    Damaged[Damaged.size() / 2] ^= 0x55;  // its checksum no longer matches
    const std::vector<std::uint8_t> Bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    // A PNG too wide to hold: a grey row of 40000 pixels.
    const std::vector<std::uint8_t> Wide = PngOf(40000, 1, PNG_FORMAT_GRAY, std::vector<std::uint8_t>(40000, 7));
    const std::vector<const std::vector<std::uint8_t>*> Files = {&Cut, &Damaged, &Bmp, &Wide};
    for (const auto* File : Files) {
        EXPECT_FALSE(DecodePngPixels(File->data(), File->size()));
        // Values no successful decode would leave, so a refusal that touches its outputs shows.
        int W = -1, H = -1;
        std::vector<std::uint8_t> Out = {1, 2, 3};
        EXPECT_FALSE(DecodePngRgba(File->data(), File->size(), W, H, Out));
        EXPECT_EQ(W, -1);
        EXPECT_EQ(H, -1);
        EXPECT_EQ(Out, (std::vector<std::uint8_t>{1, 2, 3}));
    }
    EXPECT_FALSE(DecodePngPixels(nullptr, 0));
    // The bytes are a good PNG but the length is 0, so the length given must decide.
    EXPECT_FALSE(DecodePngPixels(Good.data(), 0));
}

} // namespace
