// Windows bitmaps decoded: every kind a file may be, by the pixels it gives;
// what is not a valid bitmap refused; the file read in order, a row at a
// time, never past its end.
#include "graphics/Bmp.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A bitmap file from its header fields, laid out as the format has them.
struct TBmpFile {
    std::uint32_t HeaderSize = 40;  // 12 OS/2 1.x; 16..64 OS/2 2.x; 40, 52, 56, 108, 124 Windows
    std::int32_t Width = 1, Height = 1;
    std::uint16_t Planes = 1, Bits = 24;
    // ColoursUsed of 0 stands for the full palette of the depth, 256 colours at 8 bits. A 12-byte
    // header stores neither field.
    std::uint32_t Compression = 0, ColoursUsed = 0;
    // Red, green, blue (and alpha): in the header when it has room, else after it.
    std::vector<std::uint32_t> Masks;
    std::vector<std::uint32_t> Palette;  // 0xRRGGBB; 3 bytes each after a 12-byte header, else 4
    std::size_t Gap = 0;                 // bytes between them and the pixels
    std::vector<std::uint8_t> Data;      // the pixels as stored
    std::optional<std::uint32_t> Offset; // written instead of the pixels' true offset
    // Must stay two characters: Bytes patches the size at byte 2 and the pixel offset at byte 10.
    std::string Magic = "BM";
    std::optional<std::size_t> Keep;     // bytes of the file kept, when cut short

    // Lays the parts out in file order (14-byte file header, info header, masks, palette, gap,
    // pixels), then goes back to write the two fields known only at the end. No field is checked
    // against another, so a test can describe a file that contradicts itself.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> B(Magic.begin(), Magic.end());
        // Low byte first, as the format stores numbers. Only the N low bytes are kept, so a
        // negative height comes out as two's complement and a side in a 12-byte header is cut to
        // 16 bits.
        auto Put = [&](std::uint32_t V, int N) {
            for (int I = 0; I < N; ++I)
                B.push_back(std::uint8_t(V >> 8 * I));
        };
        Put(0, 4);  // file size, filled in below
        Put(0, 4);
        Put(0, 4);  // pixel offset, filled in below
        Put(HeaderSize, 4);
        // Headers of 52 bytes and more have room for the masks, except the 64-byte OS/2 one, which
        // holds other fields there.
        const bool MasksInside = HeaderSize >= 52 && HeaderSize != 64;
        if (HeaderSize == 12) {
            Put(Width, 2), Put(Height, 2), Put(Planes, 2), Put(Bits, 2);
        } else {
            // Taken after the 4-byte size field, which HeaderSize counts too; hence the 4
            // subtracted when the header is cut to length below. The longest header is written
            // first and then shortened: a 16-byte one keeps the 12 bytes up to Bits and loses
            // Compression and the rest.
            const std::size_t Start = B.size();
            Put(Width, 4), Put(Height, 4), Put(Planes, 2), Put(Bits, 2), Put(Compression, 4);
            Put(std::uint32_t(Data.size()), 4), Put(2835, 4), Put(2835, 4), Put(ColoursUsed, 4), Put(0, 4);
            // Mask fields not given get a filler instead of 0, so a decoder that used them without
            // being told to by the compression would give wrong colours.
            for (std::size_t I = 0; I < 4; ++I)
                Put(MasksInside && I < Masks.size() ? Masks[I] : 0x5A5A5A5A, 4);
            // What a V4 or V5 header adds (colour space, gamma...), never zero,
            // so that a picture read from inside it comes out wrong.
            while (B.size() - Start < 120)
                B.push_back(std::uint8_t(0xA0 + B.size() % 32));
            // No more than 256 bytes of a header said to be longer.
            B.resize(Start + std::min<std::uint32_t>(HeaderSize, 256) - 4, 0);
        }
        // Masks that the header cannot hold follow it directly, before the palette, and push the
        // pixels further on.
        if (!MasksInside)
            for (std::uint32_t M : Masks)
                Put(M, 4);
        // Low byte first turns 0xRRGGBB into blue, green, red, with a fourth byte of 0 where
        // entries have 4.
        for (std::uint32_t C : Palette)
            Put(C, HeaderSize == 12 ? 3 : 4);
        // A filler that is not 0, so that pixels read too early show.
        B.insert(B.end(), Gap, 0xEE);
        const auto At = std::uint32_t(B.size());
        B.insert(B.end(), Data.begin(), Data.end());
        const auto Size = std::uint32_t(B.size());
        // An offset given by a test replaces the true one in the header only; the pixels stay
        // where they are.
        const std::uint32_t Off = Offset.value_or(At);
        std::memcpy(&B[2], &Size, 4);
        std::memcpy(&B[10], &Off, 4);
        // Cut last, so the size and offset fields still describe the whole file.
        if (Keep)
            B.resize(std::min(*Keep, B.size()));
        return B;
    }
};

// Colours of the palettes.
constexpr std::uint32_t A = 0x102030, B = 0xF0E0D0, C = 0x40FF80, D = 0x0080FF;

