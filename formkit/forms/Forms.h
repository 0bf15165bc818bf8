// Forms.h — top-level windows built from form descriptions: position, border, canvas, paint
// handler, window messages, and modal showing. Its code has a file for each concern: Forms.cpp,
// FormPlacement.cpp, FormStyle.cpp, FormModal.cpp, FormMessages.cpp, and the window's input in
// FormInput.cpp.
#pragma once

#include "Canvas.h"
#include "Controls.h"
#include "Menus.h"
#include "Messages.h"
#include "Surface.h"

class QEventLoop;
class QScreen;

namespace formkit {
class FormWindow;
}

class TForm : public TCustomForm {
    Q_OBJECT
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TFormStyle FormStyle READ FormStyle WRITE SetFormStyle)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(bool Scaled READ Scaled WRITE SetScaled)
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
    Q_PROPERTY(int TextHeight READ TextHeight WRITE SetTextHeight)
    Q_PROPERTY(TPopupMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
    Q_PROPERTY(TNotifyEvent OnPaint READ OnPaint WRITE SetOnPaint)

public:
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    Q_ENUM(TFormBorderStyle)
    enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
    Q_ENUM(TFormStyle)
    enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter };
    Q_ENUM(TPosition)

    // A form built from the description stored at `description` (a resource path); without one,
    // only from a description put in its place (FormBuilder.h).
    explicit TForm(TComponent* AOwner, QString description = {});
    ~TForm() override;

    // Reads the form's description, creates and binds its components and members, then runs
    // OnCreate. Throws EReadError when it cannot be built.
    void Build();
    QString DescriptionPath() const { return descriptionPath_; }

    // A tick asks for the canvas some fifteen times. Asking the window cost 24 instructions a call;
    // kept here, the clock's ticks took 11,000 fewer in 30 s (instructions_bench.py).
    TCanvas* Canvas() const { return canvas_ ? canvas_ : WindowCanvas(); }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle value);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    int ClientWidth() const;
    void SetClientWidth(int value);
    int ClientHeight() const;
    void SetClientHeight(int value);
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* value) { popupMenu_ = value; }
    TNotifyEvent OnCreate() const { return onCreate_; }
    void SetOnCreate(const TNotifyEvent& value) { onCreate_ = value; }
    TNotifyEvent OnPaint() const { return onPaint_; }
    void SetOnPaint(const TNotifyEvent& value) { onPaint_ = value; }

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) override;
    // Shows the form with every other window of the application disabled, runs the event loop
    // until ModalResult is set, hides the form and returns the result.
    int ShowModal();
    bool Modal() const { return modalLoop_ != nullptr; }
    // The main form ends the application; a modal form ends with mrCancel; any other hides.
    void Close();

    // Window messages: routes one to its handler; the default is DefaultHandler.
    virtual void Dispatch(TMessage& Message);
    // The window system's own processing of a message. WM_NCHITTEST answers HTCLIENT inside the
    // client area and HTNOWHERE outside it. WM_NCLBUTTONDOWN on HTCAPTION moves the window with
    // the pointer. Every other message does nothing and leaves a result of 0.
    virtual void DefaultHandler(TMessage& Message);

    // Screen point (relative to the primary monitor's top-left) of a client point, and back.
    QPoint ClientToScreen(const QPoint& point) const;
    QPoint ScreenToClient(const QPoint& point) const;

    void Paint() override;
    void SetCaption(const QString& value) override;
    void Loaded() override;
    // A screen reader reads a dialog box as a dialog. It reads a box of only buttons as an alert,
    // which tells something: the screen reader reads its texts.
    QAccessible::Role AccessibleRole(const formkit::Surface& surface) const override;

