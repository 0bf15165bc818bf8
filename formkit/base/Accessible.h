// Accessible.h — the parts that what a screen reader is told of a control is made of.
// Each control's own interface lives beside the control and is registered there.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;
class QWindow;

namespace formkit {

// The caption as read aloud: each & marking an access key taken out, && kept as one &.
QString WithoutAccessKeyMarks(const QString& caption);

// The window the widget is in, as the toolkit knows it; null before it is made.
QWindow* WindowOf(const QWidget* widget);

// Something with no children of its own and no text to set, inside the widget Host gives.
class LeafAccessible : public QAccessibleInterface {
public:
    virtual QWidget* Host() const = 0;

    bool isValid() const override { return Host() != nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
};

// A read-only label inside the widget Host gives.
class LabelAccessible : public LeafAccessible {
public:
    QAccessible::Role role() const override { return QAccessible::StaticText; }
};

} // namespace formkit
