// ModalRecall.h — a press on or an activation of a window that a modal window blocks brings the
// modal window back to the front, restored if it was minimised.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

namespace formkit {

// Held while a window is modal. The toolkit drops the press on a blocked window and hands the
// focus on to the modal window, which does nothing while the window manager keeps it minimised:
// the user would see a window that takes no input and no way back to the dialog.
class ModalRecall : public QAbstractNativeEventFilter {
public:
    explicit ModalRecall(QWindow* modal);
    ~ModalRecall() override;
    ModalRecall(const ModalRecall&) = delete;
    ModalRecall& operator=(const ModalRecall&) = delete;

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
