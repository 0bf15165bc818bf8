#include "Button.h"

#include "PixelDpi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

QPushButton* PushButton(const TButton* control)
{
    return static_cast<QPushButton*>(control->Widget());
}

} // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new formkit::AtPixelDpi<QPushButton>)
{
    SetBounds(0, 0, 75, 25);
    // Enter presses the button that has the focus, default or not.
    PushButton(this)->setAutoDefault(true);
    connect(PushButton(this), &QPushButton::clicked, this, [this] { Click(); });
}

TButton::~TButton()
{
    if (watched_)
        watched_->removeEventFilter(this);
}

void TButton::SetDefault(bool value)
{
    default_ = value;
    // The default look: the style frames the button that Enter presses.
    PushButton(this)->setDefault(value);
    WatchWindow();
}

void TButton::SetCancel(bool value)
{
    cancel_ = value;
    WatchWindow();
}

void TButton::SetCaption(const QString& value)
{
    TWinControl::SetCaption(value);
    // Qt reads "&x" as the access key Alt+X and "&&" as a plain "&", as the caption means.
    PushButton(this)->setText(value);
}

void TButton::SetParent(TWinControl* parent)
{
    TWinControl::SetParent(parent);
    WatchWindow();
}

void TButton::Loaded()
{
    TWinControl::Loaded();
    // The window is known only once every parent is in place.
    WatchWindow();
}

void TButton::WatchWindow()
{
    QWidget* window = default_ || cancel_ ? Widget()->window() : nullptr;
    if (window == Widget())
        window = nullptr;
    if (watched_ == window)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = window;
    if (watched_)
        watched_->installEventFilter(this);
}

bool TButton::CanBePressed() const
{
    return Widget()->isEnabled() && Widget()->isVisibleTo(Widget()->window());
}

void TButton::Click()
{
    if (modalResult_ != mrNone) {
        if (TCustomForm* form = Form())
            form->SetModalResult(modalResult_);
    }
    TWinControl::Click();
}

bool TButton::eventFilter(QObject* watched, QEvent* event)
{
    // Keys no control of the window took reach the window itself.
    if (watched != watched_ || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    if (enter) {
        // A push button with the focus takes Enter itself; when one let it pass, the default
        // button still stays out of its way.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!default_ || (focused && focused->window() == watched_) || !CanBePressed())
            return false;
        PushButton(this)->click();
        return true;
    }
    if (escape && cancel_ && CanBePressed()) {
        PushButton(this)->click();
        return true;
    }
    return false;
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TButton::staticMetaObject, formkit::Make<TButton>);

} // namespace
