// Any bytes as the board image: the bitmap decoder from memory and through
// a reader (which must agree, and never be asked past the file's end), and
// the bitmap's own loading from a file of what the decoder took.
#include "Bmp.h"
#include "Exceptions.h"
#include "Graphics.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The decoded picture, or nothing when it was refused.
struct TResult {
    bool Valid = false;
    TPixels Pixels;
};

template <typename TDecode> TResult Decode(TDecode&& Run)
{
    TResult R;
    try {
        R.Pixels = Run();
        R.Valid = true;
    } catch (const EInvalidGraphic&) {
    }
    return R;
}

bool Same(const TPixels& A, const TPixels& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int Y = 0; Y < A.Height(); ++Y)
        if (std::memcmp(A.Row(Y), B.Row(Y), std::size_t(A.Width()) * 4) != 0)
            return false;
    return true;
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
    if (Memory.Valid != Read.Valid || (Memory.Valid && !Same(Memory.Pixels, Read.Pixels)))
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