std::vector<std::uint32_t> Grey256()
{
    std::vector<std::uint32_t> P;
    for (std::uint32_t I = 0; I < 256; ++I)
        P.push_back(I * 0x010101u);
    return P;
}

// One row of 3 pixels over a palette of 4; Data should carry the row's fourth, padding byte as
// well.
TBmpFile Palette8(std::vector<std::uint8_t> Data)
{
    TBmpFile F;
    F.Bits = 8, F.Width = 3, F.ColoursUsed = 4, F.Palette = {A, B, C, D};
    F.Data = std::move(Data);
    return F;
}

TBmpFile Rgb24(std::uint32_t HeaderSize)
{
    // 2 x 2, bottom-up: blue, green, red, each row padded to 8 bytes.
    TBmpFile F;
    F.HeaderSize = HeaderSize, F.Width = 2, F.Height = 2;
    F.Data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};
    return F;
}
// The rows of Rgb24 as they should come out: the second stored row is the top one, and its bytes
// 0x11, 0x12, 0x13 (blue, green, red) make 0x131211.
const std::vector<std::uint32_t> Rgb24Pixels = {0x131211, 0x161514, 0x030201, 0x060504};

// One row of pixels with bit fields (compression 3). The masks are red, green, blue and perhaps
// alpha, whatever their places in the pixel.
TBmpFile Fields(std::uint16_t Bits, std::vector<std::uint32_t> Masks, std::vector<std::uint8_t> Data,
                std::uint32_t HeaderSize = 40)
{
    TBmpFile F;
    F.HeaderSize = HeaderSize, F.Bits = Bits, F.Compression = 3, F.Masks = std::move(Masks);
    // Counted before Data is moved from and before padding is added: 3 bytes at 24 bits are 1
    // pixel, though 4 bytes are stored.
    F.Width = int(Data.size()) / (Bits / 8);
    F.Data = std::move(Data);
    while (F.Data.size() % 4)
        F.Data.push_back(0);
    return F;
}

// Compression 1 is RLE8 and 2 is RLE4. Data is the raw stream and gets no end mark here, so a test
// can leave it out.
TBmpFile Rle(std::uint16_t Bits, int Width, int Height, std::vector<std::uint8_t> Data)
{
    TBmpFile F;
    F.Bits = Bits, F.Compression = Bits == 8 ? 1 : 2, F.Width = Width, F.Height = Height;
    F.ColoursUsed = 4, F.Palette = {A, B, C, D};
    F.Data = std::move(Data);
    return F;
}

struct TGood {
    const char* Name;
    TBmpFile File;
    int Width, Height;
    std::vector<std::uint32_t> Pixels;  // top row first
};

