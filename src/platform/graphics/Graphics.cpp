#include "Graphics.h"

#include "Exceptions.h"
#include "Fonts.h"
#include "Images.h"
#include "SysUtils.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr Uint32 PixelFormat = SDL_PIXELFORMAT_RGB888;

Uint32 MapColor(SDL_Surface* S, TColor C)
{
    return SDL_MapRGB(S->format, GetRValue(C), GetGValue(C), GetBValue(C));
}

SDL_Rect ToSDL(const TRect& R) { return SDL_Rect{R.Left, R.Top, R.Width(), R.Height()}; }

TRect Offset(TRect R, TPoint By)
{
    return Rect(R.Left + By.X, R.Top + By.Y, R.Right + By.X, R.Bottom + By.Y);
}

// A run of pixels of one colour, four at a time where it is long enough:
// the runs of a ring are a dozen pixels or so, too short for a library call.
void FillPixels(Uint32* To, Uint32 Colour, int Count)
{
    const Uint32 Four[4] = {Colour, Colour, Colour, Colour};
    for (; Count >= 4; Count -= 4, To += 4)
        std::memcpy(To, Four, sizeof Four);
    for (; Count > 0; --Count)
        *To++ = Colour;
}

int TheDpi = 96;

struct TVariant {
    const void* Png;
    std::size_t Size;
};

std::map<std::pair<const void*, int>, TVariant>& Variants()
{
    static std::map<std::pair<const void*, int>, TVariant> Table;
    return Table;
}

// A copy between surfaces of one 32-bit format, row by row, K times as large
// (DR is SR times K; each pixel becomes K x K equal ones). SDL's own copy
// slows to eight bytes a step unless both sides are 16-byte aligned, which
// squares at odd device offsets never are. False: not such a case.
bool CopyRows(SDL_Surface* From, const SDL_Rect& SR, SDL_Surface* To, const SDL_Rect& DR, int K = 1)
{
    if (K < 1 || DR.w != SR.w * K || DR.h != SR.h * K || From->format->format != To->format->format ||
        From->format->BytesPerPixel != 4 || SR.x < 0 || SR.y < 0 || DR.x < 0 || DR.y < 0 || SR.x + SR.w > From->w ||
        SR.y + SR.h > From->h || DR.x + DR.w > To->w || DR.y + DR.h > To->h || SDL_MUSTLOCK(From) || SDL_MUSTLOCK(To))
        return false;
    SDL_Rect Clip;
    SDL_GetClipRect(To, &Clip);
    if (DR.x < Clip.x || DR.y < Clip.y || DR.x + DR.w > Clip.x + Clip.w || DR.y + DR.h > Clip.y + Clip.h)
        return false;
    for (int Y = 0; Y < SR.h; ++Y) {
        const auto* Source = static_cast<const Uint8*>(From->pixels) + (SR.y + Y) * From->pitch + SR.x * 4;
        auto* First = static_cast<Uint8*>(To->pixels) + (DR.y + Y * K) * To->pitch + DR.x * 4;
        if (K == 1) {
            std::memmove(First, Source, std::size_t(SR.w) * 4);
            continue;
        }
        const auto* Pixels = reinterpret_cast<const Uint32*>(Source);
        for (int X = 0; X < SR.w; ++X)
            std::fill_n(reinterpret_cast<Uint32*>(First) + X * K, K, Pixels[X]);
        for (int I = 1; I < K; ++I)
            std::memcpy(First + I * To->pitch, First, std::size_t(DR.w) * 4);
    }
    return true;
}

// Each pixel becomes Scale x Scale equal ones: flat areas stay exact.
SDL_Surface* Enlarged(SDL_Surface* From, int Scale)
{
    SDL_Surface* To = SDL_CreateRGBSurfaceWithFormat(0, From->w * Scale, From->h * Scale, 32, From->format->format);
    if (To && !CopyRows(From, SDL_Rect{0, 0, From->w, From->h}, To, SDL_Rect{0, 0, To->w, To->h}, Scale)) {
        SDL_FreeSurface(To);
        To = nullptr;
    }
    return To;
}

// Whether device pixel (X1, Y1) of A is (X2, Y2) of B in memory, with rows
// as far apart: a bitmap kept in a window's picture and that picture.
bool SamePixels(const SDL_Surface* A, int X1, int Y1, const SDL_Surface* B, int X2, int Y2)
{
    if (!A || !B || A->pitch != B->pitch)
        return false;
    auto At = [](const SDL_Surface* S, int X, int Y) {
        return std::uintptr_t(S->pixels) + std::uintptr_t(std::intptr_t(Y) * S->pitch + std::intptr_t(X) * 4);
    };
    return At(A, X1, Y1) == At(B, X2, Y2);
}

} // namespace

// Saved pixels, in blocks of a row's Block columns (a cache line), each
// where it lies in the bitmap. Kept for the next time once put back, so that
// its pages are in memory then.
struct TBitmap::TSaved {
    static constexpr int Block = 16;
    struct TFree {
        void operator()(std::uint32_t* P) const { std::free(P); }
    };
    int Width = 0, Pitch = 0, Words = 0;  // Pitch: pixels a row, whole blocks; 64 blocks a word
    std::unique_ptr<std::uint32_t, TFree> Pixels;  // each block on a cache line of its own
    std::vector<std::uint64_t> Blocks;  // those saved
    bool Any = false;

    std::uint32_t* At(int Y, int X) { return Pixels.get() + std::size_t(Y) * std::size_t(Pitch) + std::size_t(X); }

    // Each run of saved blocks copied into To, a surface of the bitmap's size.
    void CopyInto(SDL_Surface* To)
    {
        const int Rows = Words ? int(Blocks.size()) / Words : 0;
        for (int Y = 0; Y < Rows; ++Y) {
            const std::uint64_t* Bits = Blocks.data() + std::size_t(Y) * std::size_t(Words);
            auto Saved = [&](int B) { return (Bits[B / 64] >> (B % 64) & 1) != 0; };
            for (int B = 0; B < Words * 64;) {
                if (B % 64 == 0 && Bits[B / 64] == 0) {
                    B += 64;
                    continue;
                }
                if (!Saved(B)) {
                    ++B;
                    continue;
                }
                int End = B;
                while (End < Words * 64 && Saved(End))
                    ++End;
                const int From = B * Block, Past = std::min(End * Block, Width);
                std::memcpy(static_cast<Uint8*>(To->pixels) + Y * To->pitch + From * 4, At(Y, From),
                            std::size_t(Past - From) * 4);
                B = End;
            }
        }
    }
};

namespace {

// The bitmaps whose pixels lie in another surface.
std::vector<TBitmap*>& KeptBitmaps()
{
    static std::vector<TBitmap*> Kept;
    return Kept;
}

class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* Owner) : FOwner(Owner) {}
    int Scale() override { return FOwner->Scale(); }

protected:
    TBitmap* Bitmap() override { return FOwner; }
    SDL_Surface* Target() override { return FOwner->Surface(); }
    TRect ClipRect() override { return Rect(0, 0, FOwner->Width(), FOwner->Height()); }

private:
    TBitmap* FOwner;
};

} // namespace

// ---- pictures drawn for larger scales

void RegisterPictureVariant(const void* Base, int Scale, const void* Png, std::size_t Size)
{
    Variants()[{Base, Scale}] = TVariant{Png, Size};
}

// ---- fonts

int ScreenPixelsPerInch() { return TheDpi; }

void SetScreenPixelsPerInch(int Dpi) { TheDpi = Dpi > 0 ? Dpi : 96; }

void TFont::SetSize(int Points) { Height = int(std::lround(Points * ScreenPixelsPerInch() / 72.0)); }

void TFont::Assign(const TFont& Source) { *this = Source; }

// ---- canvas

namespace {

// The letters of a text in a font and colour, rendered once, and the parts
// of the picture that hold any of them: the banner's lines are large on a
// large screen, the same every time, and mostly empty between and above
// their letters.
struct TRenderedText {
    SDL_Surface* Glyphs = nullptr;
    std::vector<SDL_Rect> Inked;  // no pixel outside them is drawn at all
    // When every inked pixel holds one colour (Colour, alpha apart), as a
    // blended rendering's do: the runs of inked pixels, row by row.
    struct TRun {
        int Y, From, To;
        bool Opaque;  // every pixel of it, else none
        int Alpha;    // where the alphas of a run not opaque start in Alphas
    };
    bool OneColour = false;
    Uint32 Colour = 0;
    std::vector<TRun> Runs;
    // Read in order instead of from the picture, whose rows lie far apart.
    std::vector<Uint8> Alphas;
    // The runs of row Y are Runs[RowRuns[Y]] to Runs[RowRuns[Y + 1]].
    std::vector<int> RowRuns;
};

// The runs of pixels that are not wholly transparent, if they are all of one
// colour.
void FindRuns(TRenderedText& Text)
{
    SDL_Surface* G = Text.Glyphs;
    const Uint32 Amask = G->format->Amask;
    if (G->format->BytesPerPixel != 4 || Amask != Uint32(0xFF) << G->format->Ashift)
        return;
    bool Found = false;
    SDL_LockSurface(G);
    for (int Y = 0; Y < G->h; ++Y) {
        const auto* Row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(G->pixels) + Y * G->pitch);
        for (int X = 0; X < G->w;) {
            if (!(Row[X] & Amask)) {
                ++X;
                continue;
            }
            const bool Opaque = (Row[X] & Amask) == Amask;
            int End = X;
            for (; End < G->w && (Row[End] & Amask) && ((Row[End] & Amask) == Amask) == Opaque; ++End) {
                if (!Found) {
                    Text.Colour = Row[End] & ~Amask;
                    Found = true;
                }
                if ((Row[End] & ~Amask) != Text.Colour) {
                    SDL_UnlockSurface(G);
                    Text.Runs.clear();
                    Text.Alphas.clear();
                    return;
                }
            }
            Text.Runs.push_back({Y, X, End, Opaque, int(Text.Alphas.size())});
            if (!Opaque)
                for (int I = X; I < End; ++I)
                    Text.Alphas.push_back(Uint8((Row[I] & Amask) >> G->format->Ashift));
            X = End;
        }
    }
    SDL_UnlockSurface(G);
    Text.RowRuns.assign(std::size_t(G->h) + 1, 0);
    for (const TRenderedText::TRun& R : Text.Runs)
        ++Text.RowRuns[std::size_t(R.Y) + 1];
    for (int Y = 0; Y < G->h; ++Y)
        Text.RowRuns[std::size_t(Y) + 1] += Text.RowRuns[std::size_t(Y)];
    Text.OneColour = true;
}