protected:
    void BoundsChanged() override;
    void VisibleChanged() override;
    void FontChanged() override;
    // Watches the window's first paint, when the window manager's frame is known.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class formkit::FormWindow;
    formkit::FormWindow* Window() const;
    TCanvas* WindowCanvas() const;

    // Placement and frame syncing (FormPlacement.cpp).
    void PlaceOnFirstShow();
    // Takes the frame the window manager says it will put around the window, before its first map.
    void TakeAnnouncedFrame();
    // Centres the window, frame included, on the primary screen's work area.
    void CentreOnScreen();
    // Centres the window again, once, when the window manager's frame first shows in its geometry
    // and differs from the frame it was centred with.
    void CentreOnceFrameKnown();
    QSize FrameMargins() const;
    // The window system moved or resized the window: take its new bounds.
    void WindowGeometryChanged();
    // Hears of screens coming and going, and of changes of their work areas.
    void WatchScreens();
    void WatchScreen(QScreen* screen);
    // A screen went or its work area changed: a visible window comes back onto a screen.
    void ScreensChanged();
    // The window went to another screen: it keeps its size in the form's pixels.
    void WindowScreenChanged();
    // Moves the window, frame included, the least distance that puts it wholly on a screen.
    void KeepOnScreen();

    // Window flags from the border and form style (FormStyle.cpp).
    void UpdateWindowFlags();

    QString descriptionPath_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool scaled_ = true;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    TPopupMenu* popupMenu_ = nullptr;
    TNotifyEvent onCreate_;
    TNotifyEvent onPaint_;
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    bool shownOnce_ = false;
    // Centred before the window manager's frame showed in the geometry: centre again, once, if
    // the frame it shows differs from the one centred with.
    bool centreOnFrame_ = false;
    QSize centredFrame_{0, 0};
    // The frame around the client area when the bounds were last taken from the window.
    QSize frameMargins_{0, 0};
    // Where the client area sat in the frame then: the window manager's frame, once it had one.
    QPoint clientOffset_{0, 0};
    bool syncingBounds_ = false;
    // The window's canvas, once asked for. The window and its canvas go only with the form, so a
    // plain pointer holds. Through a guarded pointer a call cost 10 instructions more, 9,100 in 30 s
    // of the idle clock (instructions_bench.py).
    mutable TCanvas* canvas_ = nullptr;
};

namespace formkit {

// The top-level window of a form. Every mouse-button press first asks the form what part of the
// window lies under the pointer (WM_NCHITTEST). A press on a non-client part arrives as the
// matching non-client message. A press on the client area goes to the client and the pop-up menu.
// The context-menu keys (Menu, Shift+F10) open the form's pop-up menu at the client area's
// lower-left corner when nothing in the window takes them.
class FormWindow : public Surface {
public:
    explicit FormWindow(TForm* form);
    TForm* Form() const { return form_; }

    // Moves the window with the pointer from the left-button press being handled until the
    // button is released, as dragging a caption bar does.
    void BeginMove();
    bool Moving() const { return moving_; }
    // Takes the keyboard focus itself when none of its controls can: a window of only a face.
    void TakeFocusWhenNoControlCan();

protected:
    // The close box asks the form, which hides, ends its modal showing or ends the application.
    void closeEvent(QCloseEvent* event) override;
    // The window system moved the window: the form's bounds follow.
    void moveEvent(QMoveEvent* event) override;
    // The window system resized the window: the form's bounds follow.
    void resizeEvent(QResizeEvent* event) override;
    // A hidden window leaves no move running.
    void hideEvent(QHideEvent* event) override;
    // Each press asks the form's hit test first: a caption press moves, a right press opens the menu.
    void mousePressEvent(QMouseEvent* event) override;
    // A quick second press is a press like any other.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // During a move the window follows the pointer.
    void mouseMoveEvent(QMouseEvent* event) override;
    // The left button's release ends a move.
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The Menu key and Shift+F10 open the pop-up menu at the client's lower-left corner.
    void keyPressEvent(QKeyEvent* event) override;
    // A control that loses its enabled state while it has the focus keeps the focus until the
    // handler that disabled it returns. Then the focus goes to the nearest control that can take it.
    bool focusNextPrevChild(bool next) override;

private:
    void FollowPointer(const QPoint& global);
    void EndMove();
    // Gives the focus from a disabled control to the nearest one in tab order that can take it,
    // the next one first.
    void MoveFocusFromDisabledControl();

    TForm* form_;
    QPoint pressPoint_; // global position of the press being handled
    bool moving_ = false;
    QPoint moveStartPointer_; // where the pointer was, and the window, when the move began
    QPoint moveStartPosition_;
};

} // namespace formkit
