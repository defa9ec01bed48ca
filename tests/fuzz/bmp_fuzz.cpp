// Any bytes as the board image: the bitmap decoder from memory and through
// a reader (which must agree, and never be asked past the file's end), and
// the bitmap's own loading from a file of what the decoder took.
#include "graphics/Bmp.h"
#include "core/Exceptions.h"
#include "graphics/Bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// What a decoding gave: its size and a digest of its pixels, or nothing
// when it was refused. Only one picture is held at a time: an RLE file of a
// few bytes may stand for 128 MB of them.
struct TResult {
    bool Valid = false;
    int Width = 0, Height = 0;
    std::uint64_t Digest = 0;
    bool operator==(const TResult&) const = default;
};

template <typename TDecode> TResult Decode(TDecode&& Run)
{
    TResult R;
    try {
        const TPixels Pixels = Run();
        R.Valid = true;
        R.Width = Pixels.Width();
        R.Height = Pixels.Height();
        std::uint64_t H = 0xcbf29ce484222325ull;
        for (int Y = 0; Y < R.Height; ++Y) {
            const std::uint32_t* Row = Pixels.Row(Y);
            for (int X = 0; X < R.Width; ++X)
                H = (H ^ Row[X]) * 0x100000001b3ull;
        }
        R.Digest = H;
    } catch (const EInvalidGraphic&) {
    }
    return R;
}

// A file of the input's bytes that lives in memory: no disk touched per input.
int InputFile()
{
    static const int Fd = memfd_create("bmp_fuzz", 0);
    return Fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const TResult Memory = Decode([&] { return DecodeBmp(Data, Size); });

    std::size_t At = 0;
    const TResult Read = Decode([&] {
        return DecodeBmp(
            [&](void* To, std::size_t Count) {
                if (Count > Size - At)
                    std::abort();  // asked past the end of the file
                std::memcpy(To, Data + At, Count);
                At += Count;
                return true;
            },
            Size);
    });
    if (!(Memory == Read))
        std::abort();  // the two ways disagree

    // Only what the decoder takes: today the bitmap hands what it refuses to
    // SDL, which allocates whatever size the header claims.
    const int Fd = InputFile();
    if (Memory.Valid && Fd >= 0 && ftruncate(Fd, 0) == 0 && pwrite(Fd, Data, Size, 0) == ssize_t(Size)) {
        TBitmap Bitmap;
        try {
            Bitmap.LoadFromFile("/proc/self/fd/" + std::to_string(Fd));
        } catch (const EInvalidGraphic&) {
        }
    }
    return 0;
}