// What SDL's blend gives for a pixel of one colour over another, for every
// alpha and every value of each byte of the pixel under it, asked of SDL
// itself: blending is then a lookup per byte that agrees with SDL's own to
// the bit, whatever formula its version uses.
struct TBlendTable {
    // Each byte was seen to blend on its own, and alpha 0 to leave it be;
    // else the table is not used.
    bool Usable = false;
    // What an opaque pixel gives over any other, when that is one value.
    bool Solid = false;
    Uint32 SolidPixel = 0;
    // [byte of the pixel][alpha][its value before]; bytes that blend alike
    // share one plane, across tables too: the banner's letters and shadow
    // then look up two planes that stay in the cache instead of eight.
    using TPlane = Uint8[256][256];
    const TPlane* Byte[4] = {};
};

// One copy of each distinct plane, kept as long as the tables using it.
const TBlendTable::TPlane* SharedPlane(const TBlendTable::TPlane& Plane, bool Clear)
{
    struct TKept {
        TBlendTable::TPlane Plane;
    };
    static std::vector<std::unique_ptr<TKept>> Planes;
    if (Clear)
        Planes.clear();
    for (const auto& Kept : Planes)
        if (std::memcmp(Kept->Plane, Plane, sizeof Plane) == 0)
            return &Kept->Plane;
    Planes.push_back(std::make_unique<TKept>());
    std::memcpy(Planes.back()->Plane, Plane, sizeof Plane);
    return &Planes.back()->Plane;
}

void ForgetComposed();

const TBlendTable* BlendTable(SDL_Surface* Glyphs, Uint32 Colour, SDL_Surface* To)
{
    using TKey = std::tuple<Uint32, Uint32, Uint32>;
    static std::map<TKey, std::unique_ptr<TBlendTable>> Made;
    TKey Key{Glyphs->format->format, Colour, To->format->format};
    if (auto Found = Made.find(Key); Found != Made.end())
        return Found->second.get();
    const bool Clear = Made.size() >= 16;
    if (Clear) {
        ForgetComposed();
        Made.clear();
    }
    auto Table = std::make_unique<TBlendTable>();
    // Asked in bands of alpha, through small surfaces and planes used again
    // for every table: memory touched for the first time is what a table
    // made at start-up costs most.
    static const auto Byte = std::make_unique<TBlendTable::TPlane[]>(4);
    constexpr int Band = 16;
    SDL_Surface* Ink = SDL_CreateRGBSurfaceWithFormat(0, 256, Band, 32, Glyphs->format->format);
    SDL_Surface* Under = SDL_CreateRGBSurfaceWithFormat(0, 256, 2 * Band, 32, To->format->format);
    if (Ink && Under && To->format->BytesPerPixel == 4) {
        auto Pixel = [](SDL_Surface* S, int X, int Y) -> Uint32& {
            return reinterpret_cast<Uint32*>(static_cast<Uint8*>(S->pixels) + Y * S->pitch)[X];
        };
        // Rows of each alpha over every grey; below, the same with bytes
        // that differ, to see that each byte is blended on its own.
        auto Mixed = [](int V) {
            return Uint32(V) | Uint32((V * 7 + 13) & 255) << 8 | Uint32((V * 31 + 101) & 255) << 16 |
                   Uint32(255 - V) << 24;
        };
        SDL_SetSurfaceBlendMode(Ink, SDL_BLENDMODE_BLEND);
        Table->Usable = true;
        for (int From = 0; From < 256 && Table->Usable; From += Band) {
            for (int Row = 0; Row < Band; ++Row)
                for (int V = 0; V < 256; ++V) {
                    Pixel(Ink, V, Row) = Colour | Uint32(From + Row) << Glyphs->format->Ashift;
                    Pixel(Under, V, Row) = Uint32(V) * 0x01010101u;
                    Pixel(Under, V, Band + Row) = Mixed(V);
                }
            SDL_Rect Top{0, 0, 256, Band}, Bottom{0, Band, 256, Band};
            if (SDL_BlitSurface(Ink, nullptr, Under, &Top) != 0 || SDL_BlitSurface(Ink, nullptr, Under, &Bottom) != 0) {
                Table->Usable = false;
                break;
            }
            for (int Row = 0; Row < Band; ++Row) {
                const int A = From + Row;
                for (int V = 0; V < 256; ++V) {
                    const Uint32 Got = Pixel(Under, V, Row);
                    for (int K = 0; K < 4; ++K)
                        Byte[K][A][V] = Uint8(Got >> (8 * K));
                    if (A == 0 && Got != Uint32(V) * 0x01010101u)
                        Table->Usable = false;
                }
                for (int V = 0; V < 256; ++V) {
                    const Uint32 Other = Pixel(Under, V, Band + Row), Before = Mixed(V);
                    for (int K = 0; K < 4; ++K)
                        if (Uint8(Other >> (8 * K)) != Byte[K][A][Uint8(Before >> (8 * K))])
                            Table->Usable = false;
                }
            }
        }
    }
    Table->Solid = true;
    for (int K = 0; K < 4; ++K) {
        for (int V = 0; V < 256; ++V)
            Table->Solid = Table->Solid && Byte[K][255][V] == Byte[K][255][0];
        Table->SolidPixel |= Uint32(Byte[K][255][0]) << (8 * K);
        Table->Byte[K] = SharedPlane(Byte[K], Clear && K == 0);
    }
    if (Ink)
        SDL_FreeSurface(Ink);
    if (Under)
        SDL_FreeSurface(Under);
    return Made.emplace(Key, std::move(Table)).first->second.get();
}

// One text to blend: its runs with their top-left corner at device (DX, DY),
// inside Clip, through Table.
struct TBlendLayer {
    const TRenderedText* Text;
    const TBlendTable* Table;
    int DX, DY;
    SDL_Rect Clip;

    // Calls Run(From, To, R) for each of its runs R in row Y of the screen,
    // cut to Clip: the device columns [From, To).
    template <class TRunOf>
    void RunsOfRow(int Y, TRunOf Run) const
    {
        const int GY = Y - DY;
        if (GY < 0 || GY >= Text->Glyphs->h || Y < Clip.y || Y >= Clip.y + Clip.h)
            return;
        for (int K = Text->RowRuns[std::size_t(GY)], End = Text->RowRuns[std::size_t(GY) + 1]; K < End; ++K) {
            const TRenderedText::TRun& R = Text->Runs[std::size_t(K)];
            const int From = std::max(Clip.x, DX + R.From), To = std::min(Clip.x + Clip.w, DX + R.To);
            if (From < To)
                Run(From, To, R);
        }
    }
};

// A pixel of the table's colour at alpha A over D.
Uint32 BlendThrough(const TBlendTable& Table, unsigned A, Uint32 D)
{
    return Uint32((*Table.Byte[0])[A][D & 0xFF]) | Uint32((*Table.Byte[1])[A][(D >> 8) & 0xFF]) << 8 |
           Uint32((*Table.Byte[2])[A][(D >> 16) & 0xFF]) << 16 | Uint32((*Table.Byte[3])[A][D >> 24]) << 24;
}

// Before row Y of the screen is written from column From to To.
struct TNothingToSave {
    void operator()(int, int, int) const {}
};

