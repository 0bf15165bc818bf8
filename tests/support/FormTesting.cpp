/*
 * Lets a test drive real forms and compare the pixels they show with reference pixels drawn
 * straight onto images. Windows appear and error boxes get answered only while events are
 * processed, so the show helper pumps the loop itself and the box watcher works from a timer.
 * Grabs and references are both RGB32 images, which lets a test compare them directly.
 */
#include "FormTesting.h"

#include "Canvas.h"
#include "Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace formtest {

// Goes round at least once, so 0 ms still gives waiting events one pass.
void Pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (clock.elapsed() < ms);
}

// The condition is tested before the clock and before any event, so one that already holds returns
// true without running the loop.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QImage Grab(TForm* form)
{
    return form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QWindow* ShowSmall(TForm& form)
{
    form.SetBounds(0, 0, 60, 40);
    form.Show();
    if (!PumpUntil([&] { return form.Widget()->isVisible(); }))
        return nullptr;
    return form.Widget()->windowHandle();
}

QImage TextCell(const QString& fontName, int height, const QString& text)
{
    QImage image(8 * height, 2 * height, QImage::Format_RGB32);
    // Magenta stays wherever TextOut paints nothing, so a gap in the text's background shows in
    // the result.
    image.fill(Qt::magenta);
    ImageTarget target(image);
    TCanvas canvas(&target);
    canvas.Font()->SetName(fontName);
    canvas.Font()->SetHeight(height);
    canvas.Font()->SetColor(clBlack);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.TextOut(0, 0, text);
    return image.copy(0, 0, canvas.TextWidth(text), canvas.TextHeight(text));
}

// Declaration order matters: each member is built on the one above it. Drawn assigns a new image
// to the same member, so the target's reference stays good.
struct TextReference::Canvas {
    QImage image{1, 1, QImage::Format_RGB32};
    ImageTarget target{image};
    TCanvas canvas{&target};
};

TextReference::TextReference(const TFont& font) : canvas_(std::make_unique<Canvas>())
{
    canvas_->canvas.Font()->Assign(font);
    canvas_->canvas.Brush()->SetStyle(TBrush::bsClear);
}

TextReference::~TextReference() = default;

int TextReference::Width(const QString& text)
{
    return canvas_->canvas.TextWidth(text);
}

int TextReference::LineHeight()
{
    return canvas_->canvas.TextHeight(QString());
}

QImage TextReference::Drawn(const QString& text, QSize size, TColor background, int x, int y)
{
    canvas_->image = QImage(size, QImage::Format_RGB32);
    canvas_->image.fill(ColorToQColor(background));
    canvas_->canvas.TextOut(x, y, text);
    return canvas_->image;
}

ErrorBoxWatcher::ErrorBoxWatcher() : timer_(new QTimer)
{
    QObject::connect(timer_, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            texts_ << box->text();
            captions_ << box->windowTitle();
            // One box with another icon makes this false for good; with no box at all it stays
            // true.
            allCritical_ = allCritical_ && box->icon() == QMessageBox::Critical;
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->done(0);
        }
    });
    timer_->start(20);
}

ErrorBoxWatcher::~ErrorBoxWatcher()
{
    // Ends the timer's connection as well, whose lambda holds a pointer to this object.
    delete timer_;
}

} // namespace formtest
