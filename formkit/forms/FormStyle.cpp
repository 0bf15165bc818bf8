// FormStyle.cpp — what border and form style make of a window: its flags, the role screen readers hear.
#include "Forms.h"

#include <QPushButton>
#include <QWindow>
#include <algorithm>

// Turns the border and form style into Qt window flags and a role for screen readers. Each setter
// stores its value first, then the whole flag set is made anew from both fields, so changing one
// style keeps the other's part.
void TForm::SetBorderStyle(TFormBorderStyle value)
{
    if (borderStyle_ == value)
        return;
    borderStyle_ = value;
    UpdateWindowFlags();
    // Whether the user can resize the window depends on the border style, and BoundsChanged
    // applies that.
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
        // Both styles ask for the same flags; only BoundsChanged tells them apart, by fixing the
        // size for bsSingle.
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
        // Records the flags in the widget without telling the window system, so windowFlags()
        // agrees with the handle.
        window->overrideWindowFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

QAccessible::Role TForm::AccessibleRole(const formkit::Surface& surface) const
{
    if (!surface.isWindow())
        return QAccessible::Pane;
    if (borderStyle_ != bsDialog)
        return QAccessible::Window;
    const QList<QWidget*> children = surface.findChildren<QWidget*>();
    // OK and Cancel alone make an alert; an edit box or a checkable button that takes Tab makes it
    // a dialog.
    const bool onlyButtons = std::all_of(children.begin(), children.end(), [](const QWidget* child) {
        const auto* button = qobject_cast<const QPushButton*>(child);
        return child->isWindow() || !(child->focusPolicy() & Qt::TabFocus) || (button && !button->isCheckable());
    });
    return onlyButtons ? QAccessible::AlertMessage : QAccessible::Dialog;
}