// The expected pixels are written out by hand, not computed.
// EveryCutOfAGoodFileIsRefusedWithoutReadingPastIt uses these files too, so a file added here must
// not end in more than 3 bytes the picture can do without.
std::vector<TGood> GoodFiles()
{
    std::vector<TGood> G;
    {
        // Rows of 10 bits, each in 4 bytes; the first pixel in the top bit.
        TBmpFile F;
        F.Bits = 1, F.Width = 10, F.Height = 2, F.Palette = {A, B};
        F.Data = {0b10110011, 0b10000000, 0, 0, 0b01001100, 0b01000000, 0, 0};
        G.push_back({"1 bit", F, 10, 2, {A, B, A, A, B, B, A, A, A, B, B, A, B, B, A, A, B, B, B, A}});
    }
    {
        TBmpFile F;
        F.Bits = 2, F.Width = 5, F.Palette = {A, B, C, D};
        // Four pixels to a byte from the top bits down: 00 01 10 11 is A B C D, and the fifth
        // pixel starts the second byte.
        F.Data = {0b00011011, 0b10000000, 0, 0};
        G.push_back({"2 bits", F, 5, 1, {A, B, C, D, C}});
    }
    {
        TBmpFile F;
        F.Bits = 4, F.Width = 3, F.Height = 2, F.ColoursUsed = 4, F.Palette = {A, B, C, D};
        // The high half of a byte is the left pixel: 0x32, 0x10 is 3, 2, 1 and an unused half, so
        // D C B in the bottom row.
        F.Data = {0x32, 0x10, 0, 0, 0x01, 0x20, 0, 0};
        G.push_back({"4 bits", F, 3, 2, {A, B, C, D, C, B}});
    }
    {
        // 20 colours for 4 bits: the first 16 count, the rest are skipped.
        TBmpFile F;
        F.Bits = 4, F.Width = 2, F.ColoursUsed = 20, F.Palette = std::vector<std::uint32_t>(20, A);
        F.Palette[15] = B, F.Palette[16] = C;
        F.Data = {0xF0, 0, 0, 0};
        G.push_back({"4 bits, more colours than indices", F, 2, 1, {B, A}});
    }
    G.push_back({"8 bits", Palette8({2, 0, 3, 0}), 3, 1, {C, A, D}});
    {
        // A count of 0 (256 colours) but 4 stored: the rest black.
        auto F = Palette8({2, 0, 4, 0});
        // The pixel offset leaves room for 4 colours only. Index 4 must give black, not a colour
        // made of the pixel bytes that follow the palette.
        F.ColoursUsed = 0;
        G.push_back({"8 bits, a palette ended by the pixels", F, 3, 1, {C, A, 0}});
        // This header has no colour count at all, so only the offset ends the palette: 3 colours
        // of 3 bytes, with index 4 still beyond them.
        F.HeaderSize = 12, F.Palette.pop_back();
        G.push_back({"8 bits, an OS/2 1.x palette ended by the pixels", F, 3, 1, {C, A, 0}});
    }
    G.push_back({"8 bits, an index past the palette is black", Palette8({1, 4, 255, 0}), 3, 1, {B, 0, 0}});
    {
        TBmpFile F;
        F.Bits = 8, F.Width = 3, F.Palette = Grey256();
        F.Data = {0, 0x7F, 0xFF, 0};
        G.push_back({"8 bits, the whole palette", F, 3, 1, {0x000000, 0x7F7F7F, 0xFFFFFF}});
    }
    {
        // 5-5-5, the top bit unused: narrow fields scaled by V * 255 / 31.
        TBmpFile F;
        F.Bits = 16, F.Width = 4;
        // Read as 0x7C00, 0x83E0, 0x001F and 0x4210. The second has the unused top bit set and
        // must still be pure green; the last has 16 in each field, and 16 * 255 / 31 is 131, or
        // 0x83.
        F.Data = {0x00, 0x7C, 0xE0, 0x83, 0x1F, 0x00, 0x10, 0x42};
        G.push_back({"16 bits, 5-5-5 with no fields", F, 4, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0x838383}});
        F.Bits = 15;
        G.push_back({"15 bits, read as 16", F, 4, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0x838383}});
    }
    {
        // Green of 6 bits as SDL's own table has it: 4 * V + V / 24.
        auto F = Fields(16, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84});
        // Full green is 4 * 63 + 63 / 24 = 254, hence 0xFE and not 0xFF. In the last pixel,
        // 0x8410, green is 32 and gives 129 (0x81), while red and blue of 16 give 0x83.
        G.push_back({"16 bits, 5-6-5 fields", F, 4, 1, {0xFF0000, 0x00FE00, 0x0000FF, 0x838183}});
        // The masks now go inside the header. The alpha mask added is 0, which keeps the filler
        // out of the fourth field.
        F.HeaderSize = 124, F.Masks.push_back(0);
        G.push_back({"16 bits, 5-6-5 fields in a V5 header", F, 4, 1, {0xFF0000, 0x00FE00, 0x0000FF, 0x838183}});
    }
    G.push_back({"16 bits, 5-5-5 fields", Fields(16, {0x7C00, 0x03E0, 0x001F}, {0x10, 0x42, 0xFF, 0xFF}), 2, 1,
                 {0x838383, 0xFFFFFF}});
    // The pixel is 0x0F84; a field of 4 bits is scaled by 255 / 15 = 17, so 15, 8 and 4 become
    // 0xFF, 0x88 and 0x44.
    G.push_back({"16 bits, 4-4-4 fields", Fields(16, {0x0F00, 0x00F0, 0x000F}, {0x84, 0x0F}), 1, 1, {0xFF8844}});
    G.push_back({"16 bits, fields blue first", Fields(16, {0x001F, 0x07E0, 0xF800}, {0x1F, 0x00}), 1, 1, {0xFF0000}});
    G.push_back({"24 bits", Rgb24(40), 2, 2, Rgb24Pixels});
    {
        auto F = Rgb24(40);
        // A negative height means the first stored row is the top one, so the expected rows change
        // places.
        F.Height = -2;
        G.push_back({"24 bits, top-down", F, 2, 2, {0x030201, 0x060504, 0x131211, 0x161514}});
    }
    {
        // The last row's padding may be left out.
        auto F = Rgb24(40);
        // 14 bytes are left: a full row of 8, then the 6 bytes of the last row's two pixels.
        F.Data.resize(F.Data.size() - 2);
        G.push_back({"24 bits, the last row unpadded", F, 2, 2, Rgb24Pixels});
    }
    {
        auto F = Rgb24(40);
        F.Gap = 7;
        G.push_back({"24 bits, a gap before the pixels", F, 2, 2, Rgb24Pixels});
    }
    // The same picture behind headers of many lengths: the palette, masks and pixels must be
    // looked for after the length the header states, not after a fixed 40 bytes.
    G.push_back({"24 bits, V2 header", Rgb24(52), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, V3 header", Rgb24(56), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, V4 header", Rgb24(108), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, V5 header", Rgb24(124), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, a header longer than V5", Rgb24(200), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, OS/2 1.x header", Rgb24(12), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, OS/2 2.x header of 16 bytes", Rgb24(16), 2, 2, Rgb24Pixels});
    G.push_back({"24 bits, OS/2 2.x header of 64 bytes", Rgb24(64), 2, 2, Rgb24Pixels});
    // The pixel is 0x030201 and red is its low byte, so the result is the reverse of the usual
    // order.
    G.push_back({"24 bits, fields blue first", Fields(24, {0x0000FF, 0x00FF00, 0xFF0000}, {1, 2, 3}), 1, 1,
                 {0x010203}});
    G.push_back({"32 bits, the top byte dropped", [] {
                     TBmpFile F;
                     F.Bits = 32, F.Width = 2, F.Data = {0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0x80};
                     return F;
                 }(), 2, 1, {0x030201, 0x060504}});
    G.push_back({"32 bits, 8-8-8 fields", Fields(32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4}), 1, 1, {0x030201}});
    // Fields of more than 8 bits keep their top 8; alpha is dropped.
    G.push_back({"32 bits, 10-10-10 fields",
                 Fields(32, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0x03, 0x00, 0xF8, 0xFF, 0xFC, 0xAB, 0x5A, 0x15}),
                 2, 1, {0xFF8000, 0x55AAFF}});
    // The pixel is 0xFFF80003: red 1023 gives 0xFF, green 512 gives 128 (0x80), blue 3 gives 0.
    // The two top bits are alpha and must not leak into red.
    G.push_back({"32 bits, 10-10-10 fields and alpha in a V3 header",
                 Fields(32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, {0x03, 0x00, 0xF8, 0xFF}, 56), 1, 1,
                 {0xFF8000}});
    // The pixel is 0x44332211: red is its top byte 0x44, green its lowest 0x11, blue 0x22. The
    // byte 0x33 belongs to no field.
    G.push_back({"32 bits, fields in unusual places",
                 Fields(32, {0xFF000000, 0x000000FF, 0x0000FF00}, {0x11, 0x22, 0x33, 0x44}), 1, 1, {0x441122}});
    // Red 3 bits at bit 0 (5 -> 182), green 4 at bit 3 (9 -> 153), blue 12 at bit 20.
    G.push_back({"32 bits, narrow and wide fields",
                 Fields(32, {0x00000007, 0x00000078, 0xFFF00000}, {0x4D, 0x00, 0xC0, 0xAB}), 1, 1, {0xB699AB}});
    {
        // Alpha bit fields: four masks after a 40-byte header.
        auto F = Fields(16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x84, 0x0F, 0xFF, 0x00});
        // Compression 6 has a fourth mask after the short header, so the pixels begin 16 bytes
        // after it instead of 12. Both pixels have an alpha of 0 and keep their colours all the
        // same.
        F.Compression = 6;
        G.push_back({"16 bits, 4-4-4-4 alpha bit fields", F, 2, 1, {0xFF8844, 0x00FFFF}});
        F.HeaderSize = 56;
        G.push_back({"16 bits, 4-4-4-4 alpha bit fields in a V3 header", F, 2, 1, {0xFF8844, 0x00FFFF}});
    }
    // Three masks of 0 fall back to 5-6-5, not to the 5-5-5 of a file without fields: 0x07E0 is
    // pure green here, while 5-5-5 would find some red in it.
    G.push_back({"16 bits, fields all 0", Fields(16, {0, 0, 0}, {0xE0, 0x07, 0x10, 0x84}), 2, 1,
                 {0x00FE00, 0x838183}});
    G.push_back({"32 bits, fields all 0", Fields(32, {0, 0, 0}, {1, 2, 3, 4}), 1, 1, {0x030201}});
    // Only when all the masks are 0 does a default step in; a single missing field just leaves its
    // channel 0.
    G.push_back({"32 bits, no green field", Fields(32, {0xFF0000, 0, 0xFF}, {0x33, 0x22, 0x11, 0}), 1, 1,
                 {0x110033}});
    {
        TBmpFile F;
        F.HeaderSize = 12, F.Bits = 8, F.Width = 3, F.Palette = Grey256();
        // A colour with three different channels, since greys would hide a wrong byte order in the
        // 3-byte entries.
        F.Palette[1] = C;
        F.Data = {1, 0x80, 0xFF, 0};
        G.push_back({"8 bits, OS/2 1.x header", F, 3, 1, {C, 0x808080, 0xFFFFFF}});
    }
    {
        TBmpFile F;
        F.HeaderSize = 16, F.Bits = 4, F.Width = 2, F.Palette = std::vector<std::uint32_t>(16, A);
        F.Palette[7] = D;
        F.Data = {0x07, 0, 0, 0};
        G.push_back({"4 bits, OS/2 2.x header", F, 2, 1, {A, D}});
    }
    // Runs, left to right from the bottom row up. Pixels no run reaches keep
    // the first colour.
    G.push_back({"RLE8: runs, absolute runs, a move, ends of line and bitmap",
                 Rle(8, 5, 3,
                     {
                         0x02, 0x01,                          // B B
                         0x00, 0x03, 0x02, 0x03, 0x00, 0x00,  // C D A, padded to a word
                         0x00, 0x00,                          // next line
                         0x00, 0x02, 0x01, 0x01,              // 1 right, 1 up: the second line left alone
                         0x01, 0x03,                          // D
                         0x01, 0x09,                          // past the palette: black
                         0x00, 0x01,                          // end
                     }),
                 5, 3, {A, D, 0, A, A, A, A, A, A, A, B, B, C, D, A}});
    G.push_back({"RLE8: an absolute run of even length unpadded",
                 Rle(8, 4, 1, {0x00, 0x04, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01}), 4, 1, {A, B, C, D}});
    G.push_back({"RLE4: runs of two alternating colours, absolute runs",
                 Rle(4, 5, 2,
                     {
                         0x05, 0x12,                          // B C B C B
                         0x00, 0x00,                          // next line
                         0x00, 0x05, 0x30, 0x21, 0x30, 0x00,  // D A C B D: 3 bytes, padded to 4
                         0x00, 0x01,                          // end
                     }),
                 5, 2, {D, A, C, B, D, B, C, B, C, B}});
    // Two pixels are skipped and keep A. The 4 pixels that follow fill 2 bytes, already a whole
    // word, so no padding comes before the end mark.
    G.push_back({"RLE4: a move and an absolute run of 4",
                 Rle(4, 6, 1, {0x00, 0x02, 0x02, 0x00, 0x00, 0x04, 0x12, 0x31, 0x00, 0x01}), 6, 1,
                 {A, A, B, C, D, B}});
    // What goes past a row's end or the top is dropped.
    G.push_back({"RLE8: runs past the row's end clipped",
                 Rle(8, 4, 2, {0x06, 0x01, 0x00, 0x00, 0x00, 0x05, 0x02, 0x03, 0x02, 0x03, 0x02, 0x00, 0x00, 0x01}), 4,
                 2, {C, D, C, D, B, B, B, B}});
    // A run of 7 in a row of 3: the colours still alternate from the run's start, C D C.
    G.push_back({"RLE4: a run past the row's end clipped", Rle(4, 3, 1, {0x07, 0x23, 0x00, 0x01}), 3, 1, {C, D, C}});
    // After the move 5 rows up, the runs and the line end that follow are read but draw nothing,
    // and the stream must still reach its end mark.
    G.push_back({"RLE8: a move past the top drops the rest",
                 Rle(8, 2, 2, {0x01, 0x01, 0x00, 0x02, 0x00, 0x05, 0x02, 0x02, 0x00, 0x00, 0x02, 0x03, 0x00, 0x01}),
                 2, 2, {A, A, B, A}});
    G.push_back({"RLE8: a move past the row's end", Rle(8, 2, 2, {0x00, 0x02, 0x09, 0x01, 0x01, 0x03, 0x00, 0x01}),
                 2, 2, {A, A, A, A}});
    return G;
}

