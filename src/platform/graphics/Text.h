// Text drawn onto pictures: faces found by fontconfig, glyphs rasterised by
// FreeType once per face and size into 8-bit coverage masks, and composited
// through pixman. Nothing is written to disk: fontconfig keeps its own cache.
#pragma once

#include "graphics/Pixels.h"
#include "core/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A face at a size: a family name as fontconfig takes it, its em in device
// pixels, bold or regular.
struct TFace {
    std::string Name;
    int PixelHeight = 13;
    bool Bold = false;
    auto operator<=>(const TFace&) const = default;
};

class TTextEngine {
public:
    TTextEngine();
    // Waits for PrepareBeside's thread, then frees every face and glyph.
    ~TTextEngine();
    TTextEngine(const TTextEngine&) = delete;
    TTextEngine& operator=(const TTextEngine&) = delete;

    // Width and height of Utf8's box as drawn, in device pixels: from the
    // leftmost of the pen's start and the ink to the rightmost of its end and
    // the ink, by the face's line height. EOutOfResources when no font file
    // can be found or opened for the face.
    TPoint Measure(const TFace& Face, const std::string& Utf8);
    // The pixels drawing Utf8 may change with its box's top-left at (0, 0);
    // empty for a text without ink.
    TRect InkBox(const TFace& Face, const std::string& Utf8);
    // Draws Utf8 in Pixel (0x00RRGGBB) over To, its box's top-left at (X, Y),
    // changing no pixel outside Clip; returns the part of Clip it changed.
    // The byte above red of a changed pixel is pixman's, not kept at 0.
    // Before, when given, hears of each glyph's part of Clip just before
    // that glyph is drawn there.
    TRect Draw(const TPixels& To, const TRect& Clip, int X, int Y, const TFace& Face, const std::string& Utf8,
               std::uint32_t Pixel, const std::function<void(const TRect&)>& Before = {});
    // Reads fontconfig's configuration, opens the faces and renders the
    // glyphs of these texts on a thread while the caller goes on. Every
    // other call waits for it first; what failed there is tried again then.
    void PrepareBeside(std::vector<std::pair<TFace, std::string>> Texts);
    // Waits for PrepareBeside's thread, if one runs: before anything forks,
    // whose child would inherit fontconfig's and FreeType's locks as held.
    void FinishPreparing();
    // The font file fontconfig picks for a family, bold or regular; empty
    // when none.
    std::string FileFor(const std::string& Name, bool Bold);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
