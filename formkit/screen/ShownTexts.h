// ShownTexts.h — the texts a surface shows, as a screen reader reads them. Each text the canvas
// drew stays, with its cell, until something is drawn over it.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QString>

namespace formkit {

class Surface;

class ShownTexts : public QObject {
    Q_OBJECT
public:
    explicit ShownTexts(Surface* surface);

    // A text with the cell it fills.
    struct Text {
        QRect cell;
        QString text;
        bool operator==(const Text&) const = default;
    };
    // The texts in the order they were drawn. No two overlap.
    const QList<Text>& Texts() const { return texts_; }
    Surface* Shower() const { return surface_; }

    // A text was drawn with its cell. The same text drawn again in its place changes nothing.
    void Drawn(const QRect& cell, const QString& text);
    // The part of `rect` inside `clip` was painted over: the texts it touches are gone.
    void Erased(const QRegion& clip, const QRect& rect);

signals:
    void Changed();

private:
    Surface* surface_;
    QList<Text> texts_;
};

} // namespace formkit