struct TBad {
    const char* Name;
    TBmpFile File;
};

// Each file is meant to be refused for the fault in its name; the rest of it is kept valid where
// it can be, so that another check does not refuse it first.
std::vector<TBad> BadFiles()
{
    std::vector<TBad> Bad;
    // Change starts from a valid 2 x 2 bitmap of 70 bytes (14 + 40 + 16) and may alter fields or
    // replace the whole file.
    auto Add = [&](const char* Name, auto Change) {
        TBmpFile F = Rgb24(40);
        Change(F);
        Bad.push_back({Name, F});
    };
    Add("empty", [](TBmpFile& F) { F.Keep = 0; });
    Add("file header cut short", [](TBmpFile& F) { F.Keep = 10; });
    Add("info header cut short", [](TBmpFile& F) { F.Keep = 30; });
    Add("V5 header cut short", [](TBmpFile& F) { F.HeaderSize = 124, F.Keep = 100; });
    Add("bad magic", [](TBmpFile& F) { F.Magic = "BA"; });
    Add("an icon's magic", [](TBmpFile& F) { F.Magic = "IC"; });
    Add("header size 0", [](TBmpFile& F) { F.HeaderSize = 0; });
    Add("header size 13", [](TBmpFile& F) { F.HeaderSize = 13; });
    Add("header size past the end", [](TBmpFile& F) { F.HeaderSize = 0xFFFFFFF0; });
    // 13 bytes are left and the second row has 5 of the 6 its pixels need. With 14 the file is a
    // good one, see the unpadded row above.
    Add("rows cut short", [](TBmpFile& F) { F.Data.resize(F.Data.size() - 3); });
    Add("a row missing", [](TBmpFile& F) { F.Data.resize(8); });
    Add("no pixels", [](TBmpFile& F) { F.Data.clear(); });
    Add("1-bit rows cut short", [](TBmpFile& F) {
        // 33 pixels need 5 bytes, padded to 8 a row. The 16 bytes given hold two of the three
        // rows, though they would do if the odd pixel were forgotten and a row taken as 4 bytes.
        F.Bits = 1, F.Width = 33, F.Palette = {A, B}, F.Data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        F.Height = 3;
    });
    // The whole palette would end at byte 54 + 1024 = 1078.
    Add("palette cut short", [](TBmpFile& F) { F.Bits = 8, F.Palette = Grey256(), F.Data.clear(), F.Keep = 500; });
    Add("zero width", [](TBmpFile& F) { F.Width = 0; });
    Add("negative width", [](TBmpFile& F) { F.Width = -2; });
    Add("zero height", [](TBmpFile& F) { F.Height = 0; });
    Add("width of 32768", [](TBmpFile& F) { F.Width = 32768; });
    Add("height of 32768", [](TBmpFile& F) { F.Height = 32768; });
    Add("height of -32768", [](TBmpFile& F) { F.Height = -32768; });
    // This height has no positive counterpart in 32 bits, so it must be refused before its sign is
    // turned.
    Add("the lowest height", [](TBmpFile& F) { F.Height = INT32_MIN; });
    Add("the widest width", [](TBmpFile& F) { F.Width = INT32_MAX; });
    // 8192 x 4096 is exactly 2^25, so one more row goes over while both sides stay below 32768.
    Add("more than 2^25 pixels", [](TBmpFile& F) { F.Width = 8192, F.Height = 4097; });
    // The stream is complete in two bytes, so the length of the data cannot give the size away;
    // the limit on pixels has to.
    Add("more than 2^25 pixels in RLE", [](TBmpFile& F) {
        F = Rle(8, 8192, 4097, {0x00, 0x01});
    });
    // Stored as two bytes of 0xFF, which is too wide read as 65535 and negative read as a signed
    // number.
    Add("OS/2 1.x sides too big", [](TBmpFile& F) { F.HeaderSize = 12, F.Width = 65535; });
    Add("0 planes", [](TBmpFile& F) { F.Planes = 0; });
    Add("3 planes", [](TBmpFile& F) { F.Planes = 3; });
    Add("0 bits", [](TBmpFile& F) { F.Bits = 0; });
    Add("3 bits", [](TBmpFile& F) { F.Bits = 3; });
    Add("12 bits", [](TBmpFile& F) { F.Bits = 12; });
    Add("48 bits", [](TBmpFile& F) { F.Bits = 48; });
    Add("64 bits", [](TBmpFile& F) { F.Bits = 64; });
    Add("JPEG inside", [](TBmpFile& F) { F.Compression = 4; });
    Add("PNG inside", [](TBmpFile& F) { F.Compression = 5; });
    Add("compression 99", [](TBmpFile& F) { F.Compression = 99; });
    Add("RLE8 of 4 bits", [](TBmpFile& F) { F = Rle(8, 2, 2, {0x00, 0x01}), F.Bits = 4; });
    Add("RLE4 of 8 bits", [](TBmpFile& F) { F = Rle(4, 2, 2, {0x00, 0x01}), F.Bits = 8; });
    Add("RLE8 of 24 bits", [](TBmpFile& F) { F.Compression = 1; });
    // The stream itself is complete; the negative height alone is at fault.
    Add("RLE top-down", [](TBmpFile& F) { F = Rle(8, 2, -2, {0x02, 0x01, 0x00, 0x01}); });
    Add("bit fields of 8 bits", [](TBmpFile& F) { F = Palette8({0, 0, 0, 0}), F.Compression = 3, F.Masks = {0xE0, 0x1C, 0x03}; });
    Add("bit fields in an OS/2 2.x header", [](TBmpFile& F) { F = Fields(16, {0xF800, 0x07E0, 0x1F}, {0, 0}, 64); });
    // 0xF0F0 is two groups of 4 bits with a hole between them.
    Add("a field not of contiguous bits", [](TBmpFile& F) { F = Fields(16, {0xF0F0, 0x0F00, 0x000F}, {0, 0}); });
    // The red mask covers bits 16 to 20 of a pixel that has bits 0 to 15.
    Add("a field past the pixel", [](TBmpFile& F) { F = Fields(16, {0x1F0000, 0x07E0, 0x001F}, {0, 0}); });
    // The masks take bytes 54 to 65, so a cut at 60 falls inside the second.
    Add("bit fields cut short", [](TBmpFile& F) { F = Fields(32, {0xFF0000, 0xFF00, 0xFF}, {0, 0, 0, 0}), F.Keep = 60; });
    // The file is 70 bytes long, so this is the first offset beyond its end.
    Add("offset past the end", [](TBmpFile& F) { F.Offset = 14 + 40 + 16 + 1; });
    Add("offset far past the end", [](TBmpFile& F) { F.Offset = 0xFFFFFFFF; });
    Add("offset inside the file header", [](TBmpFile& F) { F.Offset = 2; });
    Add("offset inside the info header", [](TBmpFile& F) { F.Offset = 14 + 20; });
    // Byte 54 would be right after a 40-byte header, but a V5 header runs to byte 138.
    Add("offset inside a V5 header", [](TBmpFile& F) { F.HeaderSize = 124, F.Offset = 14 + 40; });
    Add("offset inside the bit fields", [](TBmpFile& F) {
        F = Fields(32, {0xFF0000, 0xFF00, 0xFF}, {0, 0, 0, 0}), F.Offset = 14 + 40 + 8;
    });
    // A palette may be ended early by the pixels, but not before one whole colour: here 3 of its 4
    // bytes fit.
    Add("offset before the palette's first colour", [](TBmpFile& F) { F = Palette8({0, 0, 0, 0}), F.Offset = 14 + 40 + 3; });
    Add("offset before an OS/2 1.x palette's first colour", [](TBmpFile& F) {
        F.HeaderSize = 12, F.Bits = 8, F.Palette = Grey256(), F.Data = {0, 0, 0, 0, 0, 0, 0, 0}, F.Offset = 14 + 12 + 2;
    });
    // Both rows are filled, and the file is still refused for want of the end mark 0x00, 0x01.
    Add("RLE without an end of bitmap", [](TBmpFile& F) { F = Rle(8, 2, 2, {0x02, 0x01, 0x00, 0x00, 0x02, 0x02}); });
    Add("RLE cut inside a run", [](TBmpFile& F) { F = Rle(8, 2, 2, {0x02}); });
    Add("RLE cut inside an absolute run", [](TBmpFile& F) { F = Rle(8, 4, 1, {0x00, 0x04, 0x01, 0x02}); });
    Add("RLE4 cut inside an absolute run", [](TBmpFile& F) { F = Rle(4, 8, 1, {0x00, 0x08, 0x12, 0x34}); });
    // An odd count of bytes is followed by one of padding, and unlike the padding of plain rows it
    // may not be left out.
    Add("RLE cut before an absolute run's padding", [](TBmpFile& F) { F = Rle(8, 4, 1, {0x00, 0x03, 0x01, 0x02, 0x03}); });
    Add("RLE cut inside a move", [](TBmpFile& F) { F = Rle(8, 4, 2, {0x00, 0x02, 0x01}); });
    Add("RLE with no data", [](TBmpFile& F) { F = Rle(8, 4, 2, {}); });
    return Bad;
}

