// Pictures decoded from their files: Windows bitmaps of each common kind
// from memory and a row at a time from a file, PNG; beside a plain copy of
// the same bytes into a picture (the least decoding can cost) and SDL's own
// loader and conversion.
#include "graphics/Bmp.h"
#include "graphics/Png.h"

#if CHESS_SDL == 3
#include <SDL3/SDL.h>
#else
#include <SDL.h>
#endif
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The size of the board's field bitmap.
constexpr int W = 602, H = 598;

void Put(std::vector<std::uint8_t>& B, std::uint32_t V, int N)
{
    for (int I = 0; I < N; ++I)
        B.push_back(std::uint8_t(V >> 8 * I));
}

// A bottom-up bitmap of Bits a pixel (8 with a grey palette, or RLE8 runs of
// 7), a 40-byte header, its pixels varied.
std::vector<std::uint8_t> Bitmap(int Bits, bool Rle = false)
{
    std::vector<std::uint8_t> B = {'B', 'M'};
    Put(B, 0, 4), Put(B, 0, 4), Put(B, 0, 4);
    Put(B, 40, 4), Put(B, W, 4), Put(B, H, 4), Put(B, 1, 2), Put(B, Bits, 2), Put(B, Rle ? 1 : 0, 4);
    Put(B, 0, 4), Put(B, 2835, 4), Put(B, 2835, 4), Put(B, 0, 4), Put(B, 0, 4);
    if (Bits == 8)
        for (std::uint32_t I = 0; I < 256; ++I)
            Put(B, I * 0x010101u, 4);
    const auto Offset = std::uint32_t(B.size());
    const std::size_t Row = (std::size_t(W) * Bits + 31) / 32 * 4;
    for (int Y = 0; Y < H; ++Y) {
        if (Rle) {
            for (int X = 0; X < W; X += 7)
                B.push_back(std::uint8_t(std::min(7, W - X))), B.push_back(std::uint8_t(X + Y));
            B.push_back(0), B.push_back(0);
            continue;
        }
        for (std::size_t I = 0; I < Row; ++I)
            B.push_back(std::uint8_t(I * 7 + Y));
    }
    if (Rle)
        B.push_back(0), B.push_back(1);
    const auto Size = std::uint32_t(B.size());
    std::memcpy(&B[2], &Size, 4);
    std::memcpy(&B[10], &Offset, 4);
    return B;
}

void DecodeBmpFromMemory(benchmark::State& State, int Bits, bool Rle)
{
    const std::vector<std::uint8_t> File = Bitmap(Bits, Rle);
    for (auto _ : State) {
        TPixels P = DecodeBmp(File.data(), File.size());
        benchmark::DoNotOptimize(P.Row(0));
    }
}
BENCHMARK_CAPTURE(DecodeBmpFromMemory, 24 bits, 24, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBmpFromMemory, 32 bits, 32, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBmpFromMemory, 16 bits, 16, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBmpFromMemory, 8 bits, 8, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBmpFromMemory, RLE8, 8, true)->Unit(benchmark::kMicrosecond);

// The file read as the program reads it: buffered stdio, a row at a time.
void DecodeBmpFromFile(benchmark::State& State)
{
    const std::vector<std::uint8_t> File = Bitmap(24);
    const std::string Name = (std::filesystem::temp_directory_path() / ("picture_bench_" + std::to_string(getpid()) + ".bmp")).string();
    std::FILE* Out = std::fopen(Name.c_str(), "wb");
    std::fwrite(File.data(), 1, File.size(), Out);
    std::fclose(Out);
    for (auto _ : State) {
        std::FILE* In = std::fopen(Name.c_str(), "rb");
        std::setvbuf(In, nullptr, _IOFBF, 1 << 16);
        TPixels P = DecodeBmp([In](void* To, std::size_t Count) { return std::fread(To, 1, Count, In) == Count; },
                              File.size());
        std::fclose(In);
        benchmark::DoNotOptimize(P.Row(0));
    }
    std::remove(Name.c_str());
}
BENCHMARK(DecodeBmpFromFile)->Unit(benchmark::kMicrosecond);

// Yardstick: the 24-bit file's pixel bytes copied into a new picture, no decoding.
void CopyBytesIntoAPicture(benchmark::State& State)
{
    const std::vector<std::uint8_t> File = Bitmap(24);
    for (auto _ : State) {
        TPixels P(W, H);
        std::memcpy(P.Row(0), File.data() + 54, std::min<std::size_t>(File.size() - 54, std::size_t(P.Stride()) * H));
        benchmark::DoNotOptimize(P.Row(0));
    }
}
BENCHMARK(CopyBytesIntoAPicture)->Unit(benchmark::kMicrosecond);

// Yardstick: SDL's loader and its conversion to 0x00RRGGBB.
void SdlLoadBmp(benchmark::State& State, int Bits)
{
    const std::vector<std::uint8_t> File = Bitmap(Bits);
    for (auto _ : State) {
#if CHESS_SDL == 3
        SDL_Surface* S = SDL_LoadBMP_IO(SDL_IOFromConstMem(File.data(), File.size()), true);
        SDL_Surface* C = S ? SDL_ConvertSurface(S, SDL_PIXELFORMAT_XRGB8888) : nullptr;
        if (!C)
            State.SkipWithError("SDL did not load the bitmap");
        SDL_DestroySurface(S);
        SDL_DestroySurface(C);
#else
        SDL_Surface* S = SDL_LoadBMP_RW(SDL_RWFromConstMem(File.data(), int(File.size())), 1);
        SDL_Surface* C = S ? SDL_ConvertSurfaceFormat(S, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
        if (!C)
            State.SkipWithError("SDL did not load the bitmap");
        SDL_FreeSurface(S);
        SDL_FreeSurface(C);
#endif
    }
}
BENCHMARK_CAPTURE(SdlLoadBmp, 24 bits, 24)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlLoadBmp, 8 bits, 8)->Unit(benchmark::kMicrosecond);

void DecodePng(benchmark::State& State)
{
    std::vector<std::uint8_t> Rgba(std::size_t(W) * H * 4);
    for (std::size_t I = 0; I < Rgba.size(); ++I)
        Rgba[I] = std::uint8_t(I % 4 == 3 ? 255 : I / 4 % 61);
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    Image.width = W, Image.height = H, Image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t Size = 0;
    png_image_write_to_memory(&Image, nullptr, &Size, 0, Rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> File(Size);
    png_image_write_to_memory(&Image, File.data(), &Size, 0, Rgba.data(), 0, nullptr);
    for (auto _ : State) {
        TPixels P = DecodePngPixels(File.data(), Size);
        benchmark::DoNotOptimize(P.Row(0));
    }
}
BENCHMARK(DecodePng)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