// Blends one layer's runs onto S, row by row.
template <class TSaving = TNothingToSave>
void BlendLayer(const TBlendLayer& B, SDL_Surface* S, TSaving Saving = {})
{
    const int First = std::max(B.Clip.y, B.DY), Last = std::min(B.Clip.y + B.Clip.h, B.DY + B.Text->Glyphs->h);
    if (First >= Last || std::max(B.Clip.x, B.DX) >= std::min(B.Clip.x + B.Clip.w, B.DX + B.Text->Glyphs->w))
        return;
    const TBlendTable& Table = *B.Table;
    SDL_LockSurface(S);
    // The rows lie far apart in the screen's picture and the pixels under
    // the letters are read: those of a few rows ahead are asked for while
    // one is done, only where the runs lie, memory being what this waits on.
    constexpr int Ahead = 3;
    for (int Y = First; Y < Last; ++Y) {
        if (Y + Ahead < Last) {
            const Uint8* Next = static_cast<const Uint8*>(S->pixels) + (Y + Ahead) * S->pitch;
            B.RunsOfRow(Y + Ahead, [&](int From, int To, const TRenderedText::TRun&) {
                for (int X = From * 4 & ~63; X < To * 4; X += 64)
                    __builtin_prefetch(Next + X, 1);
            });
        }
        auto* Row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(S->pixels) + Y * S->pitch);
        B.RunsOfRow(Y, [&](int From, int To, const TRenderedText::TRun& R) {
            Saving(Y, From, To);
            if (R.Opaque && Table.Solid) {
                FillPixels(Row + From, Table.SolidPixel, To - From);
                return;
            }
            const Uint8* Alpha = R.Opaque ? nullptr : B.Text->Alphas.data() + R.Alpha + (From - (B.DX + R.From));
            for (int X = From; X < To; ++X)
                Row[X] = BlendThrough(Table, Alpha ? *Alpha++ : 255, Row[X]);
        });
    }
    SDL_UnlockSurface(S);
}

// Layers lying one over another, worked out once for where they lie
// relative to each other, so that each pixel gets one step: its final
// colour where an opaque layer decides it, else the chain of blends over
// what was there. A banner's shadow lies mostly under its letters; blended
// one after the other, most of its pixels were written twice.
struct TComposed {
    struct TStep {
        enum TKind : Uint8 { Fill, Copy, Blend };
        int From, To;      // device columns relative to the first layer's DX
        TKind Kind;
        Uint8 Layers;      // Blend: a bit for each layer blended, in order
        Uint32 Value;      // Fill: the pixel; Copy: its first in Pixels; Blend: its first in Alphas
    };
    int Top = 0;                // the first row, relative to the first layer's DY
    std::vector<int> Rows;      // the steps of row I are Steps[Rows[I]] to Steps[Rows[I + 1]]
    std::vector<TStep> Steps;
    std::vector<Uint32> Pixels;
    std::vector<Uint8> Alphas;  // pixel by pixel, one for each layer of its step
};

TComposed Compose(const TBlendLayer* Layers, int Count, int First, int Last)
{
    const int DX = Layers[0].DX, DY = Layers[0].DY;
    TComposed C;
    C.Top = First - DY;
    // A layer's part of one row: the runs inside its clip, in order.
    struct TPart {
        int From, To;  // device columns
        const TRenderedText::TRun* Run;
    };
    std::vector<TPart> Parts[8];
    std::vector<int> Cuts;
    for (int Y = First; Y < Last; ++Y) {
        C.Rows.push_back(int(C.Steps.size()));
        Cuts.clear();
        for (int L = 0; L < Count; ++L) {
            Parts[L].clear();
            Layers[L].RunsOfRow(Y, [&](int From, int To, const TRenderedText::TRun& R) {
                Parts[L].push_back(TPart{From, To, &R});
                Cuts.push_back(From);
                Cuts.push_back(To);
            });
        }
        std::sort(Cuts.begin(), Cuts.end());
        Cuts.erase(std::unique(Cuts.begin(), Cuts.end()), Cuts.end());
        std::size_t Next[8] = {};
        // Between two cuts every layer covers all of the columns or none.
        for (std::size_t I = 0; I + 1 < Cuts.size(); ++I) {
            const int From = Cuts[I], To = Cuts[I + 1];
            const TPart* Over[8] = {};
            int Solid = -1;
            Uint8 Mask = 0;
            for (int L = 0; L < Count; ++L) {
                std::vector<TPart>& P = Parts[L];
                while (Next[L] < P.size() && P[Next[L]].To <= From)
                    ++Next[L];
                if (Next[L] < P.size() && P[Next[L]].From <= From) {
                    Over[L] = &P[Next[L]];
                    Mask |= Uint8(1u << L);
                    if (Over[L]->Run->Opaque && Layers[L].Table->Solid)
                        Solid = L;
                }
            }
            if (!Mask)
                continue;
            // Which alpha layer L gives column X.
            auto Alpha = [&](int L, int X) -> unsigned {
                const TRenderedText::TRun& R = *Over[L]->Run;
                return R.Opaque ? 255 : Layers[L].Text->Alphas[std::size_t(R.Alpha + X - (Layers[L].DX + R.From))];
            };
            const Uint8 Above = Solid < 0 ? Mask : Uint8(Mask & ~((2u << Solid) - 1));
            TComposed::TStep Step{From - DX, To - DX, TComposed::TStep::Fill, 0, 0};
            if (Solid >= 0 && !Above) {
                Step.Value = Layers[Solid].Table->SolidPixel;
            } else if (Solid >= 0) {
                Step.Kind = TComposed::TStep::Copy;
                Step.Value = Uint32(C.Pixels.size());
                for (int X = From; X < To; ++X) {
                    Uint32 V = Layers[Solid].Table->SolidPixel;
                    for (int L = Solid + 1; L < Count; ++L)
                        if (Above & (1u << L))
                            V = BlendThrough(*Layers[L].Table, Alpha(L, X), V);
                    C.Pixels.push_back(V);
                }
            } else {
                Step.Kind = TComposed::TStep::Blend;
                Step.Layers = Mask;
                Step.Value = Uint32(C.Alphas.size());
                for (int X = From; X < To; ++X)
                    for (int L = 0; L < Count; ++L)
                        if (Mask & (1u << L))
                            C.Alphas.push_back(Uint8(Alpha(L, X)));
            }
            // Adjacent steps of a kind are one: their pixels and alphas follow on.
            if (C.Steps.size() > std::size_t(C.Rows.back())) {
                TComposed::TStep& Last = C.Steps.back();
                if (Last.To == Step.From && Last.Kind == Step.Kind &&
                    (Step.Kind == TComposed::TStep::Copy ||
                     (Step.Kind == TComposed::TStep::Fill && Last.Value == Step.Value) ||
                     (Step.Kind == TComposed::TStep::Blend && Last.Layers == Step.Layers))) {
                    Last.To = Step.To;
                    continue;
                }
            }
            C.Steps.push_back(Step);
        }
        // Each pixel has one step, so a row's may come in any order: the
        // blends last, when the fills beside them have asked for their
        // pixels' memory already.
        std::stable_partition(C.Steps.begin() + C.Rows.back(), C.Steps.end(),
                              [](const TComposed::TStep& S) { return S.Kind != TComposed::TStep::Blend; });
    }
    C.Rows.push_back(int(C.Steps.size()));
    return C;
}

// Compositions made so far, by their layers and where each lies relative
// to the first; dropped with the texts and tables they were made from.
using TComposedKey = std::vector<std::tuple<std::uintptr_t, std::uintptr_t, int, int, int, int, int, int>>;
std::map<TComposedKey, TComposed>& Composed()
{
    static std::map<TComposedKey, TComposed> Made;
    return Made;
}

void ForgetComposed() { Composed().clear(); }

// Blends the layers in order, one blend after another as SDL would, through
// their composition.
template <class TSaving = TNothingToSave>
void BlendComposed(const TBlendLayer* Layers, int Count, SDL_Surface* S, TSaving Saving = {})
{
    int First = INT_MAX, Last = INT_MIN;
    for (int L = 0; L < Count; ++L) {
        const TBlendLayer& B = Layers[L];
        First = std::min(First, std::max(B.Clip.y, B.DY));
        Last = std::max(Last, std::min(B.Clip.y + B.Clip.h, B.DY + B.Text->Glyphs->h));
    }
    if (First >= Last)
        return;
    const int DX = Layers[0].DX, DY = Layers[0].DY;
    TComposedKey Key;
    for (int L = 0; L < Count; ++L) {
        const TBlendLayer& B = Layers[L];
        Key.emplace_back(std::uintptr_t(B.Text), std::uintptr_t(B.Table), B.DX - DX, B.DY - DY, B.Clip.x - DX,
                         B.Clip.y - DY, B.Clip.w, B.Clip.h);
    }
    auto& Made = Composed();
    auto Found = Made.find(Key);
    if (Found == Made.end()) {
        // A program draws few such texts; a long run of others starts afresh.
        if (Made.size() >= 16)
            Made.clear();
        Found = Made.emplace(std::move(Key), Compose(Layers, Count, First, Last)).first;
    }
    const TComposed& C = Found->second;
    SDL_LockSurface(S);
    // The rows lie far apart in the screen's picture: those a few rows
    // ahead are asked for while one is done, where its steps lie.
    constexpr std::size_t Ahead = 4;
    // The columns a row's steps write, relative to DX; its fills come
    // before its blends, so from all of them.
    auto Extent = [&](std::size_t I) {
        std::pair<int, int> E{INT_MAX, INT_MIN};
        for (int K = C.Rows[I], End = C.Rows[I + 1]; K < End; ++K) {
            E.first = std::min(E.first, C.Steps[std::size_t(K)].From);
            E.second = std::max(E.second, C.Steps[std::size_t(K)].To);
        }
        return E;
    };
    for (std::size_t I = 0; I + 1 < C.Rows.size(); ++I) {
        const int Y = DY + C.Top + int(I);
        auto* Row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(S->pixels) + Y * S->pitch);
        if (I + Ahead + 1 < C.Rows.size()) {
            const Uint8* Later = static_cast<const Uint8*>(S->pixels) + (Y + int(Ahead)) * S->pitch;
            if (const auto [Left, Right] = Extent(I + Ahead); Left < Right)
                for (int X = (DX + Left) * 4 & ~63; X < (DX + Right) * 4; X += 64)
                    __builtin_prefetch(Later + X, 1);
        }
        if constexpr (!std::is_same_v<TSaving, TNothingToSave>) {
            if (const auto [Left, Right] = Extent(I); Left < Right)
                Saving(Y, DX + Left, DX + Right);
        }
        for (int K = C.Rows[I], End = C.Rows[I + 1]; K < End; ++K) {
            const TComposed::TStep& Step = C.Steps[std::size_t(K)];
            // The columns inside the clip: the first layer's DX may lie left of the row.
            const int From = DX + Step.From, To = DX + Step.To;
            if (Step.Kind == TComposed::TStep::Fill) {
                FillPixels(Row + From, Step.Value, To - From);
            } else if (Step.Kind == TComposed::TStep::Copy) {
                std::memcpy(Row + From, C.Pixels.data() + Step.Value, std::size_t(To - From) * 4);
            } else {
                const Uint8* Alpha = C.Alphas.data() + Step.Value;
                for (int X = From; X < To; ++X) {
                    Uint32 V = Row[X];
                    for (int L = 0; L < Count; ++L)
                        if (Step.Layers & (1u << L))
                            V = BlendThrough(*Layers[L].Table, *Alpha++, V);
                    Row[X] = V;
                }
            }
        }
    }
    SDL_UnlockSurface(S);
}

