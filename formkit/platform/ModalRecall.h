// ModalRecall.h — a modal window comes back to the front when the user presses on or activates a
// window it blocks. A minimised modal window is restored.
#pragma once

#include "Platform.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

struct xcb_connection_t;

namespace formkit {

// Held while a window is modal. On X11 the toolkit drops the press on a blocked window and hands
// the focus on to the modal window. That does nothing while the window manager keeps the modal
// window minimised. The user would see a window that takes no input, and no way back to the dialog.
class X11ModalRecall : public ModalRecall, public QAbstractNativeEventFilter {
public:
    X11ModalRecall(xcb_connection_t* c, QWindow* modal);
    ~X11ModalRecall() override;
    X11ModalRecall(const X11ModalRecall&) = delete;
    X11ModalRecall& operator=(const X11ModalRecall&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Whether `window` is one of ours that the modal window blocks.
    bool Blocked(quintptr window) const;
    static void Recall(QWindow* modal);

    QPointer<QWindow> modal_;
    quint32 protocolsAtom_ = 0;
    quint32 takeFocusAtom_ = 0;
};

} // namespace formkit
