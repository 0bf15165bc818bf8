#include "Edit.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <limits>

namespace {

// The edit's widget: a press and a release of the left button inside it make a click; focus
// alone (Tab) is none.
class EditWidget : public QLineEdit {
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

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new EditWidget(this))
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    QLineEdit* line = LineEdit(this);
    line->setMaxLength(std::numeric_limits<int>::max());
    connect(line, &QLineEdit::textChanged, this, [this] { Change(); });
}

QString TEdit::Text() const
{
    return LineEdit(this)->text();
}

void TEdit::SetText(const QString& value)
{
    if (value == Text())
        return;
    LineEdit(this)->setText(value);
}

void TEdit::SetMaxLength(int value)
{
    maxLength_ = qMax(0, value);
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
    // The window colour is the desktop's own, with its disabled look; any other is ours.
    QPalette palette;
    if (Color() != clWindow) {
        palette.setColor(QPalette::Active, QPalette::Base, ColorToQColor(Color()));
        palette.setColor(QPalette::Inactive, QPalette::Base, ColorToQColor(Color()));
    }
    Widget()->setPalette(palette);
}
