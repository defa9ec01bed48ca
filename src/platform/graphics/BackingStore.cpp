/*
 * Lets one bitmap's pixels be a view into the window's picture and keeps copies of those that
 * other drawing covers. BeforeDrawing has to run ahead of such drawing, because it copies what the
 * picture holds at that moment; PutBack and PutBackThrough write the copies back. EndShowing joins
 * picture and copies into pixels the bitmap owns. FShown here and FShownIn in the bitmap point at
 * each other and have to change as a pair.
 */
#include "graphics/BackingStore.h"

#include "graphics/Bitmap.h"

#include <algorithm>
#include <new>

namespace {

// The parts of Area that none of Saved covers.
std::vector<TRect> Uncovered(const TRect& Area, const std::vector<std::pair<TRect, TPixels>>& Saved)
{
    pixman_region32_t Left, Piece;
    pixman_region32_init_rect(&Left, Area.Left, Area.Top, unsigned(Area.Width()), unsigned(Area.Height()));
    for (const auto& [Place, Pixels] : Saved) {
        pixman_region32_init_rect(&Piece, Place.Left, Place.Top, unsigned(Place.Width()), unsigned(Place.Height()));
        // Each saved place is cut out of what is left: an Area of (0, 0, 10, 10) with (0, 0, 10,
        // 4) saved leaves (0, 4, 10, 10).
        pixman_region32_subtract(&Left, &Left, &Piece);
        pixman_region32_fini(&Piece);
    }
    int Count = 0;
    const pixman_box32_t* Boxes = pixman_region32_rectangles(&Left, &Count);
    std::vector<TRect> Out;
    for (int I = 0; I < Count; ++I)
        Out.push_back(Rect(Boxes[I].x1, Boxes[I].y1, Boxes[I].x2, Boxes[I].y2));
    pixman_region32_fini(&Left);
    return Out;
}

} // namespace

TBackingStore::~TBackingStore()
{
    // EndShowing allocates before it changes any member, so when that throws FShown still names
    // the bitmap to detach.
    try {
        EndShowing();
    } catch (...) {
        // No memory for its own copy: the bitmap is left empty.
        if (FShown) {
            FShown->FPixels = TPixels();
            FShown->FShownIn = nullptr;
            FShown = nullptr;
        }
    }
}

void TBackingStore::SetPicture(TPixels Picture)
{
    EndShowing();
    FPicture = std::move(Picture);
}

bool TBackingStore::ShowInPlace(TBitmap& Bitmap, int X, int Y)
{
    if (ShowsAt(Bitmap, X, Y))
        return true;
    const TRect Place = Bounds(X, Y, Bitmap.FPixels.Width(), Bitmap.FPixels.Height());
    // A bitmap already in place elsewhere, even at another corner of this picture, has FShownIn
    // set and is refused.
    if (!FPicture || !Bitmap.FPixels || Bitmap.FShownIn || !FPicture.Area().Contains(Place))
        return false;
    EndShowing();
    TPixels View = FPicture.View(Place);
    Bitmap.FPixels = std::move(View);
    Bitmap.FShownIn = this;
    FShown = &Bitmap;
    FPlace = Place;
    return true;
}

bool TBackingStore::ShowsAt(const TBitmap& Bitmap, int X, int Y) const
{
    return FShown == &Bitmap && FPlace.Left == X && FPlace.Top == Y;
}

void TBackingStore::EndShowing()
{
    if (!FShown)
        return;
    TPixels Own = TPixels::Uncleared(FPlace.Width(), FPlace.Height());
    CopyPixels(FPicture, FPlace, Own, 0, 0);
    // The saved pieces go on last, over whatever else was drawn there; a piece at column 30 of a
    // place starting at 20 lands at column 10.
    for (const auto& [Place, Pixels] : FSaved)
        CopyPixels(Pixels, Pixels.Area(), Own, Place.Left - FPlace.Left, Place.Top - FPlace.Top);
    ForgetSaved();
    FShown->FPixels = std::move(Own);
    FShown->FShownIn = nullptr;
    FShown = nullptr;
}

