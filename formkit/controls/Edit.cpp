#include "Edit.h"

#include "PixelDpi.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <limits>
#include <utility>

namespace {

// The edit's widget: a press and a release of the left button inside it make a click; focus
// alone (Tab) is none.
class EditWidget : public formkit::AtPixelDpi<QLineEdit> {
public:
    explicit EditWidget(TEdit* edit) : edit_(edit) {}

protected:
    // Remembers a left press, so that only a press and release inside the edit is a click.
    void mousePressEvent(QMouseEvent* event) override
    {
        QLineEdit::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            pressed_ = true;
    }

    // The release that completes a click inside the edit raises OnClick.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !pressed_)
            return;
        pressed_ = false;
        if (rect().contains(event->position().toPoint()))
            edit_->Click();
    }

private:
    TEdit* edit_;
    bool pressed_ = false;
};

QLineEdit* LineEdit(const TEdit* edit)
{
    return static_cast<QLineEdit*>(edit->Widget());
}

} // namespace

// The widget is made when first needed: a line edit lays its text out, loading fonts, as it is made.
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, [this]() -> QWidget* { return new EditWidget(this); })
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
}

void TEdit::WidgetMade()
{
    QLineEdit* line = LineEdit(this);
    line->setMaxLength(maxLength_ > 0 ? maxLength_ : std::numeric_limits<int>::max());
    // Before the edit hears of changes: its OnChange came when the text was set.
    line->setText(std::exchange(kept_, QString()));
    connect(line, &QLineEdit::textChanged, this, [this] { Change(); });
    SetPalette();
}

QString TEdit::Text() const
{
    return HasWidget() ? LineEdit(this)->text() : kept_;
}

void TEdit::SetText(const QString& value)
{
    if (value == Text())
        return;
    if (HasWidget()) {
        LineEdit(this)->setText(value);
        return;
    }
    kept_ = maxLength_ > 0 ? value.left(maxLength_) : value;
    Change();
}

void TEdit::SetMaxLength(int value)
{
    maxLength_ = qMax(0, value);
    if (!HasWidget()) {
        if (maxLength_ > 0 && kept_.size() > maxLength_)
            SetText(kept_.left(maxLength_));
        return;
    }
    LineEdit(this)->setMaxLength(maxLength_ > 0 ? maxLength_ : std::numeric_limits<int>::max());
}

void TEdit::Change()
{
    if (onChange_)
        onChange_(this);
}

void TEdit::ColorChanged()
{
    TWinControl::ColorChanged();
    if (HasWidget())
        SetPalette();
}

void TEdit::SetPalette()
{
    // The window colour is the desktop's own, with its disabled look; any other is ours.
    QPalette palette;
    if (Color() != clWindow) {
        palette.setColor(QPalette::Active, QPalette::Base, ColorToQColor(Color()));
        palette.setColor(QPalette::Inactive, QPalette::Base, ColorToQColor(Color()));
    }
    Widget()->setPalette(palette);
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TEdit::staticMetaObject, formkit::Make<TEdit>);

} // namespace
