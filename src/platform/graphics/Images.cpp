#include "Images.h"

#include <SDL.h>
#include <png.h>

SDL_Surface* DecodePng(const void* Data, std::size_t Size)
{
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Data, Size))
        return nullptr;
    Image.format = PNG_FORMAT_RGBA;
    SDL_Surface* S = SDL_CreateRGBSurfaceWithFormat(0, int(Image.width), int(Image.height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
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
