// The main window: its components, the board pictures and the whole game state.
#pragma once

#include "widgets/Application.h"
#include "widgets/Controls.h"
#include "graphics/Bitmap.h"
#include "widgets/MediaPlayer.h"
#include "widgets/PicClip.h"

#include <array>
#include <cstdint>

// A square to which the selected piece may go.
struct TTarget {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool Empty = false;  // no piece stood there when the list was made
};

class TForm1 : public TForm {
public:
    // Builds the components from the form description.
    explicit TForm1(TComponent* Owner);

    TPaintBox* PB = nullptr;
    TPanel* Panel1 = nullptr;
    TPicClip* PicClip = nullptr;
    TPicClip* PicClipSel = nullptr;
    TPanel* Panel2 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    TPanel* Panel5 = nullptr;
    TPaintBox* PB2 = nullptr;
    TMediaPlayer* MP = nullptr;
    TPanel* Panel6 = nullptr;

    // ---- application shell

    // Program directory current, empty board, full screen, board image loaded,
    // board box and side panel placed, window colour from the image.
    void FormCreate(TObject* Sender);
    // Centres the turn box in the side panel.
    void FormResize(TObject* Sender);
    // Escape closes the window whatever the modifiers; other keys go on.
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void Button2Click(TObject* Sender);
    // Frees the board pictures.
    void FormDestroy(TObject* Sender);
    // One press on the board: a new game after a win, a move onto a target,
    // or an offered selection.
    void PBMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The board does not follow the pointer.
    void PBMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    // The square under a pixel of the board box, (0,0) beside the squares.
    TPoint SquareAt(int X, int Y);

    // ---- chess rules

    // The code on a square, 255 off the board.
    std::uint8_t PieceAt(int X, int Y);
    // Replaces the target list with the targets of the piece on Square.
    int FindTargets(TPoint Square);
    void AddTarget(int X, int Y);
    bool IsTarget(TPoint Square);
    // The initial position, White to move, the next tune.
    void NewGame();
    // Passes the turn; the game ends when the side now to move has no king.
    void EndTurn();
    void FormActivate(TObject* Sender);
    // New game; takes the banner off the screen first.
    void Button1Click(TObject* Sender);

    // ---- board view

    // Sheet cell of a piece on a square.
    int PieceCell(std::uint8_t Code, int Column, int Row);
    TRect SquareRect(int Column, int Row);
    // The one writer of Board: stores the code and redraws the square, only
    // when it changes.
    void SetSquare(int Column, int Row, std::uint8_t Code);
    void PBPaint(TObject* Sender);
    // Moves the highlight to a square holding a piece of the side to move.
    void SelectSquare(TPoint Square);
    // Rings the listed targets, or takes the rings away.
    void DrawTargets(bool WithRings);
    // The one writer of Side: shows that side's king in the turn box.
    void SetSide(int ASide);
    void PB2Paint(TObject* Sender);
    // Ends the game and writes the winner over the board, on the screen only.
    void ShowWinner();
    // The banner's lines are made ready to draw with the window's captions.
    void PrepareBanner();

    // ---- background music

    // Stops the playing tune and starts a random other one.
    void PlayNextTune();
    void MPNotify(TObject* Sender);

    TBitmap* BoardBitmap = nullptr;
    TBitmap* FieldBitmap = nullptr;

    // Board[X - 1][Y - 1]: column-major, as the squares are numbered.
    std::uint8_t Board[8][8] = {};
    TPoint Selected{};
    std::array<TTarget, 64> Targets{};  // entry k is Targets[k - 1]
    std::int32_t TargetCount = 0;
    std::int32_t Side = 0;  // 1 Black, 2 White, 0 before the first game
    bool GameOver = false;
    std::int32_t LastTune = 0;

private:
    // Square redraw: the board image, the piece from a sheet, then an optional
    // ring, composed in BoardBitmap and that square alone presented. A square
    // that already shows its piece from that sheet gets only its ring drawn
    // or taken away.
    void DrawSquare(int Column, int Row, TPicClip* Sheet, const TColor* Ring);
    // The ring's pixels of a square from its board image and piece, in
    // BoardBitmap and on the screen.
    void TakeRingAway(int Column, int Row, TPicClip* Sheet);

    // What a square of BoardBitmap, and so of the board box, shows.
    struct TSquareView {
        bool Known = false;  // composed since BoardBitmap was made
        std::uint8_t Code = 0;
        const TPicClip* Sheet = nullptr;
        bool Ringed = false;
        TColor Ring = 0;
    };
    TSquareView Shown[8][8] = {};
    // The board box shows BoardBitmap again, covering the banner.
    void ShowBoardBitmap();
};

extern TForm1* Form1;
