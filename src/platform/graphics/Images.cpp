#include "Images.h"

#include <SDL.h>
#include <png.h>

namespace {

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
    for (int Y = 0; Y < S->h; ++Y) {
        auto* Row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(S->pixels) + Y * S->pitch);
        for (int X = 0; X < S->w; ++X)
            Row[X] &= 0x00FFFFFFu;
    }
    return S;
}
