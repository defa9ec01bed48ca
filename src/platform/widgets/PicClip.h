// A picture cut into a grid of equal cells, drawn one cell at a time.
#pragma once

#include "widgets/Controls.h"
#include "graphics/Bitmap.h"

#include <cstddef>
#include <atomic>
#include <future>
#include <memory>

class TPicClip : public TComponent {
public:
    explicit TPicClip(TComponent* AOwner);
    // Waits for a decoding under way.
    ~TPicClip() override;

    // When a picture given from memory is decoded: on a thread of its own from
    // the start, on one once the window's first frame is out (no hold on
    // background work is on), or on the first use that needs its pixels.
    enum class TDecode { Beside, AfterFirstFrame, WhenFirstNeeded };

    // The picture, decoded by now (waiting for its decoding when need be).
    TBitmap* Picture();
    // The picture from a file held in memory, as TBitmap::LoadFromMemory
    // reads it; Data must stay as long as the clip. A picture that is not
    // valid raises EInvalidGraphic at its first use, once.
    void LoadFromMemory(const void* Data, std::size_t Size, TDecode When = TDecode::Beside);
    // Waits for every picture being decoded on a thread (a failure still
    // comes out at its first use): before anything that starts a process,
    // such as an error box, whose child a running thread could stall.
    static void FinishDecoding();
    int Cols = 1;
    int Rows = 1;
    bool Masked = true;  // only opaque drawing is supported; kept for the form description

    int CellWidth() const;
    int CellHeight() const;
    // Where cell Index (row by row from 0) lies in the picture.
    TRect CellBounds(int Index) const;
    // Cell Index (row by row from 0) with its top-left corner at (X, Y), opaque
    // and unscaled; an index outside the grid draws nothing.
    void Draw(TCanvas* Canvas, int X, int Y, int Index);

private:
    // Finishes a decoding given or under way.
    void Decoded() const;
    // A decoding held until the first frame starts now.
    void HurryDecoding() const;
    TBitmap* FPicture;
    mutable std::future<void> FDecoding;
    // Set when a decoding held until the first frame is wanted at once.
    std::shared_ptr<std::atomic<bool>> FNow = std::make_shared<std::atomic<bool>>(false);
    mutable const void* FPending = nullptr;
    mutable std::size_t FPendingSize = 0;
};
