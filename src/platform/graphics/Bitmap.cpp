#include "graphics/Bitmap.h"

#include "graphics/BackingStore.h"
#include "graphics/Bmp.h"
#include "core/Exceptions.h"
#include "graphics/Png.h"
#include "core/SysUtils.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

struct TVariant {
    const void* Png;
    std::size_t Size;
};

// Built-in pictures drawn for larger scales, by picture and scale: data
// registered before main, not a cache.
std::map<std::pair<const void*, int>, TVariant>& Variants()
{
    static std::map<std::pair<const void*, int>, TVariant> Table;
    return Table;
}


} // namespace

// Draws on the bitmap's own pixels; where they are shown in place and
// something else was drawn over them there, it takes a copy of its own first.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* Owner) : FOwner(Owner) {}
    int Scale() override { return FOwner->Scale(); }

protected:
    TBitmap* Bitmap() override { return FOwner; }
    const TPixels* Target() override { return FOwner->FPixels ? &FOwner->FPixels : nullptr; }
    TRect ClipRect() override { return Rect(0, 0, FOwner->Width(), FOwner->Height()); }
    void BeforeDrawing(const TRect& Device) override
    {
        Own(Device);
        FOwner->Change();
    }
    void BeforeReading(const TRect& Device) override { Own(Device); }

private:
    void Own(const TRect& Device)
    {
        TBackingStore* Store = FOwner->FShownIn;
        if (Store && Store->Saved(OffsetRect(Device, Store->Place().Left, Store->Place().Top)))
            Store->EndShowing();
    }
    TBitmap* FOwner;
};

void RegisterPictureVariant(const void* Base, int Scale, const void* Png, std::size_t Size)
{
    Variants()[{Base, Scale}] = TVariant{Png, Size};
}

TBitmap::TBitmap(int Scale)
    : FScale(Scale < 1 ? 1 : Scale), FAsked(FScale), FCanvas(std::make_unique<TBitmapCanvas>(this))
{
    Change();
}

void TBitmap::Change()
{
    static std::atomic<std::uint64_t> Last{0};
    FChanges = ++Last;
}

TBitmap::~TBitmap()
{
    if (FShownIn)
        FShownIn->Forget(*this);
}

int TBitmap::Width() const { return FPixels.Width() / FScale; }
int TBitmap::Height() const { return FPixels.Height() / FScale; }

TCanvas* TBitmap::Canvas() { return FCanvas.get(); }

const TPixels& TBitmap::Pixels()
{
    if (FShownIn && FShownIn->Saved(FShownIn->Place()))
        FShownIn->EndShowing();
    // Handed out writable: what was made from them before may be stale.
    Change();
    return FPixels;
}

void TBitmap::Adopt(TPixels Picture, int Scale)
{
    if (FShownIn)
        FShownIn->Forget(*this);
    FShownIn = nullptr;
    FPixels = std::move(Picture);
    FScale = Scale;
    Change();
}

void TBitmap::SetSize(int W, int H)
{
    TPixels Resized;
    if (W > 0 && H > 0) {
        Resized = TPixels(W * FScale, H * FScale);
        FillPixels(Resized, Resized.Area(), 0xFFFFFF);
        const TPixels& Old = Pixels();
        CopyPixels(Old, Old.Area(), Resized, 0, 0);
    }
    Adopt(std::move(Resized), FScale);
}

void TBitmap::LoadFromMemory(const void* Data, std::size_t Size)
{
    if (FAsked > 1) {
        auto Found = Variants().find({Data, FAsked});
        if (Found != Variants().end())
            if (TPixels Drawn = DecodePngPixels(Found->second.Png, Found->second.Size)) {
                Adopt(std::move(Drawn), FAsked);
                return;
            }
    }
    // Held at its own pixels: what draws it enlarges it, and a copy made
    // with Assign holds the copy's.
    Adopt(DecodeBmp(Data, Size), 1);
}

void TBitmap::LoadFromFile(const std::string& FileName)
{
    // Opened here, so that "cannot open" and "not a bitmap" stay apart.
    std::FILE* File = std::fopen(NativeFileName(FileName).c_str(), "rb");
    if (!File)
        throw EFOpenError(Format("Cannot open file %s", FileName));
    struct stat Info {};
    TPixels Decoded;
    // The stream's buffer, outliving its closing: stdio's own is a page, and
    // a board image of a megabyte would take 260 reads of the file.
    constexpr std::size_t ReadAhead = std::size_t(1) << 16;
    std::unique_ptr<char[]> Buffer;
    try {
        if (fstat(fileno(File), &Info) == 0 && S_ISREG(Info.st_mode)) {
            // Decoded as it is read, a row at a time, straight into its
            // pixels: the file held whole would be more memory touched for
            // the first time at start-up.
            Buffer = std::make_unique_for_overwrite<char[]>(ReadAhead);
            std::setvbuf(File, Buffer.get(), _IOFBF, ReadAhead);
            Decoded = DecodeBmp([File](void* To, std::size_t Count) { return std::fread(To, 1, Count, File) == Count; },
                                std::size_t(Info.st_size));
        } else {
            // Not a plain file (a directory opens but cannot be read): what
            // it gives, whole.
            std::vector<char> Bytes;
            char Chunk[65536];
            std::size_t Got = 0;
            while ((Got = std::fread(Chunk, 1, sizeof Chunk, File)) > 0)
                Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
            if (std::ferror(File))
                Bytes.clear();
            Decoded = DecodeBmp(Bytes.data(), Bytes.size());
        }
    } catch (...) {
        std::fclose(File);
        throw;
    }
    std::fclose(File);
    Adopt(std::move(Decoded), 1);
}

void TBitmap::Assign(TBitmap* Source)
{
    if (Source == this)
        return;
    if (!Source) {
        Adopt(TPixels(), FAsked);
        return;
    }
    const TPixels& From = Source->Pixels();
    // A picture held at fewer pixels than this bitmap's is copied enlarged.
    const bool Enlarge = From && Source->FScale < FAsked && FAsked % Source->FScale == 0;
    const int K = Enlarge ? FAsked / Source->FScale : 1;
    TPixels Copy(From.Width() * K, From.Height() * K);
    CopyEnlarged(From, K, 0, 0, Copy, Copy.Area());
    Adopt(std::move(Copy), Enlarge ? FAsked : Source->FScale);
}