// Compares whole 32-bit pixels, so the byte above red must be 0 too. Rows are taken one by one,
// with no need for them to adjoin in memory.
std::vector<std::uint32_t> PixelsOf(const TPixels& P)
{
    std::vector<std::uint32_t> V;
    for (int Y = 0; Y < P.Height(); ++Y)
        V.insert(V.end(), P.Row(Y), P.Row(Y) + P.Width());
    return V;
}

// Reads a file held in memory as a stream would, noting what it is asked.
struct TReader {
    // Held by reference, so the file must be a named vector that outlives the reader.
    const std::vector<std::uint8_t>& File;
    std::size_t At = 0, Largest = 0;
    // Set by the first request for more than is left and never cleared, so one look at the end of
    // a test covers the whole decoding.
    bool PastEnd = false;

    // The function returned points back to this object, which has to stay in place while it is
    // used and afterwards holds what was noted.
    TByteReader Next()
    {
        return [this](void* To, std::size_t Count) {
            // Noted before the check, so a request that is refused counts too.
            Largest = std::max(Largest, Count);
            // At never exceeds the file's size, so the subtraction cannot wrap, as At + Count
            // might with a huge Count. A refused request copies nothing and leaves At where it
            // was.
            if (Count > File.size() - At) {
                PastEnd = true;
                return false;
            }
            std::memcpy(To, File.data() + At, Count);
            At += Count;
            return true;
        };
    }
};

