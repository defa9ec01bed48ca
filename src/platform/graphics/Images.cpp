/*
 * Decodes PNG and Windows bitmap bytes into new 32-bit SDL surfaces that the caller owns; a null
 * result means decoding failed. Both PNG entry points share one libpng reader and differ in the
 * byte layout they ask for. The in-memory bitmap decoder wraps its block in a forward-only reader
 * and hands it to the streaming decoder, which does all the header checks.
 */
#include "Images.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// PngFormat and SurfaceFormat must describe the same four-byte layout, because libpng writes its
// rows straight into the surface's pixels and nothing converts them afterwards.
SDL_Surface* Decode(const void* Data, std::size_t Size, png_uint_32 PngFormat, Uint32 SurfaceFormat)
{
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Data, Size))
        return nullptr;
    Image.format = PngFormat;
    SDL_Surface* S = SDL_CreateRGBSurfaceWithFormat(0, int(Image.width), int(Image.height), 32, SurfaceFormat);
    if (!S) {
        png_image_free(&Image);
        return nullptr;
    }
    if (!png_image_finish_read(&Image, nullptr, S->pixels, S->pitch, nullptr)) {
        png_image_free(&Image);
        SDL_FreeSurface(S);
        return nullptr;
    }
    return S;
}

} // namespace

SDL_Surface* DecodePng(const void* Data, std::size_t Size)
{
    return Decode(Data, Size, PNG_FORMAT_RGBA, SDL_PIXELFORMAT_RGBA32);
}

SDL_Surface* DecodePngOpaque(const void* Data, std::size_t Size)
{
    // RGB888 is a 32-bit word 0x00RRGGBB: in memory B, G, R, unused on a
    // little-endian machine, the other way round on a big-endian one.
    const bool Little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    SDL_Surface* S = Decode(Data, Size, Little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB, SDL_PIXELFORMAT_RGB888);
    if (!S)
        return nullptr;
    // The top byte is cleared and the colour left as it is: 0x80FF0000 becomes 0x00FF0000.
    for (int Y = 0; Y < S->h; ++Y) {
        auto* Row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(S->pixels) + Y * S->pitch);
        for (int X = 0; X < S->w; ++X)
            Row[X] &= 0x00FFFFFFu;
    }
    return S;
}

namespace {

// Little-endian value of up to four bytes, built from the last byte down: 36 00 00 00 (hex) gives
// 54.
std::uint32_t Le(const unsigned char* P, int Bytes)
{
    std::uint32_t V = 0;
    for (int I = Bytes - 1; I >= 0; --I)
        V = V << 8 | P[I];
    return V;
}

} // namespace

SDL_Surface* DecodeBmp24(const void* Data, std::size_t Size)
{
    const auto* At = static_cast<const unsigned char*>(Data);
    std::size_t Left = Size;
    return DecodeBmp24(
        [&](void* To, std::size_t Count) {
            // A request larger than what is left fails without moving At or Left.
            if (Count > Left)
                return false;
            std::memcpy(To, At, Count);
            At += Count;
            Left -= Count;
            return true;
        },
        Size);
}

SDL_Surface* DecodeBmp24(const std::function<bool(void* To, std::size_t Count)>& Next, std::size_t Size)
{
    // The file header (14 bytes), then an info header of at least 40.
    unsigned char File[54];
    if (Size < 54 || !Next(File, 54) || File[0] != 'B' || File[1] != 'M')
        return nullptr;
    const std::uint32_t Offset = Le(File + 10, 4), Header = Le(File + 14, 4);
    const auto Width = std::int32_t(Le(File + 18, 4)), Height = std::int32_t(Le(File + 22, 4));
    const std::uint32_t Planes = Le(File + 26, 2), Bits = Le(File + 28, 2), Compression = Le(File + 30, 4);
    if (Header < 40 || Header > 124 || Planes != 1 || Bits != 24 || Compression != 0 || Width <= 0 || Width > 65535 ||
        Height == 0 || Height < -65535 || Height > 65535)
        return nullptr;
    const bool TopDown = Height < 0;
    const int W = Width, H = TopDown ? -Height : Height;
    // File rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes, so Stride is
    // 18 / 4 * 4 = 16.
    const std::size_t Stride = (std::size_t(W) * 3 + 3) / 4 * 4;
    // Dividing, rather than multiplying Stride by H, keeps the size test from overflowing. Offset
    // is at least 14 + 40 = 54 after this, so the subtraction below cannot wrap.
    if (Offset < 14 + Header || Offset > Size || (Size - Offset) / Stride < std::size_t(H))
        return nullptr;
    std::vector<unsigned char> Row(Stride);
    for (std::size_t Skip = Offset - 54; Skip > 0;) {
        const std::size_t Count = std::min(Skip, Stride);
        if (!Next(Row.data(), Count))
            return nullptr;
        Skip -= Count;
    }
    SDL_Surface* S = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGB888);
    if (!S)
        return nullptr;
    for (int I = 0; I < H; ++I) {
        if (!Next(Row.data(), Stride)) {
            SDL_FreeSurface(S);
            return nullptr;
        }
        // Bottom-up files store the last row first: with H = 10, I = 0 lands in row 9.
        const int Y = TopDown ? I : H - 1 - I;
        const unsigned char* From = Row.data();
        auto* To = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(S->pixels) + std::size_t(Y) * S->pitch);
        // Blue, green, red in the file; 0x00RRGGBB in the surface.
        for (int X = 0; X < W; ++X, From += 3)
            To[X] = std::uint32_t(From[2]) << 16 | std::uint32_t(From[1]) << 8 | From[0];
    }
    return S;
}