void TBackingStore::Forget(const TBitmap& Bitmap)
{
    if (FShown != &Bitmap)
        return;
    FShown = nullptr;
    ForgetSaved();
}

void TBackingStore::ForgetSaved()
{
    // Pieces may be views into FRoom, so they go before the memory does.
    FSaved.clear();
    FRoom.reset();
    FRoomPixels = FRoomUsed = FWanted = 0;
}

TPixels TBackingStore::RoomFor(int Width, int Height)
{
    const std::size_t Pixels = std::size_t(Width) * std::size_t(Height);
    // Counted even when the piece does not fit, so that AllPutBack learns the whole demand.
    FWanted += Pixels;
    if (Pixels > FRoomPixels - FRoomUsed)
        return TPixels::Uncleared(Width, Height);
    TPixels Piece = TPixels::View(FRoom.get() + FRoomUsed, Width, Height, Width * 4);
    FRoomUsed += Pixels;
    return Piece;
}

void TBackingStore::AllPutBack()
{
    FRoomUsed = 0;
    // A 400 x 200 place allows 20000 pixels at most, so a round that wanted 30000 asks for a room
    // of 20000.
    const std::size_t Most = std::size_t(FPlace.Width()) * std::size_t(FPlace.Height()) / 4;
    const std::size_t Wanted = std::min(FWanted, Most);
    FWanted = 0;
    if (Wanted <= FRoomPixels)
        return;
    FRoom.reset();
    FRoomPixels = 0;
    // Cleared, so that its pages are touched now rather than while saving;
    // without the memory, pieces keep getting their own.
    try {
        FRoom = std::make_unique<std::uint32_t[]>(Wanted);
        FRoomPixels = Wanted;
    } catch (const std::bad_alloc&) {
    }
}

void TBackingStore::BeforeDrawing(const TRect& Area)
{
    if (!FShown)
        return;
    const TRect Under = IntersectRect(Area, FPlace);
    if (Under.IsEmpty())
        return;
    // Saving only uncovered parts keeps the pieces disjoint and stops foreign drawing from being
    // copied as the bitmap's pixels.
    for (const TRect& Part : Uncovered(Under, FSaved)) {
        TPixels Copy = RoomFor(Part.Width(), Part.Height());
        CopyPixels(FPicture, Part, Copy, 0, 0);
        FSaved.emplace_back(Part, std::move(Copy));
    }
}

void TBackingStore::PutBack(const TRect& Area)
{
    for (auto It = FSaved.begin(); It != FSaved.end();) {
        const TRect Common = IntersectRect(It->first, Area);
        if (Common.IsEmpty()) {
            ++It;
            continue;
        }
        // Those pixels stay saved until the whole piece is back: they are
        // still the bitmap's, whatever is drawn over them afterwards.
        CopyPixels(It->second, Rect(Common.Left - It->first.Left, Common.Top - It->first.Top,
                                    Common.Right - It->first.Left, Common.Bottom - It->first.Top),
                   FPicture, Common.Left, Common.Top);
        // Partial returns do not add up: two calls that each cover half a piece leave it saved.
        if (Common == It->first)
            It = FSaved.erase(It);
        else
            ++It;
    }
    if (FSaved.empty())
        AllPutBack();
}

bool TBackingStore::Saved(const TRect& Area) const
{
    return std::any_of(FSaved.begin(), FSaved.end(),
                       [&](const auto& Piece) { return !IntersectRect(Piece.first, Area).IsEmpty(); });
}

void TBackingStore::PutBackThrough(const TRegion& Region, int X, int Y, const TRect& Clip)
{
    // Pieces stay in FSaved even where Region covers them whole, so BeforeDrawing will not copy
    // those pixels again.
    for (const auto& [Place, Pixels] : FSaved)
        if (const TRect Common = IntersectRect(Place, Clip); !Common.IsEmpty())
            CopyRegion(Pixels, Place.Left, Place.Top, FPicture, Region, X, Y, Common);
}
