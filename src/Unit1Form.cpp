// The form description: components, their settings and event bindings.
#include "Unit1.h"

#include "PieceSheets.h"

// Builds the main window in code. The constructor creates the components, nests the visible ones
// through SetParent, gives them design sizes and settings, then binds their events to the form's
// handlers and loads the piece sheets last. The form owns the components, while the parent chain
// decides where they appear. Sizes given here for the form, board box and side panel are
// provisional, because FormCreate refits them to the screen.
TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    using namespace std::placeholders;
    Name = "Form1";
    SetBorderStyle(bsNone);
    SetCaption("Шахматы");
    KeyPreview = true;
    Font()->Name = "Arial Cyr";
    Font()->Height = 13;
    Font()->Style = {};
    Font()->Color = clWindowText;
    SetBounds(200, 108, 536, 348);

    PB = new TPaintBox(this);
    PB->Name = "PB";
    PB->SetParent(this);
    PB->SetBounds(20, 8, 105, 105);

    Panel1 = new TPanel(this);
    Panel1->Name = "Panel1";
    Panel1->SetParent(this);
    Panel1->SetWidth(185);
    Panel1->SetAlign(alRight);
    Panel1->SetParentColor(true);
    Panel1->BevelOuter = bvRaised;
    Panel1->TabOrder = 0;

    PicClip = new TPicClip(this);
    PicClip->Name = "PicClip";
    PicClip->Cols = 6;
    PicClip->Rows = 4;
    PicClip->Masked = false;

    PicClipSel = new TPicClip(this);
    PicClipSel->Name = "PicClipSel";
    PicClipSel->Cols = 6;
    PicClipSel->Rows = 4;
    PicClipSel->Masked = false;

    Panel2 = new TPanel(this);
    Panel2->Name = "Panel2";
    Panel2->SetParent(Panel1);
    Panel2->SetHeight(44);
    Panel2->SetAlign(alTop);
    Panel2->BevelOuter = bvNone;
    Panel2->SetParentColor(true);
    Panel2->TabOrder = 0;

    Button1 = new TButton(this);
    Button1->Name = "Button1";
    Button1->SetParent(Panel2);
    Button1->SetBounds(12, 8, 75, 25);
    Button1->Caption = "New game";
    Button1->TabOrder = 0;

    Button2 = new TButton(this);
    Button2->Name = "Button2";
    Button2->SetParent(Panel2);
    Button2->SetBounds(92, 8, 75, 25);
    Button2->Caption = "Exit";
    Button2->TabOrder = 1;

    Panel3 = new TPanel(this);
    Panel3->Name = "Panel3";
    Panel3->SetParent(Panel1);
    Panel3->SetBounds(32, 80, 111, 171);
    Panel3->BorderWidth = 5;
    Panel3->BevelOuter = bvRaised;
    Panel3->SetColor(clBtnFace);
    Panel3->TabOrder = 1;

    Panel4 = new TPanel(this);
    Panel4->Name = "Panel4";
    Panel4->SetParent(Panel3);
    Panel4->SetHeight(35);
    Panel4->SetAlign(alTop);
    Panel4->BevelInner = bvLowered;
    Panel4->BorderWidth = 5;
    Panel4->Caption = "Играют";
    Panel4->SetParentFont(false);
    Panel4->Font()->Name = "Arial Cyr";
    Panel4->Font()->Height = 19;
    Panel4->Font()->Style = {fsBold};
    Panel4->TabOrder = 0;

    Panel5 = new TPanel(this);
    Panel5->Name = "Panel5";
    Panel5->SetParent(Panel3);
    Panel5->SetHeight(89);
    Panel5->SetAlign(alTop);
    Panel5->BevelInner = bvLowered;
    Panel5->BorderWidth = 5;
    Panel5->TabOrder = 1;

    PB2 = new TPaintBox(this);
    PB2->Name = "PB2";
    PB2->SetParent(Panel5);
    PB2->SetAlign(alClient);

    MP = new TMediaPlayer(this);
    MP->Name = "MP";
    MP->DeviceType = dtSequencer;
    MP->AutoOpen = true;

    Panel6 = new TPanel(this);
    Panel6->Name = "Panel6";
    Panel6->SetParent(Panel3);
    Panel6->SetAlign(alClient);
    Panel6->BevelInner = bvLowered;
    Panel6->BorderWidth = 5;
    Panel6->TabOrder = 2;

    OnCreate = std::bind(&TForm1::FormCreate, this, _1);
    OnActivate = std::bind(&TForm1::FormActivate, this, _1);
    OnKeyDown = std::bind(&TForm1::FormKeyDown, this, _1, _2, _3);
    OnResize = std::bind(&TForm1::FormResize, this, _1);
    OnDestroy = std::bind(&TForm1::FormDestroy, this, _1);
    PB->OnPaint = std::bind(&TForm1::PBPaint, this, _1);
    PB->OnMouseDown = std::bind(&TForm1::PBMouseDown, this, _1, _2, _3, _4, _5);
    PB->OnMouseMove = std::bind(&TForm1::PBMouseMove, this, _1, _2, _3, _4);
    Button1->OnClick = std::bind(&TForm1::Button1Click, this, _1);
    Button2->OnClick = std::bind(&TForm1::Button2Click, this, _1);
    PB2->OnPaint = std::bind(&TForm1::PB2Paint, this, _1);
    MP->OnNotify = std::bind(&TForm1::MPNotify, this, _1);

    // The design sizes stay in pixels on every screen, like the board box
    // that start-up sizes in pixels beside them.
    MP->Loaded();

    // The sheets' pictures last: the plain one decodes beside the rest of the
    // start-up, which opening the media player (it may start a sound server)
    // must not overlap; the selection sheet is drawn only once a piece has
    // been pressed, and decodes once the first frame is out, so that the
    // first press does not wait for it.
    PicClip->LoadFromMemory(PiecesBmp, PiecesBmpSize);
    PicClipSel->LoadFromMemory(PiecesSelBmp, PiecesSelBmpSize, TPicClip::TDecode::AfterFirstFrame);
    // The winner banner's large letters are rendered with the captions.
    PrepareBanner();
}
