#include "Forms.h"

#include "Application.h"
#include "Exception.h"
#include "FormBuilder.h"
#include "FrameExtents.h"
#include "ModalRecall.h"
#include "ScreenFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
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
    // Wayland lets no client place its own window: there the compositor moves it. Elsewhere the
    // window follows the pointer; on X11 the window manager's own move would be left running by
    // a click released before it takes its grab.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle()
        && windowHandle()->startSystemMove())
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
    // Only for a user of the keyboard: a mouse user's focus moves as the toolkit moves it, since
    // the style shows a focused button, and the focus then goes where it shows nothing.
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

namespace {

// How long a first showing waits for the window manager to say what frame it will add: ample on a
// loaded machine, too short to notice when no answer comes.
constexpr std::chrono::milliseconds kFrameWait{200};

} // namespace

TForm::TForm(TComponent* AOwner, QString description)
    : TCustomForm(AOwner, new formkit::FormWindow(this)), descriptionPath_(std::move(description))
{
    SetVisible(false);
    UpdateWindowFlags();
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

TForm::~TForm() = default;

formkit::FormWindow* TForm::Window() const
{
    return static_cast<formkit::FormWindow*>(Widget());
}

void TForm::Build()
{
    formkit::BuildForm(this);
    if (onCreate_)
        onCreate_(this);
}

TCanvas* TForm::Canvas() const
{
    return Window()->Canvas();
}

void TForm::Loaded()
{
    TCustomForm::Loaded();
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenPpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    if (scaled_ && pixelsPerInch_ > 0 && screenPpi != pixelsPerInch_) {
        // Made at another text size: the whole layout grows or shrinks with it.
        const int M = screenPpi, D = pixelsPerInch_;
        const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
        Font()->SetHeight(formkit::MulDiv(Font()->Height(), M, D));
        for (TControl* control : Controls())
            control->ChangeScale(M, D);
        SetClientWidth(formkit::MulDiv(clientWidth, M, D));
        SetClientHeight(formkit::MulDiv(clientHeight, M, D));
        pixelsPerInch_ = M;
    }
    Canvas()->Font()->Assign(*Font());
}

void TForm::FontChanged()
{
    TCustomForm::FontChanged();
    Canvas()->Font()->Assign(*Font());
}

void TForm::Paint()
{
    if (onPaint_)
        onPaint_(this);
}

void TForm::SetCaption(const QString& value)
{
    TControl::SetCaption(value);
    Widget()->setWindowTitle(value);
}

QSize TForm::FrameMargins() const
{
    // The frame that goes with the bounds, also while the window is hidden.
    return frameMargins_;
}

int TForm::ClientWidth() const
{
    return Width() - FrameMargins().width();
}

int TForm::ClientHeight() const
{
    return Height() - FrameMargins().height();
}

void TForm::SetClientWidth(int value)
{
    SetBounds(Left(), Top(), value + FrameMargins().width(), Height());
}

void TForm::SetClientHeight(int value)
{
    SetBounds(Left(), Top(), Width(), value + FrameMargins().height());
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
    // A hidden window whose frame is known is placed by its client area: the toolkit counts no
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

QAccessible::Role TForm::AccessibleRole(const formkit::Surface& surface) const
{
    if (!surface.isWindow())
        return QAccessible::Pane;
    if (borderStyle_ != bsDialog)
        return QAccessible::Window;
    const QList<QWidget*> children = surface.findChildren<QWidget*>();
    const bool onlyButtons = std::all_of(children.begin(), children.end(), [](const QWidget* child) {
        const auto* button = qobject_cast<const QPushButton*>(child);
        return child->isWindow() || !(child->focusPolicy() & Qt::TabFocus) || (button && !button->isCheckable());
    });
    return onlyButtons ? QAccessible::AlertMessage : QAccessible::Dialog;
}

void TForm::SetBorderStyle(TFormBorderStyle value)
{
    if (borderStyle_ == value)
        return;
    borderStyle_ = value;
    UpdateWindowFlags();
    BoundsChanged();
}

void TForm::SetFormStyle(TFormStyle value)
{
    if (formStyle_ == value)
        return;
    formStyle_ = value;
    UpdateWindowFlags();
}

void TForm::UpdateWindowFlags()
{
    Qt::WindowFlags flags;
    switch (borderStyle_) {
    case bsNone:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                | Qt::MSWindowsFixedSizeDialogHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsSingle:
    case bsSizeable:
        flags = Qt::Window;
        break;
    }
    if (formStyle_ == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    QWidget* window = Widget();
    if (window->windowFlags() == flags)
        return;
    if (window->isVisible() && window->windowHandle()) {
        // Changed in place: re-setting the widget's flags would unmap and re-create the window.
        window->windowHandle()->setFlags(flags);
        window->overrideWindowFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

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
    if (!formkit::WindowManagerAnnouncesFrames())
        return;
    QWidget* window = Widget();
    // Placed by its client area from the start: the window manager then keeps the client where it
    // is put and draws the frame around it.
    window->setGeometry(window->geometry());
    window->winId();
    const std::optional<QMargins> frame = formkit::AnnouncedFrame(window->windowHandle(), kFrameWait);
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

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Widget() && event->type() == QEvent::Paint) {
        Widget()->removeEventFilter(this);
        WindowGeometryChanged();
    }
    return TCustomForm::eventFilter(watched, event);
}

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
    const formkit::ModalRecall recall(Widget()->windowHandle());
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

void TForm::Dispatch(TMessage& Message)
{
    DefaultHandler(Message);
}

void TForm::DefaultHandler(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_NCHITTEST: {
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
