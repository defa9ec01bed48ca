// Start-up, the window's keys and buttons, and presses on the board.
#include "Unit1.h"

#include "core/SysUtils.h"

void TForm1::FormCreate(TObject*)
{
    std::string Dir = ParamStr0();
    while (!Dir.empty() && Dir.back() != '/')
        Dir.pop_back();
    ChDir(Dir);

    for (auto& Column : Board)
        for (auto& Code : Column)
            Code = 0;
    Selected = TPoint{0, 0};
    LastTune = 0;

    SetTop(0);
    SetLeft(0);
    SetWidth(Screen->Width());
    SetHeight(Screen->Height());

    FieldBitmap = new TBitmap;
    FieldBitmap->LoadFromFile("!Поле.bmp");
    // At the board box's own pixels: every square is composed in it sharp.
    BoardBitmap = new TBitmap(PB->Canvas()->Scale());
    BoardBitmap->Assign(FieldBitmap);
    // Each square composed in it goes to the screen at once.
    PB->ShowInPlace(BoardBitmap);

    PB->SetWidth(602);
    PB->SetHeight(598);
    PB->SetTop(Height() / 2 - 299);
    PB->SetLeft(PB->Top());
    // A screen narrower than the board leaves no room: the panel shrinks to nothing.
    Panel1->SetWidth(Width() - PB->Left() - 602);

    SetColor(FieldBitmap->Canvas()->GetPixel(0, FieldBitmap->Height() - 1));
    Panel1->SetColor(Color());

    // The resizes above came while the side panel still had its design width.
    FormResize(this);
}

void TForm1::FormResize(TObject*)
{
    Panel3->SetLeft(Panel1->Width() / 2 - Panel3->Width() / 2);
}

void TForm1::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState)
{
    if (Key == 27)
        Close();
}

void TForm1::Button2Click(TObject*) { Close(); }

void TForm1::FormDestroy(TObject*)
{
    delete BoardBitmap;
    BoardBitmap = nullptr;
    delete FieldBitmap;
    FieldBitmap = nullptr;
}

TPoint TForm1::SquareAt(int X, int Y)
{
    // Its own grid, (9, 7) with the squares' pitch, not the drawn (13, 12):
    // presses near a square's top-left edge count for the square before it.
    if (X < 10 || Y < 8)
        return TPoint{0, 0};
    int Column = (X - 9) / 73 + 1;
    int Row = (Y - 7) / 73 + 1;
    if (Column < 1 || Column > 8)
        Column = 0;
    if (Row < 1 || Row > 8)
        Row = 0;
    if (Column == 0 || Row == 0)
        return TPoint{0, 0};
    return TPoint{Column, Row};
}

void TForm1::PBMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y)
{
    if (GameOver) {
        ShowBoardBitmap();
        NewGame();
        return;
    }
    TPoint Square = SquareAt(X, Y);
    if (TargetCount > 0)
        DrawTargets(false);
    if (TargetCount > 0 && IsTarget(Square)) {
        std::uint8_t Code = PieceAt(Selected.X, Selected.Y);
        SetSquare(Square.X, Square.Y, Code);
        SetSquare(Selected.X, Selected.Y, 0);
        TargetCount = 0;
        Selected = TPoint{0, 0};
        EndTurn();
    } else {
        SelectSquare(Square);
        FindTargets(Selected);
        DrawTargets(true);
    }
}

void TForm1::PBMouseMove(TObject*, TShiftState, int X, int Y) { SquareAt(X, Y); }
