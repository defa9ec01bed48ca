// Where the program draws on a screen of a given size (at scale 1), and
// probes of a screenshot for its board and turn box.
#pragma once

#include "support/Image.h"
#include "core/Types.h"

#include <optional>
#include <vector>

struct TLayout {
    int ScreenW, ScreenH;
    int T() const { return ScreenH / 2 - 299; }
    int PanelLeft() const { return T() + 602; }
    // The turn box's king cell inside the centred group of the side panel.
    TPoint TurnBox() const { return {PanelLeft() + (ScreenW - PanelLeft()) / 2 - 111 / 2 + 13, 128}; }
    // The middle of a drawn square of the board (squares 73 px from (13, 12) inside the box).
    TPoint Square(int Column, int Row) const { return {T() + 13 + 73 * (Column - 1) + 36, T() + 12 + 73 * (Row - 1) + 36}; }
    // The left edge of a square's ring.
    TPoint Ring(int Column, int Row) const { return {T() + 13 + 73 * (Column - 1) + 12, T() + 12 + 73 * (Row - 1) + 32}; }
};

// Points of the board image to look for: its four frame corners and an empty square.
inline constexpr TPoint BoardProbes[] = {{0, 0}, {601, 0}, {0, 597}, {601, 597}, {13 + 73 * 3 + 20, 12 + 73 * 3 + 20}};

// True when the board image stands at (T, T).
inline bool BoardShows(const TImage& Shot, const TImage& Board, const TLayout& L)
{
    for (TPoint P : BoardProbes)
        if (Shot.At(L.T() + P.X, L.T() + P.Y) != Board.At(P.X, P.Y))
            return false;
    return true;
}

// The king in the turn box: Cell of the piece sheet (18 White, 12 Black).
inline bool TurnBoxShows(const TImage& Shot, const TImage& Sheet, const TLayout& L, int Cell)
{
    TPoint B = L.TurnBox();
    for (int Y = 0; Y < 65; Y += 3)
        for (int X = 0; X < 65; X += 3)
            if (Shot.At(B.X + 10 + X, B.Y + 5 + Y) != Sheet.At(65 * (Cell % 6) + X, 65 * (Cell / 6) + Y))
                return false;
    return true;
}


// Where the empty board image lies on a screenshot, if anywhere: its frame
// and the squares of the four middle rows, which no piece covers at the start.
inline std::optional<TPoint> FindBoard(const TImage& Shot, const TImage& Board)
{
    const int W = Board.Width(), H = Board.Height();
    std::vector<TPoint> Probes = {{13 + 36, 12 + 73 * 2 + 36}, {0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
    for (int Row = 2; Row < 6; ++Row)
        for (int Column = 0; Column < 8; ++Column)
            for (int D : {3, 36, 69})
                Probes.push_back({13 + 73 * Column + D, 12 + 73 * Row + (D * 7) % 73});
    for (int Y = 0; Y + H <= Shot.Height(); ++Y)
        for (int X = 0; X + W <= Shot.Width(); ++X) {
            bool Match = true;
            for (const TPoint& P : Probes)
                if (Shot.At(X + P.X, Y + P.Y) != Board.At(P.X, P.Y)) {
                    Match = false;
                    break;
                }
            if (Match)
                return TPoint{X, Y};
        }
    return std::nullopt;
}