// Bands of rows, and in each the runs of columns with a pixel that is not
// wholly transparent; short gaps are not worth a blit of their own.
std::vector<SDL_Rect> InkedParts(SDL_Surface* Glyphs)
{
    constexpr int Band = 16, Gap = 16;
    std::vector<SDL_Rect> Parts;
    if (Glyphs->format->BytesPerPixel != 4 || Glyphs->format->Amask == 0) {
        Parts.push_back(SDL_Rect{0, 0, Glyphs->w, Glyphs->h});
        return Parts;
    }
    const Uint32 Amask = Glyphs->format->Amask;
    std::vector<bool> Any(std::size_t(Glyphs->w));
    SDL_LockSurface(Glyphs);
    for (int Top = 0; Top < Glyphs->h; Top += Band) {
        const int Bottom = std::min(Glyphs->h, Top + Band);
        std::fill(Any.begin(), Any.end(), false);
        for (int Y = Top; Y < Bottom; ++Y) {
            const auto* Row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(Glyphs->pixels) + Y * Glyphs->pitch);
            for (int X = 0; X < Glyphs->w; ++X)
                if (Row[X] & Amask)
                    Any[std::size_t(X)] = true;
        }
        for (int X = 0; X < Glyphs->w;) {
            if (!Any[std::size_t(X)]) {
                ++X;
                continue;
            }
            int End = X + 1, Blank = 0;
            for (int Next = End; Next < Glyphs->w && Blank < Gap; ++Next) {
                if (Any[std::size_t(Next)]) {
                    End = Next + 1;
                    Blank = 0;
                } else {
                    ++Blank;
                }
            }
            Parts.push_back(SDL_Rect{X, Top, End - X, Bottom - Top});
            X = End;
        }
    }
    SDL_UnlockSurface(Glyphs);
    return Parts;
}

// Texts rendered so far, until SDL they were made with stops.
using TRenderedKey = std::tuple<std::string, int, bool, TColor, std::string>;
struct TOwnedText {
    TRenderedText Text;
    TOwnedText(SDL_Surface* Glyphs)
    {
        Text.Glyphs = Glyphs;
        Text.Inked = InkedParts(Glyphs);
        FindRuns(Text);
    }
    TOwnedText(const TOwnedText&) = delete;
    ~TOwnedText() { SDL_FreeSurface(Text.Glyphs); }
};
std::map<TRenderedKey, TOwnedText>& RenderedTexts()
{
    static std::map<TRenderedKey, TOwnedText> Rendered;
    return Rendered;
}

const TRenderedText* RenderedText(const std::string& Name, int PixelHeight, bool Bold, TColor Colour,
                                  const std::string& Text)
{
    using TKey = TRenderedKey;
    auto& Rendered = RenderedTexts();
    TKey Key{Name, PixelHeight, Bold, Colour, Text};
    if (auto Found = Rendered.find(Key); Found != Rendered.end())
        return &Found->second.Text;
    TTF_Font* F = OpenFont(Name, PixelHeight, Bold);
    SDL_Color C{GetRValue(Colour), GetGValue(Colour), GetBValue(Colour), 255};
    SDL_Surface* Glyphs = RenderBlended(F, Text, C);
    if (!Glyphs)
        return nullptr;
    // A program writes few texts; a long run of others starts afresh.
    if (Rendered.size() >= 32) {
        ForgetComposed();
        Rendered.clear();
    }
    return &Rendered.try_emplace(Key, Glyphs).first->second.Text;
}

// The size of a text as drawn, measured once: measuring shapes it afresh.
TPoint MeasuredText(const std::string& Name, int PixelHeight, bool Bold, const std::string& Text)
{
    using TKey = std::tuple<std::string, int, bool, std::string>;
    static std::map<TKey, TPoint> Measured;
    TKey Key{Name, PixelHeight, Bold, Text};
    if (auto Found = Measured.find(Key); Found != Measured.end())
        return Found->second;
    int W = 0, H = 0;
    if (!MeasureText(OpenFont(Name, PixelHeight, Bold), Text, W, H))
        return TPoint{};
    if (Measured.size() >= 256)
        Measured.clear();
    return Measured[Key] = TPoint{W, H};
}

} // namespace

void ForgetRenderedTexts()
{
    ForgetComposed();
    RenderedTexts().clear();
}

void PrepareTextBlending(TColor Colour)
{
    // As the font engine renders text: its colour with the glyphs' coverage
    // as alpha, 32-bit ARGB, onto bitmaps' pixels.
    SDL_Surface* Glyphs = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* To = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, PixelFormat);
    if (Glyphs && To)
        BlendTable(Glyphs,
                   SDL_MapRGB(Glyphs->format, GetRValue(Colour), GetGValue(Colour), GetBValue(Colour)) &
                       ~Glyphs->format->Amask,
                   To);
    SDL_FreeSurface(Glyphs);
    SDL_FreeSurface(To);
}

TCanvas::TCanvas() : Font(new TFont), Pen(new TPen), Brush(new TBrush) {}

TCanvas::~TCanvas()
{
    delete Font;
    delete Pen;
    delete Brush;
}

void TCanvas::Touch(TRect CanvasRect)
{
    TRect R = IntersectRect(CanvasRect, ClipRect());
    if (!R.IsEmpty())
        Changed(Offset(R, Origin()));
}

void TCanvas::Release(SDL_Surface* S, const TRect& Device)
{
    if (KeptBitmaps().empty())
        return;
    SDL_Rect Area = ToSDL(Device);
    ReleaseKeptIn(S, &Area);
}