// The message of the refusal, or a word no refusal uses when the file was decoded. An exception of
// another type passes through and fails the test.
std::string Refusal(const std::vector<std::uint8_t>& File)
{
    try {
        DecodeBmp(File.data(), File.size());
    } catch (const EInvalidGraphic& E) {
        return E.Message();
    }
    return "decoded";
}

class GoodBmp : public testing::TestWithParam<TGood> {};

TEST_P(GoodBmp, GivesItsPixelsFromMemoryAndFromAReader)
{
    const TGood& G = GetParam();
    const std::vector<std::uint8_t> File = G.File.Bytes();
    TPixels P = DecodeBmp(File.data(), File.size());
    // Asserted, because the rows of an empty result could not be read below.
    ASSERT_TRUE(P);
    EXPECT_EQ(P.Width(), G.Width);
    EXPECT_EQ(P.Height(), G.Height);
    EXPECT_EQ(PixelsOf(P), G.Pixels);

    TReader R{File};
    TPixels Streamed = DecodeBmp(R.Next(), File.size());
    EXPECT_EQ(PixelsOf(Streamed), G.Pixels);
    EXPECT_FALSE(R.PastEnd);
}

// Test names may hold only letters, digits and underscores, so the rest is replaced. Two names in
// the table must not differ in punctuation alone, or they would become the same test.
INSTANTIATE_TEST_SUITE_P(Kinds, GoodBmp, testing::ValuesIn(GoodFiles()), [](const auto& Info) {
    std::string Name;
    for (const char* C = Info.param.Name; *C; ++C)
        Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
    return Name;
});

