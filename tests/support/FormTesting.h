// FormTesting.h — helpers for tests that drive real forms headless.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "Canvas.h"
#include "Graphics.h"

class QWindow;
class TForm;

namespace formtest {

// Runs the event loop for `ms` milliseconds (timers, paints, posted events).
void Pump(int ms = 0);
// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// What the window shows: its widget rendered as the screen would get it.
QImage Grab(TForm* form);

// Shows `form` at the top-left, 60 x 40, and gives its window once it is visible; null if it never is.
QWindow* ShowSmall(TForm& form);

// What a canvas draws on in a test: the whole of an image.
class ImageTarget : public formkit::CanvasTarget {
public:
    explicit ImageTarget(QImage& image) : image_(image) {}
    QImage& CanvasImage() override { return image_; }
    // The whole image, unless SetClip narrowed it as a paint would.
    QRegion CanvasClip() const override { return clip_.isEmpty() ? QRegion(image_.rect()) : clip_; }
    void CanvasChanged(const QRect&) override {}
    void SetClip(const QRegion& clip) { clip_ = clip; }

private:
    QImage& image_;
    QRegion clip_;
};

// A text as a canvas draws it with TextOut on its own: black, in the given font and cell height,
// on the button face. The reference for what a text cell of a form must show.
QImage TextCell(const QString& fontName, int height, const QString& text);

// Text measured and drawn, without a background of its own, by a canvas with a copy of `font`:
// what a label must match.
class TextReference {
public:
    explicit TextReference(const TFont& font);
    ~TextReference();
    int Width(const QString& text);
    int LineHeight();
    QSize Size(const QString& text) { return QSize(Width(text), LineHeight()); }
    // The text drawn at (x, y) on a `size` image filled with `background`.
    QImage Drawn(const QString& text, QSize size, TColor background, int x = 0, int y = 0);

private:
    struct Canvas;
    std::unique_ptr<Canvas> canvas_;
};

// Answers every error box that opens while it lives: records its caption, text and icon and
// presses its OK button.
class ErrorBoxWatcher {
public:
    ErrorBoxWatcher();
    ~ErrorBoxWatcher();
    QStringList Texts() const { return texts_; }
    QStringList Captions() const { return captions_; }
    bool AllCritical() const { return allCritical_; }

private:
    QStringList texts_;
    QStringList captions_;
    bool allCritical_ = true;
    class QTimer* timer_;
};

} // namespace formtest