void TCanvas::FillRect(const TRect& R)
{
    SDL_Surface* S = Target();
    TRect Clipped = IntersectRect(R, ClipRect());
    if (!S || Clipped.IsEmpty())
        return;
    TRect Device = TScale(Scale()).ToDevice(Offset(Clipped, Origin()));
    Release(S, Device);
    SDL_Rect D = ToSDL(Device);
    SDL_FillRect(S, &D, MapColor(S, Brush->Color));
    Touch(Clipped);
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source)
{
    SDL_Surface* S = Target();
    SDL_Surface* From = nullptr;
    TRect Clipped = IntersectRect(Dest, ClipRect());
    if (!S || Clipped.IsEmpty())
        return;
    TPoint To = Origin();
    const int ToScale = Scale(), FromScale = Canvas ? Canvas->Scale() : 1;
    // Device rectangles to device rectangles: a plain copy when both sides
    // hold as many pixels, else nearest-pixel scaling.
    auto Blit = [&](const TRect& SourceDevice, const TRect& DestDevice) {
        SDL_Rect SR = ToSDL(SourceDevice), DR = ToSDL(DestDevice);
        SDL_SetSurfaceBlendMode(From, SDL_BLENDMODE_NONE);
        if (SR.w == DR.w && SR.h == DR.h && CopyRows(From, SR, S, DR))
            return;
        if (SR.w == DR.w && SR.h == DR.h)
            SDL_BlitSurface(From, &SR, S, &DR);
        else if (!(ToScale % FromScale == 0 && CopyRows(From, SR, S, DR, ToScale / FromScale)))
            SDL_BlitScaled(From, &SR, S, &DR);
    };
    const TRect Device = TScale(ToScale).ToDevice(Offset(Clipped, To));
    if (Dest.Width() == Source.Width() && Dest.Height() == Source.Height()) {
        // Only what the source really holds is read; the rest is background.
        const TPoint Delta{Dest.Left - Source.Left, Dest.Top - Source.Top};
        TRect Readable = Canvas ? IntersectRect(Source, Canvas->ClipRect()) : TRect{};
        TRect Covered = IntersectRect(Offset(Readable, Delta), Clipped);
        // The whole of a bitmap this canvas shows in place: its pixels are
        // these from now on, and where they are already, only what was drawn
        // over them meanwhile goes back.
        TBitmap* Shown = Canvas ? Canvas->Bitmap() : nullptr;
        const TRect Whole = Shown ? Rect(0, 0, Shown->Width(), Shown->Height()) : TRect{};
        const bool InPlace = Shown && !Whole.IsEmpty() && FromScale == ToScale && MayKeep(Shown) && Readable == Whole &&
                             Covered == Offset(Whole, Delta);
        const TRect At = TScale(ToScale).ToDevice(Offset(Covered, To));
        if (InPlace && Covered == Clipped && Shown->PutBack(S, At.Left, At.Top)) {
            Touch(Clipped);
            return;
        }
        From = Canvas ? Canvas->Target() : nullptr;
        if (Covered == Clipped && FromScale == ToScale) {
            // A bitmap kept in place, copied onto itself: nothing changes.
            TPoint FromOrigin = Canvas->Origin();
            TRect SourceDevice = TScale(FromScale).ToDevice(Offset(Offset(Covered, TPoint{-Delta.X, -Delta.Y}), FromOrigin));
            if (SamePixels(From, SourceDevice.Left, SourceDevice.Top, S, Device.Left, Device.Top)) {
                Touch(Clipped);
                return;
            }
        }
        Release(S, Device);
        // A bitmap that took its pixels back just now holds them elsewhere.
        From = Canvas ? Canvas->Target() : nullptr;
        if (Covered != Clipped) {
            SDL_Rect D = ToSDL(TScale(ToScale).ToDevice(Offset(Clipped, To)));
            SDL_FillRect(S, &D, MapColor(S, BackgroundColor()));
        }
        if (!Covered.IsEmpty()) {
            TPoint FromOrigin = Canvas->Origin();
            TRect SourcePart = Offset(Covered, TPoint{Source.Left - Dest.Left, Source.Top - Dest.Top});
            Blit(TScale(FromScale).ToDevice(Offset(SourcePart, FromOrigin)), TScale(ToScale).ToDevice(Offset(Covered, To)));
        }
        if (InPlace)
            Shown->KeepIn(S, At.Left, At.Top);
    } else if (Canvas && !Source.IsEmpty() && (From = Canvas->Target()) != nullptr) {
        Release(S, Device);
        From = Canvas->Target();
        SDL_Rect Old;
        SDL_GetClipRect(S, &Old);
        SDL_Rect Clip = ToSDL(TScale(ToScale).ToDevice(Offset(Clipped, To)));
        SDL_SetClipRect(S, &Clip);
        SDL_Rect SR = ToSDL(TScale(FromScale).ToDevice(Offset(Source, Canvas->Origin())));
        SDL_Rect DR = ToSDL(TScale(ToScale).ToDevice(Offset(Dest, To)));
        SDL_SetSurfaceBlendMode(From, SDL_BLENDMODE_NONE);
        SDL_BlitScaled(From, &SR, S, &DR);
        SDL_SetClipRect(S, &Old);
    }
    Touch(Clipped);
}

void TCanvas::Draw(int X, int Y, TBitmap* Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    TRect All = Rect(0, 0, Graphic->Width(), Graphic->Height());
    CopyRect(Bounds(X, Y, All.Width(), All.Height()), Graphic->Canvas(), All);
}

namespace {

// The pixels of an ellipse's outline and inside, row by row, as runs of
// device pixels relative to the device corner of its bounding rectangle.
// The same for every ellipse of one size and pen, so made once for them; the
// runs of all rows lie in one array, so a walk over them reads it in order.
struct TEllipseShape {
    struct TRun {
        int From, To;  // [From, To)
        bool Pen;      // the outline, else the inside
    };
    int Reach = 0;          // device pixels the pen reaches beyond the rectangle
    int Top = 0;            // the first row, Y = -Reach
    std::vector<TRun> Runs;
    std::vector<int> Rows;  // the runs of row I are Runs[Rows[I]] to Runs[Rows[I + 1]]
};

// In device pixels: the path runs through the centres of the bounding
// rectangle's edge pixels; the pen, PenDevice pixels wide, straddles it, so a
// wide pen reaches half of it outside.
TEllipseShape MakeEllipseShape(int W, int H, int PenDevice, int Sc, bool Fill)
{
    double Cx = (W - 1) / 2.0, Cy = (H - 1) / 2.0;
    double A = (W - 1) / 2.0, B = (H - 1) / 2.0;
    double Half = PenDevice / 2.0;
    TEllipseShape Shape;
    Shape.Reach = TScale(Sc).Covering(int(std::ceil(Half))) * Sc;
    Shape.Top = -Shape.Reach;
    auto Inside = [&](double Px, double Py, double Ra, double Rb) {
        if (Ra <= 0 || Rb <= 0)
            return false;
        double Dx = (Px - Cx) / Ra, Dy = (Py - Cy) / Rb;
        return Dx * Dx + Dy * Dy <= 1.0;
    };
    // Half the width of an ellipse's row at height Y (negative: none there).
    auto HalfRow = [&](double Y, double Ra, double Rb) {
        if (Ra <= 0 || Rb <= 0)
            return -1.0;
        double Dy = (Y - Cy) / Rb;
        return Dy * Dy > 1.0 ? -1.0 : Ra * std::sqrt(1.0 - Dy * Dy);
    };
    auto Add = [&](int X, bool Pen) {
        if (std::size_t(Shape.Rows.back()) < Shape.Runs.size() && Shape.Runs.back().To == X &&
            Shape.Runs.back().Pen == Pen)
            ++Shape.Runs.back().To;
        else
            Shape.Runs.push_back({X, X + 1, Pen});
    };
    const int Left = -Shape.Reach, Right = W + Shape.Reach;
    for (int Y = -Shape.Reach; Y < H + Shape.Reach; ++Y) {
        Shape.Rows.push_back(int(Shape.Runs.size()));
        // Only the pixels near the outline are tested one by one; a pixel
        // beyond the outer row or well inside the inner one is decided whole.
        double Outer = HalfRow(Y, A + Half, B + Half);
        if (Outer < 0)
            continue;
        double Inner = HalfRow(Y, A - Half, B - Half);
        int From = std::max(Left, int(std::floor(Cx - Outer)) - 1);
        int To = std::min(Right - 1, int(std::ceil(Cx + Outer)) + 1);
        int HoleFrom = Inner < 0 ? To + 1 : int(std::ceil(Cx - Inner)) + 1;
        int HoleTo = Inner < 0 ? To : int(std::floor(Cx + Inner)) - 1;
        for (int X = From; X <= To; ++X) {
            if (X >= HoleFrom && X <= HoleTo) {
                if (Fill)
                    Add(X, false);
                else
                    X = HoleTo;
                continue;
            }
            bool InOuter = Inside(X, Y, A + Half, B + Half);
            bool InInner = Inside(X, Y, A - Half, B - Half);
            if (InOuter && !InInner)
                Add(X, true);
            else if (InInner && Fill)
                Add(X, false);
        }
    }
    Shape.Rows.push_back(int(Shape.Runs.size()));
    return Shape;
}

const TEllipseShape& EllipseShape(int W, int H, int PenDevice, int Sc, bool Fill)
{
    static std::map<std::tuple<int, int, int, int, bool>, TEllipseShape> Made;
    // The last one asked for, again: a press rings squares of one size.
    static std::tuple<int, int, int, int, bool> LastKey;
    static const TEllipseShape* Last = nullptr;
    auto Key = std::make_tuple(W, H, PenDevice, Sc, Fill);
    if (Last && Key == LastKey)
        return *Last;
    auto Found = Made.find(Key);
    if (Found == Made.end()) {
        // A program draws few sizes; a long run of others starts afresh.
        if (Made.size() >= 64)
            Made.clear();
        Found = Made.emplace(Key, MakeEllipseShape(W, H, PenDevice, Sc, Fill)).first;
    }
    LastKey = Key;
    Last = &Found->second;
    return *Last;
}

// Calls Run(Y, From, To, Pen) for each run of device pixels of Shape inside
// Device, row by row (Pen: outline, else inside), the shape's corner at
// device (DX, DY).
template <class TRunOf>
void WalkEllipse(const TEllipseShape& Shape, const TRect& Device, int DX, int DY, TRunOf Run)
{
    const int Rows = int(Shape.Rows.size()) - 1;
    const int First = std::max(Device.Top, DY + Shape.Top), Last = std::min(Device.Bottom, DY + Shape.Top + Rows);
    const TEllipseShape::TRun* Runs = Shape.Runs.data();
    for (int Y = First; Y < Last; ++Y) {
        const int I = Y - DY - Shape.Top;
        for (int K = Shape.Rows[std::size_t(I)], End = Shape.Rows[std::size_t(I) + 1]; K < End; ++K)
            if (int From = std::max(Device.Left, Runs[K].From + DX), To = std::min(Device.Right, Runs[K].To + DX);
                From < To)
                Run(Y, From, To, Runs[K].Pen);
    }
}

// A run of pixels between two pictures that do not overlap.
void CopyPixels(Uint32* __restrict To, const Uint32* __restrict From, int Count)
{
    for (int I = 0; I < Count; ++I)
        To[I] = From[I];
}

// Count pixels of To from a row read K times as large, the first of them
// Phase pixels into the enlarged From[0].
void CopyEnlarged(Uint32* __restrict To, const Uint32* __restrict From, int Count, int K, int Phase)
{
    int Head = std::min(Count, K - Phase);
    std::fill_n(To, Head, *From++);
    To += Head;
    Count -= Head;
    if (K == 3)
        for (; Count >= 3; Count -= 3, To += 3, ++From)
            To[0] = To[1] = To[2] = *From;
    else
        for (; Count >= K; Count -= K, To += K, ++From)
            std::fill_n(To, K, *From);
    if (Count > 0)
        std::fill_n(To, Count, *From);
}

} // namespace

