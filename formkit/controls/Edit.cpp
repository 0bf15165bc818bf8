#include "Edit.h"

#include "PixelDpi.h"
#include "UpDown.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <limits>
#include <utility>

namespace {

// The edit's widget: a press and a release of the left button inside it make a click; focus
// alone (Tab) is none.
class EditWidget : public formkit::AtPixelDpi<QLineEdit> {
    Q_OBJECT
public:
    explicit EditWidget(TEdit* edit) : edit_(edit) {}

    TEdit* Edit() const { return edit_; }

    // Where the character at `offset` is drawn, in the widget's coordinates. The line edit scrolls
    // a long text: where it draws the caret tells by how much.
    QRect CharacterRect(int offset) const
    {
        const QFontMetrics metrics(font());
        const QString shown = text();
        const QRect caret = cursorRect();
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(cursorPosition()));
        const int width = offset >= 0 && offset < shown.size() ? metrics.horizontalAdvance(shown.mid(offset, 1)) : 0;
        return QRect(x, caret.top(), width, caret.height());
    }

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

// The spin button whose associate the edit is, if any.
TUpDown* SpinOf(const TEdit* edit)
{
    if (!edit || !edit->Owner())
        return nullptr;
    for (TComponent* component : edit->Owner()->Components()) {
        auto* upDown = qobject_cast<TUpDown*>(component);
        if (upDown && upDown->Associate() == edit)
            return upDown;
    }
    return nullptr;
}

// The edit as a screen reader reads it: its text, caret and selection. With a spin button attached
// it is a spin field, as the toolkit's own spin box is: the spin button's position is its value, and
// a screen reader says it as it changes.
// The toolkit's own line edit gives every offset an attribute run of no characters. A screen
// reader that reads a text run by run then drops the last character, or a text of one character.
// Here the whole text is one run.
class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface,
                       public QAccessibleValueInterface {
public:
    explicit EditAccessible(EditWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

    EditWidget* Line() const { return static_cast<EditWidget*>(widget()); }
    TUpDown* Spin() const { return SpinOf(Line()->Edit()); }

    QAccessible::Role role() const override { return Spin() ? QAccessible::SpinBox : QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Line()->isReadOnly();
        state.readOnly = Line()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Line()->text() : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value)
            Line()->setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        if (type == QAccessible::ValueInterface && Spin())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Text: the line edit's own, with no attributes.
    QString text(int startOffset, int endOffset) const override
    {
        return Line()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Line()->text().size()); }
    int cursorPosition() const override { return Line()->cursorPosition(); }
    void setCursorPosition(int position) override { Line()->setCursorPosition(position); }
    int selectionCount() const override { return Line()->hasSelectedText() ? 1 : 0; }
    // Without a selection the start is -1, which the toolkit's bridge gives as the caret.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0)
            return;
        *startOffset = Line()->selectionStart();
        *endOffset = *startOffset + Line()->selectionLength();
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Line()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Line()->setSelection(startOffset, endOffset - startOffset);
    }
    QRect characterRect(int offset) const override
    {
        const QRect rect = Line()->CharacterRect(offset);
        return rect.translated(Line()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Line()->mapFromGlobal(point);
        return Line()->rect().contains(local) ? Line()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Line()->setCursorPosition(endIndex);
        Line()->setCursorPosition(startIndex);
    }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Editable text: changes the edit's text, which raises its OnChange.
    void deleteText(int startOffset, int endOffset) override
    {
        Line()->setText(Line()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override { Line()->setText(Line()->text().insert(offset, text)); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        Line()->setText(Line()->text().replace(startOffset, endOffset - startOffset, text));
    }

    // Value: the attached spin button's position.
    QVariant currentValue() const override { return Spin() ? QVariant(Spin()->Position()) : QVariant(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (TUpDown* spin = Spin())
            spin->SetPosition(value.toInt());
    }
    QVariant maximumValue() const override { return Spin() ? QVariant(Spin()->Max()) : QVariant(); }
    QVariant minimumValue() const override { return Spin() ? QVariant(Spin()->Min()) : QVariant(); }
    QVariant minimumStepSize() const override { return Spin() ? QVariant(Spin()->Increment()) : QVariant(); }
};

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

// Form descriptions name the class. A screen reader reads its widget as a text, or a spin field.
const formkit::ClassRegistration registration(TEdit::staticMetaObject, formkit::Make<TEdit>);
const formkit::ClassRegistration widgetRegistration(EditWidget::staticMetaObject, [](QObject* object) {
    return static_cast<QAccessibleInterface*>(new EditAccessible(static_cast<EditWidget*>(object)));
});

} // namespace

#include "Edit.moc"
