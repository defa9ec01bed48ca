// Seeded random presses on the running main window, biased so that games
// reach a taken king, and the check that the screen shows what the game holds
// after each one: the screen as the frames presented so far have brought it,
// not the window's picture, which may hold more. Shared by the test and the
// benchmark program; the frames are recorded from the start and each check
// takes them.
#pragma once

#include "support/GameHarness.h"

#include "support/Sdl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// One press and release at a device pixel of the window.
struct TPress {
    enum TKind { Piece, Target, BoardPixel, NewGame, Panel, KindCount } Kind = BoardPixel;
    int X = 0, Y = 0;
    Uint8 Button = SDL_BUTTON_LEFT;
};

inline const char* KindName(TPress::TKind K)
{
    static const char* Names[] = {"piece", "target", "board pixel", "New game", "panel"};
    return Names[K];
}

inline std::string Describe(const TPress& P)
{
    static const char* Buttons[] = {"?", "left", "middle", "right"};
    std::ostringstream S;
    S << KindName(P.Kind) << " at device (" << P.X << ", " << P.Y << "), " << Buttons[P.Button < 4 ? P.Button : 0];
    return S.str();
}

class TRandomPresses {
public:
    // After the window is shown: all of it is on the screen then.
    TRandomPresses(TGameHarness& AHarness, std::uint64_t Seed) : H(AHarness), Rng(Seed)
    {
        const TPixels& Picture = H.Form()->Store().Picture();
        Seen = TPixels(Picture.Width(), Picture.Height());
        CopyPixels(Picture, Picture.Area(), Seen, 0, 0);
        H.System->RecordFrames = true;
        H.Frames.clear();
    }

    // The next press, chosen from the game as it stands.
    TPress Next()
    {
        TForm1* F = H.Form();
        const int Roll = Uniform(0, 999);
        TPress P;
        // New game rarely in play, or few games would reach a taken king.
        if (Roll < 1 || (F->GameOver && Roll < 300))
            P = OnControl(F->Button1, TPress::NewGame);
        else if (Roll < 15)
            P = OnPanel();
        else if (F->TargetCount > 0 && !F->GameOver && Roll < 600)
            P = OnTarget();
        else if (Roll < 800)
            P = OnOwnPiece();
        else
            P = OnBoard(Uniform(0, F->PB->Width() - 1), Uniform(0, F->PB->Height() - 1), TPress::BoardPixel);
        if (P.Kind != TPress::NewGame || Uniform(0, 9) == 0)
            P.Button = RandomButton();
        return P;
    }

    // Makes the press and keeps the tally.
    void Press(const TPress& P)
    {
        const bool WasOver = H.Form()->GameOver;
        H.Click(P.X, P.Y, P.Button);
        ++Presses;
        ++PressesOf[P.Kind];
        if (!WasOver && H.Form()->GameOver)
            ++GamesFinished;
    }

    // Empty when the screen shows what the game holds, else what differs.
    std::string Check()
    {
        TForm1* F = H.Form();
        const int Sc = TGameHarness::Scale();
        const TPixels* Screen = Shown();
        if (!Screen)
            return "no copy of the screen";
        // The banner is on the screen only, over the final position.
        if (!F->GameOver) {
            TPoint O = F->PB->ScreenOrigin();
            std::string Diff = Compare(*Screen, O.X * Sc, O.Y * Sc, F->BoardBitmap->Pixels(), 0, 0,
                                       F->PB->Width() * Sc, F->PB->Height() * Sc);
            if (!Diff.empty())
                return "board box differs from BoardBitmap at " + Diff;
        }
        if (F->Side != 1 && F->Side != 2)
            return "no side to move: Side " + std::to_string(F->Side);
        TPicClip* Sheet = F->PicClip;
        const int Cell = 6 * F->Side + 6, W = Sheet->CellWidth(), Ht = Sheet->CellHeight();
        TPoint B = F->PB2->ScreenOrigin();
        std::string Diff = Compare(*Screen, (B.X + F->PB2->Width() / 2 - 32) * Sc, (B.Y + F->PB2->Height() / 2 - 32) * Sc,
                                   Sheet->Picture()->Pixels(), W * (Cell % Sheet->Cols) * Sc,
                                   Ht * (Cell / Sheet->Cols) * Sc, W * Sc, Ht * Sc);
        if (!Diff.empty())
            return "turn box differs from the king of side " + std::to_string(F->Side) + " at " + Diff;
        return {};
    }