bool TCanvas::EllipseArea(int& X1, int& Y1, int& X2, int& Y2, TRect& Area)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    const int Sc = Scale();
    int Reach = TScale(Sc).Covering(int(std::ceil(std::max(1, Pen->Width) * Sc / 2.0)));
    Area = IntersectRect(Rect(X1 - Reach, Y1 - Reach, X2 + Reach, Y2 + Reach), ClipRect());
    return !Area.IsEmpty();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    SDL_Surface* S = Target();
    TRect Area;
    if (!S || !EllipseArea(X1, Y1, X2, Y2, Area))
        return;
    const int Sc = Scale();
    const bool Fill = Brush->Style != bsClear;
    const TEllipseShape& Shape = EllipseShape((X2 - X1) * Sc, (Y2 - Y1) * Sc, std::max(1, Pen->Width) * Sc, Sc, Fill);
    const Uint32 PenColor = MapColor(S, Pen->Color), BrushColor = MapColor(S, Brush->Color);
    const TPoint O = Origin();
    const TRect Device = TScale(Sc).ToDevice(Area);
    const int DX = X1 * Sc, DY = Y1 * Sc;
    Release(S, TScale(Sc).ToDevice(Offset(Area, O)));
    SDL_LockSurface(S);
    auto* Pixels = static_cast<Uint8*>(S->pixels) + O.Y * Sc * S->pitch + O.X * Sc * 4;
    WalkEllipse(Shape, Device, DX, DY, [&](int Y, int From, int To, bool OnPen) {
        auto* Row = reinterpret_cast<Uint32*>(Pixels + Y * S->pitch);
        FillPixels(Row + From, OnPen ? PenColor : BrushColor, To - From);
    });
    SDL_UnlockSurface(S);
    Touch(Area);
}

void TCanvas::CopyEllipse(int X1, int Y1, int X2, int Y2, TCanvas* Source, int SourceX, int SourceY,
                          const TRect& Within, TCanvas* Also)
{
    SDL_Surface* S = Target();
    SDL_Surface* From = Source ? Source->Target() : nullptr;
    TRect Area;
    auto Afterwards = [&] {
        if (Also)
            Also->CopyEllipse(X1, Y1, X2, Y2, this, X1, Y1, Within);
    };
    if (!S || !From || !EllipseArea(X1, Y1, X2, Y2, Area))
        return Afterwards();
    const int Sc = Scale();
    // Only what the source holds, at its scale, is copied.
    TRect Readable = Source->ClipRect();
    TRect Clip = IntersectRect(IntersectRect(Area, Within),
                               Offset(Readable, TPoint{X1 - SourceX, Y1 - SourceY}));
    const int SourceScale = Source->Scale();
    if (Clip.IsEmpty() || SourceScale < 1 || Sc % SourceScale != 0 || From->format->format != S->format->format ||
        S->format->BytesPerPixel != 4)
        return Afterwards();
    // A source held at fewer pixels (the board image) is read enlarged.
    const int K = Sc / SourceScale;
    const bool Fill = Brush->Style != bsClear;
    const TEllipseShape& Shape = EllipseShape((X2 - X1) * Sc, (Y2 - Y1) * Sc, std::max(1, Pen->Width) * Sc, Sc, Fill);
    const TPoint O = Origin(), SO = Source->Origin();
    const TRect Device = TScale(Sc).ToDevice(Clip);
    const TRect OnTarget = TScale(Sc).ToDevice(Offset(Clip, O));
    const int DX = X1 * Sc, DY = Y1 * Sc;
    // Where a destination device pixel's source lies, before dividing by K.
    const int ShiftX = (SourceX - X1) * Sc, ShiftY = (SourceY - Y1) * Sc;
    // A bitmap kept in place, copied onto itself: nothing changes.
    if (K == 1 && SamePixels(From, OnTarget.Left + ShiftX + (SO.X - O.X) * Sc, OnTarget.Top + ShiftY + (SO.Y - O.Y) * Sc,
                             S, OnTarget.Left, OnTarget.Top)) {
        Touch(Clip);
        return Afterwards();
    }
    // Also gets each row as it is written while it fits this canvas's pixels
    // one for one; else it copies from this canvas afterwards, which costs
    // nothing where Also's pixels are these.
    auto Beside = [&](SDL_Surface* Copy) {
        if (!Copy || Copy == S || Copy == From || Also->Scale() != Sc || Copy->format->format != S->format->format ||
            Also->Pen->Width != Pen->Width || (Also->Brush->Style != bsClear) != (Brush->Style != bsClear) ||
            IntersectRect(IntersectRect(Area, Within), Also->ClipRect()) != Clip)
            return false;
        const TPoint AO = Also->Origin();
        return !SamePixels(Copy, (Clip.Left + AO.X) * Sc, (Clip.Top + AO.Y) * Sc, S, OnTarget.Left, OnTarget.Top);
    };
    const bool Both = Also && Beside(Also->Target());
    Release(S, OnTarget);
    if (Both)
        Release(Also->Target(), TScale(Sc).ToDevice(Offset(Clip, Also->Origin())));
    // A bitmap that took its pixels back just now holds them elsewhere.
    S = Target();
    From = Source->Target();
    SDL_Surface* Copy = Both ? Also->Target() : nullptr;
    if (Copy && !Beside(Copy))
        Copy = nullptr;
    SDL_LockSurface(S);
    SDL_LockSurface(From);
    auto* Pixels = static_cast<Uint8*>(S->pixels) + O.Y * Sc * S->pitch + O.X * Sc * 4;
    const auto* SourcePixels = static_cast<const Uint8*>(From->pixels) + SO.Y * SourceScale * From->pitch + SO.X * SourceScale * 4;
    Uint8* CopyPixelsAt = nullptr;
    if (Copy) {
        SDL_LockSurface(Copy);
        const TPoint AO = Also->Origin();
        CopyPixelsAt = static_cast<Uint8*>(Copy->pixels) + AO.Y * Sc * Copy->pitch + AO.X * Sc * 4;
    }
    // The rows lie far apart: the same columns a few rows down are asked
    // for while this one is copied, the ring's runs moving little from row
    // to row.
    constexpr int Ahead = 4;
    const int LastRow = Device.Bottom;
    WalkEllipse(Shape, Device, DX, DY, [&](int Y, int A, int B, bool) {
        auto* Row = reinterpret_cast<Uint32*>(Pixels + Y * S->pitch);
        if (Y + Ahead < LastRow) {
            __builtin_prefetch(Pixels + (Y + Ahead) * S->pitch + A * 4, 1);
            __builtin_prefetch(Pixels + (Y + Ahead) * S->pitch + B * 4 - 4, 1);
            if (CopyPixelsAt) {
                __builtin_prefetch(CopyPixelsAt + (Y + Ahead) * Copy->pitch + A * 4, 1);
                __builtin_prefetch(CopyPixelsAt + (Y + Ahead) * Copy->pitch + B * 4 - 4, 1);
            }
        }
        const auto* SourceRow = reinterpret_cast<const Uint32*>(SourcePixels + (Y + ShiftY) / K * From->pitch);
        if (K == 1)
            CopyPixels(Row + A, SourceRow + A + ShiftX, B - A);
        else
            CopyEnlarged(Row + A, SourceRow + (A + ShiftX) / K, B - A, K, (A + ShiftX) % K);
        if (CopyPixelsAt)
            CopyPixels(reinterpret_cast<Uint32*>(CopyPixelsAt + Y * Copy->pitch) + A, Row + A, B - A);
    });
    if (Copy)
        SDL_UnlockSurface(Copy);
    SDL_UnlockSurface(From);
    SDL_UnlockSurface(S);
    Touch(Clip);
    if (Copy)
        Also->Touch(Clip);
    else
        Afterwards();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) { TextOuts({TTextPart{X, Y, Font->Color}}, Text); }

void TCanvas::TextOutOver(int X, int Y, const std::string& Text, TColor UnderColour, int UnderX, int UnderY)
{
    TextOuts({TTextPart{UnderX, UnderY, UnderColour}, TTextPart{X, Y, Font->Color}}, Text);
}

