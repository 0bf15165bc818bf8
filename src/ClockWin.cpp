/*
 * Paints the clock face and keeps it current from a timer. A paint fills the face, draws two
 * bevels and then calls the timer handler, so the digits have one drawing routine for both cases.
 * The colon is a separate picture shown or hidden by the parity of the second. Mouse handling goes
 * through Dispatch, which takes two non-client messages and leaves the rest to TForm.
 */
#include "ClockWin.h"

#include "About.h"
#include "Ararm.h"
#include "DateTime.h"

TOrvane* Orvane = nullptr;

TColor FrameDark;
TColor FrameFace;
TColor InsetDark;
TColor InsetLight;
quint16 LastSecond = 0;

TOrvane::TOrvane(TComponent* Owner) : TForm(Owner, QStringLiteral(":/forms/ClockWin.dfm")) {}

TOrvane::~TOrvane() = default;

void TOrvane::FormCreate(TObject*)
{
    // Goes through the global and not through this, so the pointer must already be stored when the
    // create handler runs.
    Orvane->SetWidth(100);
    Orvane->SetHeight(42);
    FrameDark = 0x808080;
    FrameFace = 0xC0C0C0;
    InsetLight = 0xDCC3B4;
    InsetDark = 0xB17A58;
}

void TOrvane::FormPaint(TObject* Sender)
{
    Canvas()->Pen()->SetColor(FrameFace);
    Canvas()->Brush()->SetColor(FrameFace);
    Canvas()->Rectangle(0, 0, 100, 42);
    // Light on the left and top with dark on the right and bottom looks raised; the inner frame
    // below swaps the two and looks sunken.
    Canvas()->Pen()->SetColor(0xFFFFFF);
    Canvas()->MoveTo(0, 41);
    Canvas()->LineTo(0, 0);
    Canvas()->LineTo(99, 0);
    Canvas()->Pen()->SetColor(FrameDark);
    Canvas()->LineTo(99, 41);
    Canvas()->LineTo(0, 41);
    Canvas()->Pen()->SetColor(FrameDark);
    Canvas()->MoveTo(5, 35);
    Canvas()->LineTo(5, 5);
    Canvas()->LineTo(94, 5);
    Canvas()->Pen()->SetColor(InsetDark);
    Canvas()->MoveTo(6, 34);
    Canvas()->LineTo(6, 6);
    Canvas()->LineTo(93, 6);
    Canvas()->Pen()->SetColor(0xFFFFFF);
    Canvas()->MoveTo(5, 36);
    Canvas()->LineTo(94, 36);
    Canvas()->LineTo(94, 4);
    Canvas()->Pen()->SetColor(InsetLight);
    Canvas()->MoveTo(6, 35);
    Canvas()->LineTo(93, 35);
    Canvas()->LineTo(93, 5);
    // The fill above has wiped the digits, so they are drawn again at once and not at the next
    // tick.
    Timer1Timer(Sender);
}

void TOrvane::Timer1Timer(TObject*)
{
    TSystemTime SystemTime;
    GetLocalTime(SystemTime);
    Canvas()->Font()->SetName(QStringLiteral("Times New Roman"));
    Canvas()->Font()->SetHeight(28);
    Canvas()->Font()->SetColor(0x000000);
    // A solid background lets new digits cover the old ones without a separate erase.
    Canvas()->Brush()->SetStyle(TBrush::bsSolid);
    Canvas()->Brush()->SetColor(clBtnFace);
    Canvas()->TextOut(17, 7, FormatDateTime(QStringLiteral("hh"), Now()));
    // Paints call this too, so the colon is decided once per second value: shown at 14, hidden at
    // 15.
    if (SystemTime.wSecond != LastSecond) {
        Colon1->SetVisible(SystemTime.wSecond % 2 == 0);
        LastSecond = SystemTime.wSecond;
    }
    Canvas()->TextOut(59, 7, FormatDateTime(QStringLiteral("nn"), Now()));
}

void TOrvane::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_NCHITTEST:
        WMNCHitTest(Message);
        break;
    case WM_NCRBUTTONDOWN:
        WMNCRButtonDown(Message);
        break;
    default:
        TForm::Dispatch(Message);
        break;
    }
}

void TOrvane::WMNCHitTest(TMessage& Message)
{
    // The default answer comes first, so only client hits are changed. Calling the face a caption
    // lets the system drag the window, and makes a right press arrive as WM_NCRBUTTONDOWN, whose
    // coordinates are already the screen's.
    DefaultHandler(Message);
    if (Message.Result == HTCLIENT)
        Message.Result = HTCAPTION;
}

void TOrvane::WMNCRButtonDown(TMessage& Message)
{
    const int X = LParamX(Message.LParam);
    const int Y = LParamY(Message.LParam);
    PopupMenu1->Popup(X, Y);
}

void TOrvane::ArarmDialog1Click(TObject*)
{
    Ararm1->ShowModal();
}

void TOrvane::StayOnTopClick(TObject*)
{
    // The check mark is flipped by hand first; the window style is then taken from it, so the two
    // agree.
    if (StayOnTop->Checked())
        StayOnTop->SetChecked(false);
    else
        StayOnTop->SetChecked(true);
    if (StayOnTop->Checked())
        Orvane->SetFormStyle(fsStayOnTop);
    else
        Orvane->SetFormStyle(fsNormal);
}

void TOrvane::About1Click(TObject*)
{
    AboutBox->ShowModal();
}

void TOrvane::Exit1Click(TObject*)
{
    Close();
}
