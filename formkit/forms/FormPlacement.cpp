// FormPlacement.cpp — where a form's window goes: placed when first shown, its frame, kept on a screen.
#include "Forms.h"

#include "Application.h"
#include "Platform.h"
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// How long a first showing waits for the window manager to say what frame it will add: ample on a
// loaded machine, too short to notice when no answer comes.
constexpr std::chrono::milliseconds kFrameWait{200};

} // namespace

void TForm::VisibleChanged()
{
    QWidget* window = Widget();
    if (!Visible()) {
        centreOnFrame_ = false;
        window->hide();
        return;
    }
    CompleteDeferredControls();
    PlaceOnFirstShow();
    KeepOnScreen();
    // Put where its bounds say: a window manager may leave a window it unframed elsewhere (metacity
    // leaves the client where the frame was).
    BoundsChanged();
    Window()->TakeFocusWhenNoControlCan();
    if (Application && Application->MainForm() && Application->MainForm() != this) {
        // Dialogs belong to the main window: no task-bar entries of their own, kept above it.
        window->winId();
        if (QWindow* handle = window->windowHandle())
            handle->setTransientParent(Application->MainForm()->Widget()->windowHandle());
    }
    window->show();
    connect(window->windowHandle(), &QWindow::screenChanged, this, &TForm::WindowScreenChanged, Qt::UniqueConnection);
    if (borderStyle_ != bsNone)
        window->activateWindow();
}

void TForm::WindowScreenChanged()
{
    // Moved by the window manager to a screen of another scale factor, the window keeps its device
    // pixels, and the toolkit takes the size they make on that screen. Once it has, the window gets
    // its own size back, which that screen's factor scales as it scales a window opened there.
    // A window we move ourselves the toolkit already places at its size on the new screen.
    if (Window()->Moving())
        return;
    const QSize client(ClientWidth(), ClientHeight());
    QTimer::singleShot(0, this, [this, client] {
        if (Widget()->isVisible() && Widget()->size() != client)
            SetBounds(Left(), Top(), client.width() + FrameMargins().width(),
                      client.height() + FrameMargins().height());
    });
}

void TForm::PlaceOnFirstShow()
{
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (position_ == poScreenCenter || position_ == poDesktopCenter) {
        TakeAnnouncedFrame();
        CentreOnScreen();
        // The frame the window manager puts around the window when it maps it may differ.
        centreOnFrame_ = true;
        centredFrame_ = FrameMargins();
        Widget()->installEventFilter(this);
    }
}

void TForm::TakeAnnouncedFrame()
{
    if (!formkit::CurrentPlatform().WindowManagerAnnouncesFrames())
        return;
    QWidget* window = Widget();
    // Placed by its client area from the start: the window manager then keeps the client where it
    // is put and draws the frame around it.
    window->setGeometry(window->geometry());
    window->winId();
    const std::optional<QMargins> frame = formkit::CurrentPlatform().AnnouncedFrame(window->windowHandle(), kFrameWait);
    if (!frame)
        return;
    const QSize client(ClientWidth(), ClientHeight());
    frameMargins_ = QSize(frame->left() + frame->right(), frame->top() + frame->bottom());
    clientOffset_ = QPoint(frame->left(), frame->top());
    syncingBounds_ = true;
    SetBounds(Left(), Top(), client.width() + frameMargins_.width(), client.height() + frameMargins_.height());
    syncingBounds_ = false;
}

void TForm::CentreOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry().translated(-formkit::PrimaryOrigin());
    const QSize frame = BoundsRect().size();
    // A window larger than the screen keeps its top-left corner on it.
    SetBounds(qMax(0, area.x() + (area.width() - frame.width()) / 2),
              qMax(0, area.y() + (area.height() - frame.height()) / 2), frame.width(), frame.height());
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Widget() && event->type() == QEvent::Paint) {
        Widget()->removeEventFilter(this);
        WindowGeometryChanged();
    }
    return TCustomForm::eventFilter(watched, event);
}

void TForm::CentreOnceFrameKnown()
{
    // Until the window manager frames the window its frame margins read 0; a window it leaves
    // unframed was centred right the first time and stays where it is.
    if (!centreOnFrame_ || FrameMargins().isNull())
        return;
    centreOnFrame_ = false;
    if (FrameMargins() != centredFrame_)
        CentreOnScreen();
}

QSize TForm::FrameMargins() const
{
    // The frame that goes with the bounds, also while the window is hidden.
    return frameMargins_;
}

void TForm::BoundsChanged()
{
    if (syncingBounds_)
        return;
    QWidget* window = Widget();
    const QSize client = BoundsRect().size() - FrameMargins();
    if (borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin)
        window->resize(client);
    else
        window->setFixedSize(client);
    const QPoint frameTopLeft = formkit::PrimaryOrigin() + BoundsRect().topLeft();
    if (window->isVisible() || clientOffset_.isNull()) {
        window->move(frameTopLeft);
        return;
    }
    // A hidden window whose frame is known is placed by its client area. The toolkit counts no
    // frame in the position of a window the window manager has not framed (yet, or any more).
    window->setGeometry(QRect(frameTopLeft + clientOffset_, window->size()));
}

void TForm::WindowGeometryChanged()
{
    QWidget* window = Widget();
    if (!window->isVisible() || syncingBounds_)
        return;
    syncingBounds_ = true;
    const QRect frame = window->frameGeometry();
    frameMargins_ = frame.size() - window->geometry().size();
    clientOffset_ = window->geometry().topLeft() - frame.topLeft();
    SetBounds(frame.x() - formkit::PrimaryOrigin().x(), frame.y() - formkit::PrimaryOrigin().y(), frame.width(),
              frame.height());
    syncingBounds_ = false;
    CentreOnceFrameKnown();
}

void TForm::WatchScreens()
{
    // A window the screens no longer hold, once a monitor goes or the screen shrinks, comes back.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &TForm::WatchScreen);
        connect(app, &QGuiApplication::screenRemoved, this, &TForm::ScreensChanged, Qt::QueuedConnection);
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (QScreen* screen : screens)
            WatchScreen(screen);
    }
}

void TForm::WatchScreen(QScreen* screen)
{
    // Queued: the window manager and the toolkit finish their own changes first.
    connect(screen, &QScreen::availableGeometryChanged, this, &TForm::ScreensChanged, Qt::QueuedConnection);
}

void TForm::ScreensChanged()
{
    if (Widget()->isVisible())
        KeepOnScreen();
}

void TForm::KeepOnScreen()
{
    const QPoint origin = formkit::PrimaryOrigin();
    QWidget* window = Widget();
    const QRect frame = window->isVisible() ? window->frameGeometry() : BoundsRect().translated(origin);
    const QRect fitted = formkit::FitIntoAreas(frame, formkit::ScreenWorkAreas());
    if (fitted.topLeft() != frame.topLeft())
        SetBounds(fitted.x() - origin.x(), fitted.y() - origin.y(), Width(), Height());
}