void TCanvas::TextOuts(std::initializer_list<TTextPart> Parts, const std::string& Text)
{
    SDL_Surface* S = Target();
    if (!S || Text.empty())
        return;
    const int Sc = Scale();
    const TPoint O = Origin();
    // Each part as one blend through a table, while every one can be.
    TBlendLayer Layers[2]{};
    TRect Touched[2];
    int Count = 0;
    bool Together = Parts.size() <= 2 && Brush->Style == bsClear && !SDL_MUSTLOCK(S);
    for (const TTextPart& P : Parts) {
        if (!Together)
            break;
        // Rendered at the device size, so the letters are sharp at any scale.
        const TRenderedText* Rendered =
            RenderedText(Font->Name, Font->Height * Sc, Font->Style.count(fsBold) > 0, P.Colour, Text);
        if (!Rendered)
            return;
        SDL_Surface* Glyphs = Rendered->Glyphs;
        TRect Box = Bounds(P.X, P.Y, TScale(Sc).Covering(Glyphs->w), TScale(Sc).Covering(Glyphs->h));
        TRect Clipped = IntersectRect(Box, ClipRect());
        const TBlendTable* Table = Rendered->OneColour ? BlendTable(Glyphs, Rendered->Colour, S) : nullptr;
        Together = Table && Table->Usable;
        if (Clipped.IsEmpty())
            continue;
        Layers[Count] = TBlendLayer{Rendered, Table, (P.X + O.X) * Sc, (P.Y + O.Y) * Sc,
                                    ToSDL(TScale(Sc).ToDevice(Offset(Clipped, O)))};
        Touched[Count++] = Clipped;
    }
    if (Together) {
        // Bitmaps kept under the letters save only the pixels the letters
        // take, just before they are written (the banner over the board).
        std::vector<TBitmap*> Under;
        for (TBitmap* B : KeptBitmaps())
            for (int K = 0; K < Count; ++K)
                if (const SDL_Rect Place{B->FHostX, B->FHostY, B->FSurface->w, B->FSurface->h};
                    B->FHost == S && SDL_HasIntersection(&Place, &Layers[K].Clip) &&
                    std::find(Under.begin(), Under.end(), B) == Under.end())
                    Under.push_back(B);
        // Any that cannot save has taken its own pixels back instead.
        Under.erase(std::remove_if(Under.begin(), Under.end(), [](TBitmap* B) { return !B->ReadyToSave(); }),
                    Under.end());
        auto Saving = [&](int Y, int From, int To) {
            for (TBitmap* B : Under)
                B->SaveSpan(Y - B->FHostY, From - B->FHostX, To - B->FHostX);
        };
        auto Blend = [&](auto Save) {
            if (Count > 1)
                BlendComposed(Layers, Count, S, Save);
            else if (Count == 1)
                BlendLayer(Layers[0], S, Save);
        };
        if (Under.empty())
            Blend(TNothingToSave{});
        else
            Blend(Saving);

        for (int K = 0; K < Count; ++K)
            Touch(Touched[K]);
        return;
    }
    const TColor Saved = Font->Color;
    for (const TTextPart& P : Parts) {
        Font->Color = P.Colour;
        BlitText(P.X, P.Y, Text);
    }
    Font->Color = Saved;
}

void TCanvas::BlitText(int X, int Y, const std::string& Text)
{
    SDL_Surface* S = Target();
    const int Sc = Scale();
    const TRenderedText* Rendered =
        RenderedText(Font->Name, Font->Height * Sc, Font->Style.count(fsBold) > 0, Font->Color, Text);
    if (!Rendered)
        return;
    SDL_Surface* Glyphs = Rendered->Glyphs;
    TRect Box = Bounds(X, Y, TScale(Sc).Covering(Glyphs->w), TScale(Sc).Covering(Glyphs->h));
    TRect Clipped = IntersectRect(Box, ClipRect());
    if (!Clipped.IsEmpty()) {
        TPoint O = Origin();
        SDL_Rect Old;
        SDL_GetClipRect(S, &Old);
        Release(S, TScale(Sc).ToDevice(Offset(Clipped, O)));
        SDL_Rect Clip = ToSDL(TScale(Sc).ToDevice(Offset(Clipped, O)));
        SDL_SetClipRect(S, &Clip);
        if (Brush->Style != bsClear)
            SDL_FillRect(S, &Clip, MapColor(S, Brush->Color));
        const TBlendTable* Table =
            Rendered->OneColour ? BlendTable(Glyphs, Rendered->Colour, S) : nullptr;
        SDL_SetSurfaceBlendMode(Glyphs, SDL_BLENDMODE_BLEND);
        if (Table && Table->Usable && !SDL_MUSTLOCK(S)) {
            TBlendLayer Layer{Rendered, Table, (X + O.X) * Sc, (Y + O.Y) * Sc, Clip};
            BlendLayer(Layer, S);
            SDL_SetClipRect(S, &Old);
            Touch(Clipped);
            return;
        }
        // Each pixel is blended on its own, so blitting the inked parts one
        // by one gives what one blit of the whole would.
        for (const SDL_Rect& Part : Rendered->Inked) {
            SDL_Rect From = Part;
            SDL_Rect D{(X + O.X) * Sc + Part.x, (Y + O.Y) * Sc + Part.y, Part.w, Part.h};
            SDL_BlitSurface(Glyphs, &From, S, &D);
        }
        SDL_SetClipRect(S, &Old);
        Touch(Clipped);
    }
}

TPoint TCanvas::TextSize(const std::string& Text)
{
    // Measured as drawn, at the device size, then rounded to logical pixels.
    const int Sc = Scale();
    TPoint Size = MeasuredText(Font->Name, Font->Height * Sc, Font->Style.count(fsBold) > 0, Text);
    return TPoint{TScale(Sc).Nearest(Size.X), TScale(Sc).Nearest(Size.Y)};
}

int TCanvas::TextWidth(const std::string& Text) { return TextSize(Text).X; }

int TCanvas::TextHeight(const std::string& Text) { return TextSize(Text).Y; }

TColor TCanvas::GetPixel(int X, int Y)
{
    SDL_Surface* S = Target();
    if (!S || !ClipRect().Contains(X, Y))
        return 0xFFFFFFFFu;
    TPoint O = Origin();
    const int Sc = Scale();
    // The first device pixel of the logical one: a loaded picture's own pixel.
    SDL_LockSurface(S);
    auto* Row = static_cast<Uint8*>(S->pixels) + (Y + O.Y) * Sc * S->pitch;
    Uint32 Value = reinterpret_cast<Uint32*>(Row)[(X + O.X) * Sc];
    SDL_UnlockSurface(S);
    Uint8 R, G, B;
    SDL_GetRGB(Value, S->format, &R, &G, &B);
    return RGB(R, G, B);
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    SDL_Surface* S = Target();
    if (!S || !ClipRect().Contains(X, Y))
        return;
    TPoint O = Origin();
    const int Sc = Scale();
    Release(S, Bounds((X + O.X) * Sc, (Y + O.Y) * Sc, Sc, Sc));
    SDL_Rect D{(X + O.X) * Sc, (Y + O.Y) * Sc, Sc, Sc};
    SDL_FillRect(S, &D, MapColor(S, Color));
    Touch(Bounds(X, Y, 1, 1));
}

// ---- bitmap

TBitmap::TBitmap() : FScale(PixelScale()), FCanvas(std::make_unique<TBitmapCanvas>(this)) {}

TBitmap::~TBitmap() { Adopt(nullptr); }

int TBitmap::Width() const { return FSurface ? FSurface->w / FScale : 0; }
int TBitmap::Height() const { return FSurface ? FSurface->h / FScale : 0; }

TCanvas* TBitmap::Canvas() { return FCanvas.get(); }

SDL_Surface* TBitmap::Surface() const
{
    if (FSaved && FSaved->Any)
        TakeBack(true);
    return FSurface;
}

void TBitmap::Adopt(SDL_Surface* Loaded) const
{
    // Only a bitmap kept in place is in the list: the piece sheets decoded
    // beside the window thread never are.
    if (FHost) {
        auto& Kept = KeptBitmaps();
        Kept.erase(std::remove(Kept.begin(), Kept.end(), this), Kept.end());
        FHost = nullptr;
    }
    FSaved.reset();
    if (FSurface)
        SDL_FreeSurface(FSurface);
    FSurface = Loaded;
}

bool TBitmap::KeepIn(SDL_Surface* Host, int X, int Y)
{
    if (FHost == Host && FHostX == X && FHostY == Y && !(FSaved && FSaved->Any))
        return true;
    if (FHost)
        TakeBack(true);
    SDL_Surface* Own = FSurface;
    if (!Own || !Host || Host == Own || Host->format->format != Own->format->format ||
        Host->format->BytesPerPixel != 4 || SDL_MUSTLOCK(Host) || X < 0 || Y < 0 || X + Own->w > Host->w ||
        Y + Own->h > Host->h)
        return false;
    auto* At = static_cast<Uint8*>(Host->pixels) + std::size_t(Y) * std::size_t(Host->pitch) + std::size_t(X) * 4;
    SDL_Surface* View = SDL_CreateRGBSurfaceWithFormatFrom(At, Own->w, Own->h, 32, Host->pitch, Own->format->format);
    if (!View)
        return false;
    KeptBitmaps().push_back(this);
    SDL_FreeSurface(Own);
    FSurface = View;
    FHost = Host;
    FHostX = X;
    FHostY = Y;
    return true;
}

void TBitmap::TakeBack(bool Copy) const
{
    if (!FHost)
        return;
    SDL_Surface* View = FSurface;
    SDL_Surface* Own = SDL_CreateRGBSurfaceWithFormat(0, View->w, View->h, 32, View->format->format);
    if (Own && Copy) {
        for (int Y = 0; Y < View->h; ++Y)
            std::memcpy(static_cast<Uint8*>(Own->pixels) + Y * Own->pitch,
                        static_cast<const Uint8*>(View->pixels) + Y * View->pitch, std::size_t(View->w) * 4);
        if (FSaved && FSaved->Any)
            FSaved->CopyInto(Own);
    } else if (Own) {
        SDL_FillRect(Own, nullptr, SDL_MapRGB(Own->format, 255, 255, 255));
    }
    Adopt(Own);
    if (!Own)
        throw EOutOfResources("Out of memory for a bitmap");
}

