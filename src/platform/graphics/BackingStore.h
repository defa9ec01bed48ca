// A window's picture as the widgets draw on it, and the one bitmap that may
// be shown there in place.
#pragma once

#include "graphics/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TBitmap;

// A bitmap shown in place has no pixels of its own: they are a view of its
// place in the picture, so what is drawn on it is on the window at once.
// What anything else draws over that place first saves the bitmap's pixels
// from under it; drawing the bitmap there again puts them back.
class TBackingStore {
public:
    TBackingStore() = default;
    // The bitmap shown in place takes its pixels back (nothing is lost
    // unless memory runs out: then it is left empty). Throws nothing.
    ~TBackingStore();
    TBackingStore(const TBackingStore&) = delete;
    TBackingStore& operator=(const TBackingStore&) = delete;

    const TPixels& Picture() const { return FPicture; }
    // The window's picture from now on. The bitmap shown in the old one
    // takes its pixels back first, while the old one is still there.
    void SetPicture(TPixels Picture);

    // Bitmap, whose pixels have just been copied whole to device (X, Y) of
    // the picture, is shown there in place from now on; false, and nothing
    // changes, where it does not fit or holds another kind of pixel.
    bool ShowInPlace(TBitmap& Bitmap, int X, int Y);
    // Whether Bitmap is shown in place with its corner at device (X, Y).
    bool ShowsAt(const TBitmap& Bitmap, int X, int Y) const;
    // Whether Bitmap is the one shown in place; by its address alone, so
    // that a bitmap already gone may be asked about.
    bool Shows(const TBitmap* Bitmap) const { return Bitmap && FShown == Bitmap; }
    // The bitmap shown in place, if any, takes its pixels back.
    void EndShowing();

    // Area (device pixels) of the picture is about to be drawn on by
    // something other than the bitmap shown there: its pixels there are
    // saved, unless they were already.
    void BeforeDrawing(const TRect& Area);
    // The bitmap's pixels belong on the picture again in Area: what was
    // saved from under it there goes back.
    void PutBack(const TRect& Area);
    // Whether any of the bitmap's pixels in Area lie saved, not in the picture.
    bool Saved(const TRect& Area) const;
    // Puts back what was saved from under the bitmap in the pixels of
    // Region, moved by device (X, Y), inside Clip.
    void PutBackThrough(const TRegion& Region, int X, int Y, const TRect& Clip);
    // Where the bitmap shown in place lies, in device pixels.
    TRect Place() const { return FPlace; }

private:
    friend class TBitmap;
    // The bitmap goes away: nothing of it is kept.
    void Forget(const TBitmap& Bitmap);
    // Nothing saved is kept, nor the room for it.
    void ForgetSaved();
    // Room for Width x Height pixels to be saved in.
    TPixels RoomFor(int Width, int Height);
    // Nothing lies saved any more: the room is free again.
    void AllPutBack();
    TPixels FPicture;
    TBitmap* FShown = nullptr;
    TRect FPlace;  // device pixels of the picture
    // The saved pixels lie in one room of memory already touched, made as
    // large as the last round of saving asked for (up to a quarter of the
    // place), so that the next round, a winner's banner again, takes no
    // page faults; what does not fit gets memory of its own.
    std::unique_ptr<std::uint32_t[]> FRoom;
    std::size_t FRoomPixels = 0, FRoomUsed = 0, FWanted = 0;
    // The bitmap's pixels from under what was drawn over them, by place in
    // the picture; no two overlap.
    std::vector<std::pair<TRect, TPixels>> FSaved;
};