    // Empty when BoardBitmap holds what composing the whole board afresh
    // gives: the board image, each piece from its sheet (the selected one
    // highlighted), the ring of each target; else where it differs.
    std::string CheckComposition()
    {
        TForm1* F = H.Form();
        TBitmap Fresh(TGameHarness::Scale());
        Fresh.Assign(F->FieldBitmap);
        TCanvas* C = Fresh.Canvas();
        for (int Column = 1; Column <= 8; ++Column)
            for (int Row = 1; Row <= 8; ++Row)
                if (std::uint8_t Code = F->PieceAt(Column, Row); Code != 0) {
                    bool Selected = F->Selected.X == Column && F->Selected.Y == Row;
                    TRect R = F->SquareRect(Column, Row);
                    (Selected ? F->PicClipSel : F->PicClip)->Draw(C, R.Left, R.Top, F->PieceCell(Code, Column, Row));
                }
        for (int K = 0; K < F->TargetCount; ++K) {
            const TTarget& T = F->Targets[std::size_t(K)];
            TRect R = F->SquareRect(T.X, T.Y);
            C->Brush->Style = bsClear;
            C->Pen->Color = T.Empty ? RGB(0, 0, 255) : RGB(255, 0, 0);
            C->Pen->Width = 3;
            C->Ellipse(R.Left + 12, R.Top + 12, R.Right - 20, R.Bottom - 20);
        }
        std::string Diff = Compare(F->BoardBitmap->Pixels(), 0, 0, Fresh.Pixels(), 0, 0, Fresh.Pixels().Width(),
                                   Fresh.Pixels().Height());
        return Diff.empty() ? Diff : "BoardBitmap differs from the board composed afresh at " + Diff;
    }

    long Presses = 0;
    long GamesFinished = 0;
    long PressesOf[TPress::KindCount] = {};

    // Device pixels of A from (AX, AY) against B from (BX, BY), W x Ht of
    // them, by colour: empty when equal, else the first that differs.
    static std::string Compare(const TPixels& A, int AX, int AY, const TPixels& B, int BX, int BY, int W, int Ht)
    {
        std::ostringstream S;
        if (AX < 0 || AY < 0 || AX + W > A.Width() || AY + Ht > A.Height() || BX < 0 || BY < 0 ||
            BX + W > B.Width() || BY + Ht > B.Height()) {
            S << "sizes: " << W << "x" << Ht << " at (" << AX << ", " << AY << ") of " << A.Width() << "x"
              << A.Height() << " against (" << BX << ", " << BY << ") of " << B.Width() << "x" << B.Height();
            return S.str();
        }
        for (int Y = 0; Y < Ht; ++Y) {
            const std::uint32_t* RowA = A.Row(AY + Y) + AX;
            const std::uint32_t* RowB = B.Row(BY + Y) + BX;
            if (std::memcmp(RowA, RowB, std::size_t(W) * 4) == 0)
                continue;
            // The byte above red is not a colour's.
            for (int X = 0; X < W; ++X)
                if (const TColor CA = ColorOf(RowA[X]), CB = ColorOf(RowB[X]); CA != CB) {
                    S << "device pixel (" << X << ", " << Y << ") of the area: screen "
                      << Hex(GetRValue(CA), GetGValue(CA), GetBValue(CA)) << ", expected "
                      << Hex(GetRValue(CB), GetGValue(CB), GetBValue(CB));
                    return S.str();
                }
        }
        return S.str();
    }

