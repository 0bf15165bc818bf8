/*
 * Supplies what accessible interfaces need from their host widget: spoken captions, the window and
 * the parent.
 */
#include "Accessible.h"

#include <QWidget>
#include <QWindow>

namespace formkit {

QString WithoutAccessKeyMarks(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skipping one & keeps whatever follows, so "A && &B" gives "A & B"; a lone & at the end
        // stays.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

QWindow* WindowOf(const QWidget* widget)
{
    const QWidget* window = widget->window();
    return window ? window->windowHandle() : nullptr;
}

QWindow* LeafAccessible::window() const
{
    return Host() ? WindowOf(Host()) : nullptr;
}

QAccessibleInterface* LeafAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(Host());
}

} // namespace formkit
