#include "widgets/PicClip.h"

#include "core/Background.h"
#include "widgets/Forms.h"

#include <set>

namespace {

// The clips whose pictures are being decoded on a thread; only the thread
// that loads and draws them reads or changes this.
std::set<TPicClip*>& Decoding()
{
    static std::set<TPicClip*> Clips;
    return Clips;
}

} // namespace

void TPicClip::FinishDecoding()
{
    for (TPicClip* Clip : Decoding())
        Clip->HurryDecoding();
    for (TPicClip* Clip : Decoding())
        Clip->FDecoding.wait();
    Decoding().clear();
}

TPicClip::TPicClip(TComponent* AOwner) : TComponent(AOwner), FPicture(new TBitmap(Screen->Scale().Device())) {}

TPicClip::~TPicClip()
{
    // The thread writes into the picture until it is done.
    if (FDecoding.valid()) {
        HurryDecoding();
        FDecoding.wait();
    }
    Decoding().erase(this);
    delete FPicture;
}

void TPicClip::LoadFromMemory(const void* Data, std::size_t Size, TDecode When)
{
    Decoded();
    FPending = nullptr;
    if (When == TDecode::WhenFirstNeeded) {
        FPending = Data;
        FPendingSize = Size;
        return;
    }
    // Nothing else touches the picture until Decoded has waited for it.
    TBitmap* Picture = FPicture;
    const bool Later = When == TDecode::AfterFirstFrame;
    FDecoding = std::async(std::launch::async, [Picture, Data, Size, Later, Now = FNow] {
        if (Later)
            WaitWhileBackgroundWorkHeld(*Now);
        Picture->LoadFromMemory(Data, Size);
    });
    Decoding().insert(this);
}

void TPicClip::Decoded() const
{
    if (FDecoding.valid()) {
        HurryDecoding();
        Decoding().erase(const_cast<TPicClip*>(this));
        FDecoding.get();  // a failure comes out here, once
    }
    if (FPending) {
        const void* Data = FPending;
        FPending = nullptr;
        FPicture->LoadFromMemory(Data, FPendingSize);
    }
}

void TPicClip::HurryDecoding() const
{
    *FNow = true;
    WakeBackgroundWaiters();
}

TBitmap* TPicClip::Picture()
{
    Decoded();
    return FPicture;
}

int TPicClip::CellWidth() const
{
    Decoded();
    return Cols > 0 ? FPicture->Width() / Cols : 0;
}

int TPicClip::CellHeight() const
{
    Decoded();
    return Rows > 0 ? FPicture->Height() / Rows : 0;
}

TRect TPicClip::CellBounds(int Index) const
{
    int W = CellWidth(), H = CellHeight();
    return Bounds(W * (Index % Cols), H * (Index / Cols), W, H);
}

void TPicClip::Draw(TCanvas* Canvas, int X, int Y, int Index)
{
    if (!Canvas || Index < 0 || Index >= Cols * Rows)
        return;
    TRect Cell = CellBounds(Index);
    Canvas->CopyRect(Bounds(X, Y, Cell.Width(), Cell.Height()), FPicture->Canvas(), Cell);
}
