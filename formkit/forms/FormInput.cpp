// FormInput.cpp — a form's window: presses through the hit test, the move, the menu keys, the focus.
#include "Forms.h"

#include "Messages.h"
#include "Platform.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace formkit {

FormWindow::FormWindow(TForm* form) : Surface(nullptr, Qt::Window), form_(form) {}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // The form decides: hide, end a modal showing, or end the application.
    event->ignore();
    form_->Close();
}

void FormWindow::moveEvent(QMoveEvent* event)
{
    Surface::moveEvent(event);
    form_->WindowGeometryChanged();
}

void FormWindow::resizeEvent(QResizeEvent* event)
{
    Surface::resizeEvent(event);
    form_->WindowGeometryChanged();
}

void FormWindow::hideEvent(QHideEvent* event)
{
    EndMove();
    Surface::hideEvent(event);
}

void FormWindow::mousePressEvent(QMouseEvent* event)
{
    if (moving_) {
        // Other buttons pressed during a move change nothing.
        event->accept();
        return;
    }
    pressPoint_ = event->globalPosition().toPoint();
    const QPoint screen = pressPoint_ - PrimaryOrigin();
    const qint32 point = PointToLParam(screen.x(), screen.y());
    TMessage hitTest{WM_NCHITTEST, 0, point, 0};
    form_->Dispatch(hitTest);
    if (hitTest.Result == HTCLIENT) {
        Surface::mousePressEvent(event);
        TPopupMenu* menu = form_->PopupMenu();
        if (event->button() == Qt::RightButton && menu && menu->AutoPopup()) {
            event->accept();
            menu->Popup(screen.x(), screen.y());
        }
        return;
    }
    event->accept();
    if (hitTest.Result == HTNOWHERE || hitTest.Result < 0)
        return;
    quint32 message = 0;
    if (event->button() == Qt::LeftButton)
        message = WM_NCLBUTTONDOWN;
    else if (event->button() == Qt::RightButton)
        message = WM_NCRBUTTONDOWN;
    else
        return;
    TMessage press{message, static_cast<quint32>(hitTest.Result), point, 0};
    form_->Dispatch(press);
}

void FormWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second press is a press like any other: it may start another move.
    mousePressEvent(event);
}

void FormWindow::BeginMove()
{
    if (moving_)
        return;
    // Where the window system moves windows itself, it does; elsewhere the window follows the pointer.
    if (windowHandle() && CurrentPlatform().StartSystemMove(windowHandle()))
        return;
    moving_ = true;
    moveStartPointer_ = pressPoint_;
    moveStartPosition_ = pos();
    grabMouse();
}

void FormWindow::FollowPointer(const QPoint& global)
{
    const QPoint target = moveStartPosition_ + (global - moveStartPointer_);
    if (target != pos())
        move(target);
}

void FormWindow::EndMove()
{
    if (!moving_)
        return;
    moving_ = false;
    releaseMouse();
}

void FormWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!moving_) {
        Surface::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (the grab was taken from us): the move is over.
        EndMove();
        return;
    }
    FollowPointer(event->globalPosition().toPoint());
}

void FormWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!moving_) {
        Surface::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    FollowPointer(event->globalPosition().toPoint());
    EndMove();
}

void FormWindow::keyPressEvent(QKeyEvent* event)
{
    const bool contextKey
        = event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    TPopupMenu* menu = form_->PopupMenu();
    if (!contextKey || !menu || !menu->AutoPopup()) {
        Surface::keyPressEvent(event);
        return;
    }
    event->accept();
    const QPoint corner = form_->ClientToScreen(QPoint(0, form_->ClientHeight()));
    menu->PopupFromKeyboard(corner.x(), corner.y());
}

void FormWindow::TakeFocusWhenNoControlCan()
{
    const QList<QWidget*> children = findChildren<QWidget*>();
    const bool controlCan = std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return !child->isWindow() && (child->focusPolicy() & Qt::TabFocus);
    });
    // Taken by the keyboard and by the window's activation only: a click leaves it as it is.
    setFocusPolicy(controlCan ? Qt::NoFocus : Qt::TabFocus);
}

bool FormWindow::focusNextPrevChild(bool next)
{
    const QWidget* focused = focusWidget();
    // Only for a user of the keyboard. A mouse user's focus moves as the toolkit moves it: the
    // style shows a focused button, and our move could put the focus where it shows nothing.
    if (!focused || focused == this || focused->isEnabled() || !testAttribute(Qt::WA_KeyboardFocusChange))
        return Surface::focusNextPrevChild(next);
    // The toolkit asks while the focused control is being disabled. The handler doing it may
    // enable the control the user expects next, so the move waits until it has returned.
    QTimer::singleShot(0, this, [this] { MoveFocusFromDisabledControl(); });
    return true;
}

void FormWindow::MoveFocusFromDisabledControl()
{
    QWidget* from = focusWidget();
    if (!from || from == this || from->isEnabled())
        return;
    const auto canTake = [this](const QWidget* widget) {
        return widget != this && widget->window() == this && widget->isEnabled() && widget->isVisibleTo(this)
               && (widget->focusPolicy() & Qt::TabFocus);
    };
    QWidget* next = from->nextInFocusChain();
    QWidget* previous = from->previousInFocusChain();
    while (next != from || previous != from) {
        if (next != from) {
            if (canTake(next)) {
                next->setFocus(Qt::OtherFocusReason);
                return;
            }
            next = next->nextInFocusChain();
        }
        if (previous != from) {
            if (canTake(previous)) {
                previous->setFocus(Qt::OtherFocusReason);
                return;
            }
            previous = previous->previousInFocusChain();
        }
    }
    // No control can take it: the keys go to the window.
    from->clearFocus();
}

} // namespace formkit