bool TBitmap::ReadyToSave() const
{
    if (!FHost)
        return false;
    if (FSaved)
        return true;
    // Left as the allocator gives it: only the blocks saved are touched.
    const int W = FSurface->w;
    auto Saved = std::make_unique<TSaved>();
    Saved->Width = W;
    Saved->Pitch = (W + TSaved::Block - 1) / TSaved::Block * TSaved::Block;
    Saved->Pixels.reset(static_cast<std::uint32_t*>(
        std::aligned_alloc(TSaved::Block * 4, std::size_t(Saved->Pitch) * 4 * std::size_t(FSurface->h))));
    if (!Saved->Pixels) {
        TakeBack(true);
        return false;
    }
    Saved->Words = (W + TSaved::Block * 64 - 1) / (TSaved::Block * 64);
    Saved->Blocks.assign(std::size_t(Saved->Words) * std::size_t(FSurface->h), 0);
    FSaved = std::move(Saved);
    return true;
}

void TBitmap::SaveSpan(int Y, int From, int To) const
{
    const int W = FSurface->w;
    From = std::max(From, 0);
    To = std::min(To, W);
    if (!FHost || !FSaved || Y < 0 || Y >= FSurface->h || From >= To)
        return;
    FSaved->Any = true;
    std::uint64_t* Bits = FSaved->Blocks.data() + std::size_t(Y) * std::size_t(FSaved->Words);
    const auto* Row = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(FSurface->pixels) + Y * FSurface->pitch);
    // Each run of blocks not saved yet in one copy.
    auto Saved = [&](int B) { return (Bits[B / 64] >> (B % 64) & 1) != 0; };
    for (int B = From / TSaved::Block, Last = (To - 1) / TSaved::Block; B <= Last;) {
        if (Saved(B)) {
            ++B;
            continue;
        }
        int End = B;
        for (; End <= Last && !Saved(End); ++End)
            Bits[End / 64] |= std::uint64_t(1) << (End % 64);
        const int X = B * TSaved::Block;
        std::memcpy(FSaved->At(Y, X), Row + X, std::size_t(std::min(End * TSaved::Block, W) - X) * 4);
        B = End;
    }
}

void TBitmap::SaveUnder(const SDL_Rect& Area) const
{
    const SDL_Rect Place{FHostX, FHostY, FSurface->w, FSurface->h};
    SDL_Rect Under;
    if (!FHost || !SDL_IntersectRect(&Place, &Area, &Under) || !ReadyToSave())
        return;
    for (int Y = Under.y; Y < Under.y + Under.h; ++Y)
        SaveSpan(Y - Place.y, Under.x - Place.x, Under.x - Place.x + Under.w);
}

bool TBitmap::PutBack(SDL_Surface* Host, int X, int Y) const
{
    if (!FHost || FHost != Host || FHostX != X || FHostY != Y)
        return false;
    if (FSaved && FSaved->Any) {
        FSaved->CopyInto(FSurface);
        std::fill(FSaved->Blocks.begin(), FSaved->Blocks.end(), 0);
        FSaved->Any = false;
    }
    return true;
}

void ReleaseKeptIn(SDL_Surface* Host, const SDL_Rect* Area)
{
    std::vector<TBitmap*> Those;
    for (TBitmap* B : KeptBitmaps())
        if (B->FHost == Host)
            Those.push_back(B);
    for (TBitmap* B : Those) {
        if (Area)
            B->SaveUnder(*Area);
        else
            B->TakeBack(true);
    }
}

void ReleaseKept(const TBitmap* Bitmap)
{
    const auto& Kept = KeptBitmaps();
    if (auto Found = std::find(Kept.begin(), Kept.end(), Bitmap); Found != Kept.end())
        (*Found)->TakeBack(true);
}

void LoseKeptIn(SDL_Surface* Host)
{
    std::vector<TBitmap*> Those;
    for (TBitmap* B : KeptBitmaps())
        if (B->FHost == Host)
            Those.push_back(B);
    // Without memory even for a white picture, the bitmap is left empty.
    for (TBitmap* B : Those)
        try {
            B->TakeBack(false);
        } catch (const EOutOfResources&) {
        }
}

void TBitmap::SetSize(int W, int H)
{
    SDL_Surface* S = nullptr;
    if (W > 0 && H > 0) {
        S = SDL_CreateRGBSurfaceWithFormat(0, W * FScale, H * FScale, 32, PixelFormat);
        if (!S)
            throw EOutOfResources("Out of memory for a bitmap");
        SDL_FillRect(S, nullptr, SDL_MapRGB(S->format, 255, 255, 255));
        if (SDL_Surface* Old = Surface())
            SDL_BlitSurface(Old, nullptr, S, nullptr);
    }
    Adopt(S);
}

void TBitmap::LoadFromMemory(const void* Data, std::size_t Size)
{
    FScale = PixelScale();
    if (FScale > 1) {
        auto Found = Variants().find({Data, FScale});
        if (Found != Variants().end()) {
            static_assert(PixelFormat == SDL_PIXELFORMAT_RGB888, "DecodePngOpaque gives RGB888");
            if (SDL_Surface* Drawn = DecodePngOpaque(Found->second.Png, Found->second.Size)) {
                Adopt(Drawn);
                return;
            }
        }
    }
    // Held at its own pixels: what draws it enlarges it, and a copy made
    // with Assign holds the screen's.
    static_assert(PixelFormat == SDL_PIXELFORMAT_RGB888, "DecodeBmp24 gives RGB888");
    if (SDL_Surface* Plain = DecodeBmp24(Data, Size)) {
        FScale = 1;
        Adopt(Plain);
        return;
    }
    SDL_Surface* Decoded = nullptr;
    if (Size > 0) {
        SDL_RWops* Stream = SDL_RWFromConstMem(Data, int(Size));
        Decoded = Stream ? SDL_LoadBMP_RW(Stream, 1) : nullptr;
    }
    if (!Decoded)
        throw EInvalidGraphic("Bitmap image is not valid");
    SDL_Surface* Converted = SDL_ConvertSurfaceFormat(Decoded, PixelFormat, 0);
    SDL_FreeSurface(Decoded);
    if (!Converted)
        throw EInvalidGraphic("Bitmap image is not valid");
    FScale = 1;
    Adopt(Converted);
}

void TBitmap::LoadFromFile(const std::string& FileName)
{
    // Opened here, not by SDL, so that "cannot open" and "not a bitmap" stay apart.
    std::FILE* File = std::fopen(NativeFileName(FileName).c_str(), "rb");
    if (!File)
        throw EFOpenError(Format("Cannot open file %s", FileName));
    struct stat Info {};
    if (fstat(fileno(File), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size > 0) {
        const auto Size = std::size_t(Info.st_size);
        // The commonest bitmap a row at a time, straight into its pixels:
        // the file held whole would be another megabyte or so of memory
        // touched for the first time at start-up.
        static_assert(PixelFormat == SDL_PIXELFORMAT_RGB888, "DecodeBmp24 gives RGB888");
        std::setvbuf(File, nullptr, _IOFBF, 1 << 16);
        auto Next = [File](void* To, std::size_t Count) { return std::fread(To, 1, Count, File) == Count; };
        if (SDL_Surface* Plain = DecodeBmp24(Next, Size)) {
            std::fclose(File);
            FScale = 1;
            Adopt(Plain);
            return;
        }
        std::rewind(File);
        // Any other in one read, its size known beforehand, into memory that
        // is not cleared first.
        auto Whole = std::make_unique_for_overwrite<char[]>(Size);
        std::size_t Got = std::fread(Whole.get(), 1, Size, File);
        // Unless it grew meanwhile.
        if (Got == Size && std::fgetc(File) == EOF && !std::ferror(File)) {
            std::fclose(File);
            LoadFromMemory(Whole.get(), Size);
            return;
        }
        std::rewind(File);
    }
    std::vector<char> Bytes;
    std::size_t Got = 0;
    char Chunk[65536];
    while ((Got = std::fread(Chunk, 1, sizeof Chunk, File)) > 0)
        Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
    // A directory opens but cannot be read: no bitmap in it either.
    if (std::ferror(File))
        Bytes.clear();
    std::fclose(File);
    LoadFromMemory(Bytes.data(), Bytes.size());
}

void TBitmap::Assign(const TBitmap* Source)
{
    if (Source == this)
        return;
    const int Screen = PixelScale();
    // A picture held at fewer pixels than the screen's is copied enlarged.
    SDL_Surface* From = Source ? Source->Surface() : nullptr;
    const bool Enlarge = From && Source->FScale < Screen && Screen % Source->FScale == 0;
    SDL_Surface* Copy = nullptr;
    if (From) {
        // Every bitmap's surface is of PixelFormat already.
        Copy = Enlarge ? Enlarged(From, Screen / Source->FScale) : SDL_ConvertSurfaceFormat(From, PixelFormat, 0);
        if (!Copy)
            throw EOutOfResources("Out of memory for a bitmap");
    }
    Adopt(Copy);
    if (Source)
        FScale = Enlarge ? Screen : Source->FScale;
}
