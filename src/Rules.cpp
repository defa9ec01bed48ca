// The board model, where a piece may go, turns and the end of a game.
#include "Unit1.h"

namespace {

// Colour of a code: 0 Black (and empty), 1 White, 25 for off the board.
int ColourOf(std::uint8_t Code) { return Code / 10; }

} // namespace

std::uint8_t TForm1::PieceAt(int X, int Y)
{
    if (X < 1 || X > 8 || Y < 1 || Y > 8)
        return 255;
    return Board[X - 1][Y - 1];
}

void TForm1::AddTarget(int X, int Y)
{
    ++TargetCount;
    Targets[TargetCount - 1] = TTarget{X, Y, PieceAt(X, Y) == 0};
}

bool TForm1::IsTarget(TPoint Square)
{
    for (int K = 1; K <= TargetCount; ++K)
        if (Targets[K - 1].X == Square.X && Targets[K - 1].Y == Square.Y)
            return true;
    return false;
}

int TForm1::FindTargets(TPoint Square)
{
    TargetCount = 0;
    if (Square.X == 0 || Square.Y == 0 || PieceAt(Square.X, Square.Y) == 0)
        return 0;
    const int X = Square.X, Y = Square.Y;
    const std::uint8_t P = PieceAt(X, Y);
    const int C = ColourOf(P);
    auto OnBoard = [](int K, int R) { return K >= 1 && K <= 8 && R >= 1 && R <= 8; };
    // The emptiness test stands apart: an empty square's colour reads as Black.
    auto Open = [&](int K, int R) {
        return OnBoard(K, R) && (PieceAt(K, R) == 0 || ColourOf(PieceAt(K, R)) != C);
    };
    auto Enemy = [&](int K, int R) {
        return OnBoard(K, R) && PieceAt(K, R) != 0 && ColourOf(PieceAt(K, R)) != C;
    };
    auto Rays = [&](std::initializer_list<TPoint> Steps) {
        for (TPoint D : Steps) {
            int K = X + D.X, R = Y + D.Y;
            while (OnBoard(K, R) && PieceAt(K, R) == 0) {
                AddTarget(K, R);
                K += D.X;
                R += D.Y;
            }
            if (Enemy(K, R))
                AddTarget(K, R);
        }
    };

    switch (P % 10) {
    case 1: // King
        for (int R = Y - 1; R <= Y + 1; ++R)
            for (int K = X - 1; K <= X + 1; ++K)
                if (OnBoard(K, R) && !(K == X && R == Y) && Open(K, R))
                    AddTarget(K, R);
        break;
    case 2: // Queen
        Rays({{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}});
        break;
    case 3: // Rook
        Rays({{0, 1}, {0, -1}, {1, 0}, {-1, 0}});
        break;
    case 4: // Bishop
        Rays({{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
        break;
    case 5: // Knight
        for (TPoint D : {TPoint{-1, -2}, TPoint{1, -2}, TPoint{-1, 2}, TPoint{1, 2}, TPoint{-2, -1},
                         TPoint{-2, 1}, TPoint{2, -1}, TPoint{2, 1}})
            if (Open(X + D.X, Y + D.Y))
                AddTarget(X + D.X, Y + D.Y);
        break;
    case 6: { // Pawn: White goes down the screen, Black up
        const bool White = P > 10;
        const int F = White ? 1 : -1, S = White ? 2 : 7, E = White ? 8 : 1;
        if (Y == S && PieceAt(X, S + F) == 0)
            AddTarget(X, S + F);
        if (Y == S && PieceAt(X, S + F) == 0 && PieceAt(X, S + 2 * F) == 0)
            AddTarget(X, S + 2 * F);
        if (Y > std::min(S, E) && Y < std::max(S, E) && PieceAt(X, Y + F) == 0)
            AddTarget(X, Y + F);
        if (X > 1 && OnBoard(X, Y + F) && Enemy(X - 1, Y + F))
            AddTarget(X - 1, Y + F);
        if (X < 8 && OnBoard(X, Y + F) && Enemy(X + 1, Y + F))
            AddTarget(X + 1, Y + F);
        break;
    }
    default:
        break;
    }
    return TargetCount;
}

void TForm1::NewGame()
{
    static const std::uint8_t WhiteBack[8] = {13, 15, 14, 12, 11, 14, 15, 13};
    static const std::uint8_t BlackBack[8] = {3, 5, 4, 2, 1, 4, 5, 3};
    // Rings and highlight left over from a selection would let the next press
    // "move" whatever now stands on the old square: clear them first.
    if (TargetCount > 0)
        DrawTargets(false);
    TargetCount = 0;
    if (Selected.X > 0 && Selected.Y > 0) {
        TPoint Old = Selected;
        Selected = TPoint{0, 0};
        DrawSquare(Old.X, Old.Y, PicClip, nullptr);
    }
    for (int K = 1; K <= 8; ++K)
        SetSquare(K, 1, WhiteBack[K - 1]);
    for (int K = 1; K <= 8; ++K)
        SetSquare(K, 2, 16);
    for (int R = 3; R <= 6; ++R)
        for (int K = 1; K <= 8; ++K)
            SetSquare(K, R, 0);
    for (int K = 1; K <= 8; ++K)
        SetSquare(K, 7, 6);
    for (int K = 1; K <= 8; ++K)
        SetSquare(K, 8, BlackBack[K - 1]);
    SetSide(2);
    GameOver = false;
    PlayNextTune();
}

void TForm1::EndTurn()
{
    // The turn passes first, so the scan looks for the king of the side now to move.
    SetSide(Side == 1 ? 2 : 1);
    const int King = Side * 10 - 9;
    bool Found = false;
    for (int R = 1; R <= 8; ++R)
        for (int K = 1; K <= 8; ++K)
            if (PieceAt(K, R) == King)
                Found = true;
    if (!Found)
        ShowWinner();
}

void TForm1::FormActivate(TObject*) { NewGame(); }

void TForm1::Button1Click(TObject*)
{
    if (GameOver)
        ShowBoardBitmap();
    NewGame();
}
