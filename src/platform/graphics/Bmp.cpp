#include "graphics/Bmp.h"

#include "core/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic("Bitmap image is not valid");
}

std::uint32_t Le16(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8;
}
std::uint32_t Le24(const std::uint8_t* P)
{
    return Le16(P) | std::uint32_t(P[2]) << 16;
}
std::uint32_t Le32(const std::uint8_t* P)
{
    return Le24(P) | std::uint32_t(P[3]) << 24;
}

// The file read in order, never past its size.
class TInput {
public:
    TInput(const TByteReader& Next, std::size_t Size) : FNext(Next), FLeft(Size) {}
    std::size_t Left() const { return FLeft; }
    void Read(void* To, std::size_t Count)
    {
        if (Count > FLeft || (Count > 0 && !FNext(To, Count)))
            Invalid();
        FLeft -= Count;
    }
    void Skip(std::uint64_t Count)
    {
        if (Count > FLeft)
            Invalid();
        std::uint8_t Buffer[4096];
        while (Count > 0) {
            const std::size_t N = std::size_t(std::min<std::uint64_t>(Count, sizeof Buffer));
            Read(Buffer, N);
            Count -= N;
        }
    }

private:
    const TByteReader& FNext;
    std::size_t FLeft;
};

// An RLE stream a byte at a time, read ahead in blocks.
class TRleInput {
public:
    explicit TRleInput(TInput& In) : FIn(In) {}
    std::uint8_t Byte()
    {
        if (FAt == FEnd) {
            FEnd = std::min(sizeof FBuffer, FIn.Left());
            if (FEnd == 0)
                Invalid();
            FIn.Read(FBuffer, FEnd);
            FAt = 0;
        }
        return FBuffer[FAt++];
    }

private:
    TInput& FIn;
    std::uint8_t FBuffer[4096];
    std::size_t FAt = 0, FEnd = 0;
};

// One colour field of a pixel, scaled to 8 bits through a table.
struct TChannel {
    int Shift = 0;           // to the field's top 8 bits or fewer
    std::uint32_t Mask = 0;  // of those bits, once shifted
    std::array<std::uint8_t, 256> Scale{};

    std::uint32_t Of(std::uint32_t Pixel) const { return Scale[(Pixel >> Shift) & Mask]; }
};

// Bit fields as SDL's conversion reads them; none (0) gives 0.
TChannel ChannelOf(std::uint32_t Field, int Bits, bool Green565)
{
    TChannel C;
    if (Field == 0)
        return C;
    const int Low = std::countr_zero(Field), Width = std::popcount(Field);
    if ((std::uint64_t(Field) >> Low) != (std::uint64_t(1) << Width) - 1 || Low + Width > Bits)
        Invalid();
    const int Kept = std::min(Width, 8);
    C.Shift = Low + Width - Kept;
    C.Mask = (1u << Kept) - 1;
    for (std::uint32_t V = 0; V <= C.Mask; ++V)
        C.Scale[V] = std::uint8_t(Green565 ? 4 * V + V / 24 : V * 255 / C.Mask);
    return C;
}

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

struct TFormat {
    int Width = 0, Height = 0;  // the height positive
    bool TopDown = false;
    int Bits = 0;               // 15 read as 16
    std::uint32_t Compression = BI_RGB;
    std::array<std::uint32_t, 256> Palette{};  // black past the file's
    TChannel Red, Green, Blue;
    bool Plain32 = false;       // 32 bits of 0x??RRGGBB
};

// Palette indices of 1, 2, 4 or 8 bits, the first pixel in the top bits.
void IndexRow(const TFormat& F, const std::uint8_t* __restrict From, std::uint32_t* __restrict To)
{
    const int W = F.Width, Bits = F.Bits;
    const std::uint32_t* Palette = F.Palette.data();
    if (Bits == 8) {
        for (int X = 0; X < W; ++X)
            To[X] = Palette[From[X]];
        return;
    }
    const int PerByte = 8 / Bits;
    const unsigned Mask = (1u << Bits) - 1;
    for (int X = 0; X < W; ++X) {
        const int Shift = 8 - Bits * (X % PerByte + 1);
        To[X] = Palette[(From[X / PerByte] >> Shift) & Mask];
    }
}

