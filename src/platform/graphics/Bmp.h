// Windows bitmap files decoded into pictures, read in order a row at a time:
// the file is never held whole.
//
// Loaded: 1, 2, 4, 8, 16 (and 15), 24 and 32 bits a pixel; uncompressed,
// RLE8 (8 bits), RLE4 (4 bits) and bit fields (with alpha or not, 16 bits
// or more); bottom-up, or top-down (a negative height) when uncompressed;
// the OS/2 1.x (12-byte) and 2.x (16..64-byte) headers and the Windows ones
// (40, 52, 56, 108, 124 bytes, or any other of 40 or more).
// Colours come out as SDL's conversion to 0x00RRGGBB gives them:
//  - a field of fewer than 8 bits is scaled by V * 255 / Max, rounded down,
//    except green in 5-6-5, which SDL's own table makes 4 * V + V / 24; a
//    field of more than 8 bits keeps its top 8; a missing field gives 0;
//  - 16 bits with no fields are 5-5-5; bit fields all 0 are SDL's defaults
//    (5-6-5 for 16 bits, 8-8-8 above);
//  - the alpha field, and the top byte of 32 uncompressed bits, are
//    dropped, not blended;
//  - a palette index past the palette's end gives black; a palette ends
//    where the pixels start if that comes before its count of colours; in
//    an RLE file the pixels no run reaches keep the palette's first colour.
// Refused: planes other than 1; a side of 0 or more than MaxBmpSide pixels,
// or more than MaxBmpPixels in all; fields not of contiguous bits or outside
// the pixel; a pixel-data offset inside the headers or bit fields, before a
// palette's first colour, or past the end; fewer bytes than the rows need
// (the last row's padding may be missing); an RLE file that ends before its
// end-of-bitmap mark. RLE runs and moves past a row's end or past the
// picture's top are clipped.
#pragma once

#include "graphics/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads the next Count bytes into To, or says false when the file has fewer.
using TByteReader = std::function<bool(void* To, std::size_t Count)>;

// The largest bitmap decoded: a side, and the pixels in all (128 MB of picture).
constexpr int MaxBmpSide = 32767;
constexpr std::int64_t MaxBmpPixels = std::int64_t(1) << 25;

// Decodes a Windows bitmap file of Size bytes read in order through Next into a new picture
// of its own pixels, never asking Next past Size. EInvalidGraphic("Bitmap image is not valid")
// for anything else.
TPixels DecodeBmp(const TByteReader& Next, std::size_t Size);
// The same from a file held in memory.
TPixels DecodeBmp(const void* Data, std::size_t Size);