    // The screen as the frames since the last call have left it.
    const TPixels* Shown()
    {
        const TPixels& Picture = H.Form()->Store().Picture();
        if (!Seen || Seen.Width() != Picture.Width() || Seen.Height() != Picture.Height())
            return nullptr;
        for (const TFrame& Frame : H.Frames)
            for (const TRect& R : Frame)
                CopyPixels(Picture, R, Seen, R.Left, R.Top);
        H.Frames.clear();
        return &Seen;
    }

private:
    TPixels Seen;

    int Uniform(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Rng); }

    Uint8 RandomButton()
    {
        static const Uint8 Buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
        return Buttons[Uniform(0, 3)];
    }

    static std::string Hex(Uint8 R, Uint8 G, Uint8 B)
    {
        char Text[8];
        std::snprintf(Text, sizeof Text, "#%02x%02x%02x", R, G, B);
        return Text;
    }

    // Any device pixel of a logical pixel of a control.
    TPress At(TControl* C, int X, int Y, TPress::TKind Kind)
    {
        const int Sc = TGameHarness::Scale();
        TPoint O = C->ScreenOrigin();
        TPress P;
        P.Kind = Kind;
        P.X = (O.X + X) * Sc + Uniform(0, Sc - 1);
        P.Y = (O.Y + Y) * Sc + Uniform(0, Sc - 1);
        return P;
    }

    TPress OnBoard(int X, int Y, TPress::TKind Kind) { return At(H.Form()->PB, X, Y, Kind); }

    TPress OnControl(TControl* C, TPress::TKind Kind)
    {
        return At(C, Uniform(1, C->Width() - 2), Uniform(1, C->Height() - 2), Kind);
    }

    // A pixel that the hit grid (origin (9, 7), pitch 73) takes for the square.
    TPress OnSquare(int Column, int Row, TPress::TKind Kind)
    {
        return OnBoard(std::max(10, 9 + 73 * (Column - 1) + Uniform(0, 72)),
                       std::max(8, 7 + 73 * (Row - 1) + Uniform(0, 72)), Kind);
    }

    TPress OnOwnPiece()
    {
        TForm1* F = H.Form();
        std::vector<TPoint> Own;
        for (int Column = 1; Column <= 8; ++Column)
            for (int Row = 1; Row <= 8; ++Row)
                if (std::uint8_t Code = F->PieceAt(Column, Row); Code != 0 && (Code / 10 == 1) == (F->Side == 2))
                    Own.push_back(TPoint{Column, Row});
        if (Own.empty())
            return OnSquare(Uniform(1, 8), Uniform(1, 8), TPress::Piece);
        TPoint S = Own[Uniform(0, int(Own.size()) - 1)];
        return OnSquare(S.X, S.Y, TPress::Piece);
    }

    // A ring target, taking a king or another piece more often than not.
    TPress OnTarget()
    {
        TForm1* F = H.Form();
        std::vector<TPoint> All, Takes, Kings;
        for (int K = 0; K < F->TargetCount; ++K) {
            const TTarget& T = F->Targets[K];
            All.push_back(TPoint{T.X, T.Y});
            if (!T.Empty)
                Takes.push_back(All.back());
            if (F->PieceAt(T.X, T.Y) % 10 == 1)
                Kings.push_back(All.back());
        }
        const int Roll = Uniform(0, 9);
        const std::vector<TPoint>& From = !Kings.empty() && Roll < 9 ? Kings : !Takes.empty() && Roll < 6 ? Takes : All;
        TPoint S = From[Uniform(0, int(From.size()) - 1)];
        return OnSquare(S.X, S.Y, TPress::Target);
    }

    // Side panel area away from the buttons.
    TPress OnPanel()
    {
        TForm1* F = H.Form();
        for (;;) {
            TPress P = OnControl(F->Panel1, TPress::Panel);
            TPoint L = F->LogicalPoint(P.X, P.Y);
            TControl* C = F->ControlAt(L.X, L.Y);
            if (C != F->Button1 && C != F->Button2)
                return P;
        }
    }

    TGameHarness& H;
    std::mt19937_64 Rng;
};