template <int Bytes>
void FieldsRowOf(const TFormat& F, const std::uint8_t* __restrict From, std::uint32_t* __restrict To)
{
    const int W = F.Width;
    const TChannel &R = F.Red, &G = F.Green, &B = F.Blue;
    for (int X = 0; X < W; ++X, From += Bytes) {
        const std::uint32_t P = Bytes == 2 ? Le16(From) : Bytes == 3 ? Le24(From) : Le32(From);
        To[X] = R.Of(P) << 16 | G.Of(P) << 8 | B.Of(P);
    }
}

void FieldsRow(const TFormat& F, const std::uint8_t* From, std::uint32_t* To)
{
    switch (F.Bits) {
    case 16:
        return FieldsRowOf<2>(F, From, To);
    case 24:
        return FieldsRowOf<3>(F, From, To);
    default:
        return FieldsRowOf<4>(F, From, To);
    }
}

void Rgb24Row(const TFormat& F, const std::uint8_t* __restrict From, std::uint32_t* __restrict To)
{
    // Blue, green, red in the file; on a little-endian machine four pixels
    // from three 32-bit words.
    const int W = F.Width;
    int X = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; X + 4 <= W; X += 4, From += 12) {
            std::uint32_t Word[3];
            std::memcpy(Word, From, 12);
            To[X] = Word[0] & 0xFFFFFFu;
            To[X + 1] = (Word[0] >> 24 | Word[1] << 8) & 0xFFFFFFu;
            To[X + 2] = (Word[1] >> 16 | Word[2] << 16) & 0xFFFFFFu;
            To[X + 3] = Word[2] >> 8;
        }
    }
    for (; X < W; ++X, From += 3)
        To[X] = std::uint32_t(From[2]) << 16 | std::uint32_t(From[1]) << 8 | From[0];
}

void DecodeRows(TInput& In, const TFormat& F, const TPixels& To)
{
    const std::size_t RowBytes = (std::size_t(F.Width) * F.Bits + 31) / 32 * 4;
    // The last row's padding is not needed.
    const std::size_t LastBytes = (std::size_t(F.Width) * F.Bits + 7) / 8;
    auto Row = [&](int I) { return To.Row(F.TopDown ? I : F.Height - 1 - I); };
    if (F.Plain32 && std::endian::native == std::endian::little) {
        // Straight into the picture, its top byte cleared.
        const int W = F.Width;
        for (int I = 0; I < F.Height; ++I) {
            std::uint32_t* R = Row(I);
            In.Read(R, RowBytes);
            for (int X = 0; X < W; ++X)
                R[X] &= 0x00FFFFFFu;
        }
        return;
    }
    auto* Convert = F.Bits <= 8                                    ? IndexRow
                    : F.Bits == 24 && F.Compression == BI_RGB ? Rgb24Row
                                                                   : FieldsRow;
    std::vector<std::uint8_t> Bytes(RowBytes);
    for (int I = 0; I < F.Height; ++I) {
        In.Read(Bytes.data(), I + 1 < F.Height ? RowBytes : LastBytes);
        Convert(F, Bytes.data(), Row(I));
    }
}

