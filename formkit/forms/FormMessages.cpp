// FormMessages.cpp — a form's window messages and its screen coordinates.
#include "Forms.h"

// Messages enter through Dispatch and end in DefaultHandler, which leaves its answer in Result.
// Both coordinate functions allow for the primary screen's origin, taking it off after Qt's
// mapping or adding it before.
void TForm::Dispatch(TMessage& Message)
{
    DefaultHandler(Message);
}

void TForm::DefaultHandler(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_NCHITTEST: {
        // In a client area 200 wide, client x 199 is still inside and 200 gives HTNOWHERE.
        const QPoint client = ScreenToClient(QPoint(LParamX(Message.LParam), LParamY(Message.LParam)));
        Message.Result
            = QRect(QPoint(0, 0), QSize(ClientWidth(), ClientHeight())).contains(client) ? HTCLIENT : HTNOWHERE;
        break;
    }
    case WM_NCLBUTTONDOWN:
        Message.Result = 0;
        if (Message.WParam == HTCAPTION)
            Window()->BeginMove();
        break;
    default:
        Message.Result = 0;
        break;
    }
}

QPoint TForm::ClientToScreen(const QPoint& point) const
{
    return Widget()->mapToGlobal(point) - formkit::PrimaryOrigin();
}

QPoint TForm::ScreenToClient(const QPoint& point) const
{
    return Widget()->mapFromGlobal(point + formkit::PrimaryOrigin());
}
