// FormModal.cpp — showing a form modally, and closing a form.
#include "Forms.h"

#include "Application.h"
#include "Exception.h"
#include "Platform.h"

#include <QApplication>
#include <QEventLoop>

void TForm::SetModalResult(int value)
{
    modalResult_ = value;
    if (modalLoop_ && value != mrNone)
        modalLoop_->exit();
}

int TForm::ShowModal()
{
    if (Visible() || Modal())
        throw EInvalidOperation(QStringLiteral("表示中のｳｨﾝﾄﾞｳはﾓｰﾀﾞﾙにできません"));
    modalResult_ = mrNone;
    const QPointer<QWidget> active = QApplication::activeWindow();
    Widget()->setWindowModality(Qt::ApplicationModal);
    Show();
    const auto recall = formkit::CurrentPlatform().RecallModal(Widget()->windowHandle());
    QEventLoop loop;
    modalLoop_ = &loop;
    if (modalResult_ == mrNone)
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    Hide();
    Widget()->setWindowModality(Qt::NonModal);
    // The window that was active before takes the keyboard again, with its focus where it was.
    if (active && active != Widget() && active->isVisible())
        active->activateWindow();
    return modalResult_;
}

void TForm::Close()
{
    if (Modal())
        SetModalResult(mrCancel);
    else if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}