class BadBmp : public testing::TestWithParam<TBad> {};

TEST_P(BadBmp, IsRefusedFromMemoryAndFromAReader)
{
    const std::vector<std::uint8_t> File = GetParam().File.Bytes();
    // The message is checked once, from memory; from a reader the type of the exception is enough.
    EXPECT_EQ(Refusal(File), "Bitmap image is not valid");
    TReader R{File};
    EXPECT_THROW(DecodeBmp(R.Next(), File.size()), EInvalidGraphic);
    EXPECT_FALSE(R.PastEnd);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadBmp, testing::ValuesIn(BadFiles()), [](const auto& Info) {
    std::string Name;
    for (const char* C = Info.param.Name; *C; ++C)
        Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
    return Name;
});

TEST(Bmp, EveryCutOfAGoodFileIsRefusedWithoutReadingPastIt)
{
    // Each kind cut at every length: refused, or (the last row's padding of
    // at most 3 bytes gone) the same picture; the reader never asked past
    // the cut.
    for (const TGood& G : GoodFiles()) {
        const std::vector<std::uint8_t> Whole = G.File.Bytes();
        for (std::size_t Keep = 0; Keep < Whole.size(); ++Keep) {
            const std::vector<std::uint8_t> Cut(Whole.begin(), Whole.begin() + std::ptrdiff_t(Keep));
            TReader R{Cut};
            try {
                TPixels P = DecodeBmp(R.Next(), Cut.size());
                // A cut that decodes may have lost 3 bytes at most: of the 70-byte file of 24
                // bits, 68 and 69 bytes still decode, while 67 must not.
                EXPECT_GE(Keep + 3, Whole.size()) << G.Name << " cut to " << Keep;
                EXPECT_EQ(PixelsOf(P), G.Pixels) << G.Name << " cut to " << Keep;
            } catch (const EInvalidGraphic&) {
            }
            EXPECT_FALSE(R.PastEnd) << G.Name << " cut to " << Keep;
        }
    }
}