// Runs of palette indices from the picture's bottom row up; what goes past
// a row's end or the top is dropped.
void DecodeRle(TInput& In, const TFormat& F, const TPixels& To)
{
    TRleInput Rle(In);
    const bool Rle8 = F.Compression == BI_RLE8;
    const int W = F.Width, H = F.Height;
    int X = 0, Line = 0;
    std::uint32_t* Row = To.Row(H - 1);
    auto Put = [&](unsigned Index) {
        if (X < W) {
            if (Row)
                Row[X] = F.Palette[Index];
            ++X;
        }
    };
    auto Up = [&](int Lines) {
        Line = std::min(Line + Lines, H);
        Row = Line < H ? To.Row(H - 1 - Line) : nullptr;
    };
    for (;;) {
        const unsigned Count = Rle.Byte(), Value = Rle.Byte();
        if (Count > 0) {
            for (unsigned I = 0; I < Count && X < W; ++I)
                Put(Rle8 ? Value : I % 2 ? Value & 15 : Value >> 4);
            continue;
        }
        switch (Value) {
        case 0:  // end of line
            X = 0;
            Up(1);
            break;
        case 1:  // end of bitmap
            return;
        case 2: {  // move right and up
            const int Right = Rle.Byte(), Lines = Rle.Byte();
            X = std::min(X + Right, W);
            Up(Lines);
            break;
        }
        default: {  // Value indices as they are, padded to a 16-bit word
            const unsigned Bytes = Rle8 ? Value : (Value + 1) / 2;
            for (unsigned I = 0; I < Bytes; ++I) {
                const unsigned B = Rle.Byte();
                if (Rle8) {
                    Put(B);
                } else {
                    Put(B >> 4);
                    if (2 * I + 1 < Value)
                        Put(B & 15);
                }
            }
            if (Bytes % 2)
                Rle.Byte();
        }
        }
    }
}

} // namespace

