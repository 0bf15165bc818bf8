#include "UpDown.h"

#include "PixelDpi.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>

namespace {

// The two arrow buttons, upper and lower half. A press steps once; held, it repeats.
class SpinWidget : public formkit::AtPixelDpi<QWidget> {
    Q_OBJECT
public:
    explicit SpinWidget(TUpDown* upDown) : upDown_(upDown)
    {
        setFocusPolicy(Qt::NoFocus);
        repeat_.setInterval(kRepeatMs);
        QObject::connect(&repeat_, &QTimer::timeout, this, [this] {
            repeat_.setInterval(kRepeatMs);
            // Only while the pointer stays on the arrow that was pressed.
            if (rect().contains(pointer_) && HalfAt(pointer_) == pressed_)
                StepPressed();
        });
    }

    TUpDown* UpDown() const { return upDown_; }

protected:
    enum Half { None, Upper, Lower };
    static constexpr int kFirstRepeatMs = 400, kRepeatMs = 100;

    Half HalfAt(const QPoint& point) const { return point.y() < height() / 2 ? Upper : Lower; }

    void StepPressed()
    {
        if (pressed_ == Upper)
            upDown_->StepUp();
        else if (pressed_ == Lower)
            upDown_->StepDown();
    }

    // A left press on a half steps once and starts the repeat, as holding an arrow does.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pointer_ = event->position().toPoint();
        pressed_ = HalfAt(pointer_);
        update();
        repeat_.start(kFirstRepeatMs);
        StepPressed();
    }

    // The repeat steps only while the pointer stays on the half that was pressed.
    void mouseMoveEvent(QMouseEvent* event) override { pointer_ = event->position().toPoint(); }

    // Letting go ends the repeat and raises the pressed half again.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = None;
        repeat_.stop();
        update();
    }

    // Two halves with an arrow each, the pressed one sunken: no Qt widget draws a lone spin button.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int upperHeight = height() / 2;
        PaintHalf(painter, QRect(0, 0, width(), upperHeight), Upper, QStyle::PE_IndicatorArrowUp);
        PaintHalf(painter, QRect(0, upperHeight, width(), height() - upperHeight), Lower,
                  QStyle::PE_IndicatorArrowDown);
    }

private:
    void PaintHalf(QPainter& painter, const QRect& rect, Half half, QStyle::PrimitiveElement arrow)
    {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = rect;
        option.state |= pressed_ == half ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        option.rect = rect.adjusted(2, 1, -2, -1);
        if (pressed_ == half)
            option.rect.translate(1, 1);
        style()->drawPrimitive(arrow, &option, &painter, this);
    }

    TUpDown* upDown_;
    Half pressed_ = None;
    QPoint pointer_;
    QTimer repeat_;
};

// The arrows of an up-down control: a spin button whose value is the position.
class SpinAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SpinAccessible(SpinWidget* widget)
        : QAccessibleWidget(widget, QAccessible::SpinBox), upDown_(widget->UpDown())
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return upDown_ ? upDown_->Position() : QVariant(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (upDown_)
            upDown_->SetPosition(value.toInt());
    }
    QVariant maximumValue() const override { return upDown_ ? upDown_->Max() : QVariant(); }
    QVariant minimumValue() const override { return upDown_ ? upDown_->Min() : QVariant(); }
    QVariant minimumStepSize() const override { return upDown_ ? upDown_->Increment() : QVariant(); }

private:
    QPointer<TUpDown> upDown_;
};

// Form descriptions name the class. A screen reader reads its arrows as a spin button.
const formkit::ClassRegistration registration(TUpDown::staticMetaObject, formkit::Make<TUpDown>);
const formkit::ClassRegistration spinRegistration(SpinWidget::staticMetaObject, [](QObject* object) {
    return static_cast<QAccessibleInterface*>(new SpinAccessible(static_cast<SpinWidget*>(object)));
});

} // namespace

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner, new SpinWidget(this))
{
    SetBounds(0, 0, 17, 25);
    SetTabStop(false);
}

TUpDown::~TUpDown()
{
    if (associate_)
        associate_->UnwatchWidget(this);
}

void TUpDown::SetAssociate(TWinControl* value)
{
    if (associate_ == value)
        return;
    if (associate_)
        associate_->UnwatchWidget(this);
    associate_ = value;
    if (!associate_)
        return;
    associate_->WatchWidget(this);
    SetBounds(associate_->Left() + associate_->Width(), associate_->Top(), Width(), associate_->Height());
    WriteAssociate();
}

void TUpDown::SetPosition(int value)
{
    const qint16 before = position_;
    position_ = qint16(value);
    WriteAssociate();
    if (position_ == before)
        return;
    // A screen reader on the spin button hears the new value, and so does one on its edit, which
    // it reads as a spin field.
    QAccessibleValueChangeEvent event(Widget(), int(position_));
    QAccessible::updateAccessibility(&event);
    if (associate_ && associate_->HasWidget()) {
        QAccessibleValueChangeEvent edit(associate_->Widget(), int(position_));
        QAccessible::updateAccessibility(&edit);
    }
}

void TUpDown::Step(int direction)
{
    const int low = std::min<int>(min_, max_), high = std::max<int>(min_, max_);
    // Up goes towards Max, also when Max is the smaller end.
    const int towardsMax = max_ >= min_ ? 1 : -1;
    const int start = std::clamp(AssociateNumber().value_or(position_), low, high);
    int next = start + direction * towardsMax * increment_;
    if (next > high)
        next = wrap_ ? low : high;
    else if (next < low)
        next = wrap_ ? high : low;
    SetPosition(next);
}

std::optional<int> TUpDown::AssociateNumber() const
{
    if (!associate_)
        return std::nullopt;
    QString text = associate_->Text();
    if (thousands_)
        text.remove(QLatin1Char(','));
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString TUpDown::FormatPosition() const
{
    QString digits = QString::number(qAbs(int(position_)));
    if (thousands_) {
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(','));
    }
    return position_ < 0 ? QLatin1Char('-') + digits : digits;
}

void TUpDown::WriteAssociate()
{
    if (!associate_)
        return;
    associate_->SetText(FormatPosition());
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && arrowKeys_ && Visible() && Enabled() && associate_
        && associate_->HasWidget() && watched == associate_->Widget()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return TWinControl::eventFilter(watched, event);
}

#include "UpDown.moc"