TEST(Bmp, AReaderThatRunsDryIsRefused)
{
    // The file shrank after its size was taken.
    const std::vector<std::uint8_t> Whole = Rgb24(40).Bytes();
    // 60 bytes hold the headers and the 6 pixel bytes of the first stored row; the decoder is told
    // there are 70.
    const std::vector<std::uint8_t> Left(Whole.begin(), Whole.begin() + 60);
    TReader R{Left};
    EXPECT_THROW(DecodeBmp(R.Next(), Whole.size()), EInvalidGraphic);
    // Shows that the reader's failure caused the refusal, not a check of the size beforehand.
    EXPECT_TRUE(R.PastEnd);
}

TEST(Bmp, IsReadARowAtATime)
{
    // 2000 x 40 at 24 bits: 6000-byte rows, never more than one asked at once.
    TBmpFile F;
    // The gap is longer than a row, so skipping it in one request would break the limit below.
    // Rows of 6000 bytes need no padding.
    F.Width = 2000, F.Height = 40, F.Gap = 10000;
    // Pixel number I / 3 has that number modulo 251 in all three channels. 2000 is no multiple of
    // 251, so neighbouring rows differ and a row out of place shows.
    for (int I = 0; I < 6000 * 40; ++I)
        F.Data.push_back(std::uint8_t(I / 3 % 251));
    const std::vector<std::uint8_t> File = F.Bytes();
    TReader R{File};
    TPixels P = DecodeBmp(R.Next(), File.size());
    EXPECT_LE(R.Largest, 6000u);
    EXPECT_EQ(R.At, File.size());
    // The top row is the file's last; its first pixel is number 2000 * 39.
    const std::uint32_t V = 2000 * 39 % 251;
    EXPECT_EQ(P.Row(0)[0], V << 16 | V << 8 | V);
    // The bottom row is the first stored, so its second pixel is number 1.
    EXPECT_EQ(P.Row(39)[1], 0x010101u);
}

TEST(Bmp, TheLargestSidesLoad)
{
    for (auto [W, H] : {std::pair{MaxBmpSide, 1}, std::pair{1, MaxBmpSide}}) {
        TBmpFile F;
        F.Bits = 8, F.Width = W, F.Height = H, F.ColoursUsed = 2, F.Palette = {A, B};
        // Rows are padded to 4 bytes: a width of 1 still takes 4 a row. The product is formed in
        // size_t.
        F.Data.assign(std::size_t((W + 3) / 4 * 4) * H, 1);
        // The first stored byte is the bottom left pixel, the only one of colour A; finding it
        // there and B at the opposite corner shows that both ends of the long side were reached.
        F.Data[0] = 0;
        const std::vector<std::uint8_t> File = F.Bytes();
        TPixels P = DecodeBmp(File.data(), File.size());
        ASSERT_EQ(P.Width(), W);
        ASSERT_EQ(P.Height(), H);
        EXPECT_EQ(P.Row(H - 1)[0], A);
        EXPECT_EQ(P.Row(0)[W - 1], B);
    }
}

} // namespace