TPixels DecodeBmp(const TByteReader& Next, std::size_t Size)
{
    TInput In(Next, Size);
    // The file header (14 bytes) and the info header's size.
    std::uint8_t File[18];
    In.Read(File, sizeof File);
    if (File[0] != 'B' || File[1] != 'M')
        Invalid();
    const std::uint32_t Offset = Le32(File + 10), HeaderSize = Le32(File + 14);
    const bool Core = HeaderSize == 12;
    // OS/2 2.x: the Windows fields as far as it goes, no bit fields.
    const bool Os2 = HeaderSize >= 16 && HeaderSize <= 64 && HeaderSize != 40 && HeaderSize != 52 && HeaderSize != 56;
    if (!Core && !Os2 && HeaderSize < 40)
        Invalid();
    // The rest of the header up to a V5's 124 bytes, what it leaves out zero.
    std::uint8_t Info[120] = {};
    const std::size_t InfoBytes = std::min<std::size_t>(HeaderSize - 4, sizeof Info);
    In.Read(Info, InfoBytes);
    In.Skip(HeaderSize - 4 - InfoBytes);
    std::uint64_t HeaderEnd = 14 + std::uint64_t(HeaderSize);

    std::int64_t Width, Height;
    std::uint32_t Planes, Bits, Compression = BI_RGB, Colours = 0;
    if (Core) {
        Width = Le16(Info);
        Height = Le16(Info + 2);
        Planes = Le16(Info + 4);
        Bits = Le16(Info + 6);
    } else {
        Width = std::int32_t(Le32(Info));
        Height = std::int32_t(Le32(Info + 4));
        Planes = Le16(Info + 8);
        Bits = Le16(Info + 10);
        Compression = Le32(Info + 12);
        Colours = Le32(Info + 28);
    }
    TFormat F;
    F.TopDown = Height < 0;
    Height = F.TopDown ? -Height : Height;
    if (Planes != 1 || Width <= 0 || Width > MaxBmpSide || Height == 0 || Height > MaxBmpSide ||
        Width * Height > MaxBmpPixels)
        Invalid();
    F.Width = int(Width);
    F.Height = int(Height);
    F.Bits = Bits == 15 ? 16 : int(Bits);
    F.Compression = Compression;
    switch (Bits) {
    case 1: case 2: case 4: case 8: case 15: case 16: case 24: case 32:
        break;
    default:
        Invalid();
    }
    switch (Compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
    case BI_RLE4:
        if (F.Bits != (Compression == BI_RLE8 ? 8 : 4) || F.TopDown)
            Invalid();
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        // OS/2's 3 is Huffman coding.
        if (Os2 || F.Bits < 16)
            Invalid();
        break;
    default:
        Invalid();
    }

    if (F.Bits > 8) {
        std::uint32_t R = 0x7C00, G = 0x03E0, B = 0x001F;
        if (F.Bits > 16)
            R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
        if (Compression == BI_BITFIELDS || Compression == BI_ALPHABITFIELDS) {
            // In a V2 header or longer (alpha in a V3), else just after it.
            const std::uint8_t* Masks = Info + 36;
            std::uint8_t After[16];
            if (HeaderSize < 52) {
                const std::size_t Count = Compression == BI_BITFIELDS ? 12 : 16;
                In.Read(After, Count);
                HeaderEnd += Count;
                Masks = After;
            }
            // No fields at all: SDL's defaults, 5-6-5 for 16 bits.
            if (Le32(Masks) | Le32(Masks + 4) | Le32(Masks + 8)) {
                R = Le32(Masks), G = Le32(Masks + 4), B = Le32(Masks + 8);
            } else if (F.Bits == 16) {
                R = 0xF800, G = 0x07E0;
            }
        }
        const bool Is565 = R == 0xF800 && G == 0x07E0 && B == 0x001F;
        F.Red = ChannelOf(R, F.Bits, false);
        F.Green = ChannelOf(G, F.Bits, Is565);
        F.Blue = ChannelOf(B, F.Bits, false);
        F.Plain32 = F.Bits == 32 && R == 0xFF0000 && G == 0x00FF00 && B == 0x0000FF;
    } else {
        const std::uint32_t Most = 1u << F.Bits;
        std::uint32_t Count = Colours == 0 || Colours > Most ? Most : Colours;
        const std::size_t Entry = Core ? 3 : 4;
        // Some writers leave the count 0 and store fewer colours: as many as
        // come before the pixels; SDL reads the rest from the pixels.
        if (Offset < HeaderEnd + Entry)
            Invalid();
        Count = std::uint32_t(std::min<std::uint64_t>(Count, (Offset - HeaderEnd) / Entry));
        std::uint8_t Table[256 * 4];
        In.Read(Table, Count * Entry);
        HeaderEnd += Count * Entry;
        for (std::uint32_t I = 0; I < Count; ++I) {
            const std::uint8_t* E = Table + I * Entry;
            F.Palette[I] = std::uint32_t(E[2]) << 16 | std::uint32_t(E[1]) << 8 | E[0];
        }
    }

    if (Offset < HeaderEnd)
        Invalid();
    In.Skip(Offset - HeaderEnd);
    const bool Rle = Compression == BI_RLE8 || Compression == BI_RLE4;
    if (!Rle) {
        const std::uint64_t RowBytes = (std::uint64_t(F.Width) * F.Bits + 31) / 32 * 4;
        const std::uint64_t LastBytes = (std::uint64_t(F.Width) * F.Bits + 7) / 8;
        if (RowBytes * (F.Height - 1) + LastBytes > In.Left())
            Invalid();
    }
    TPixels Picture(F.Width, F.Height);
    if (Rle) {
        // Unreached pixels keep index 0, as SDL leaves them; the picture starts black.
        if (F.Palette[0] != 0)
            FillPixels(Picture, Picture.Area(), F.Palette[0]);
        DecodeRle(In, F, Picture);
    } else {
        DecodeRows(In, F, Picture);
    }
    return Picture;
}

TPixels DecodeBmp(const void* Data, std::size_t Size)
{
    const auto* At = static_cast<const std::uint8_t*>(Data);
    std::size_t Left = Size;
    return DecodeBmp(
        [&](void* To, std::size_t Count) {
            if (Count > Left)
                return false;
            std::memcpy(To, At, Count);
            At += Count;
            Left -= Count;
            return true;
        },
        Size);
}
