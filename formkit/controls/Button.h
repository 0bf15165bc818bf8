// Button.h — a push button. Its caption may have an access key. It may be the form's default
// button (Enter) or cancel button (Esc). It may give its form a modal result.
#pragma once

#include "Controls.h"

#include <QPointer>

class TButton : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)

public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;

    // Enter anywhere in the form presses this button, unless another push button has the focus.
    bool Default() const { return default_; }
    void SetDefault(bool value);
    // Esc anywhere in the form presses this button.
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value);
    // Given to the form the button is on when the button is pressed, before OnClick runs.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }

    void SetCaption(const QString& value) override;
    void SetParent(TWinControl* parent) override;
    void Loaded() override;
    void Click() override;

protected:
    // Enter and Esc that no control of the window took press the default and the cancel button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches the keys that reach the button's window when it is a default or cancel button.
    void WatchWindow();
    // Enabled and shown, with every parent shown: a key may press it.
    bool CanBePressed() const;

    bool default_ = false;
    bool cancel_ = false;
    int modalResult_ = 0;
    QPointer<QWidget> watched_;
};
