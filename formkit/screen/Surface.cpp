#include "Surface.h"

#include "Pixels.h"
#include "Platform.h"
#include "ScreenState.h"

#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QCoreApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVarLengthArray>
#include <QWindow>
#include <utility>

namespace formkit {

namespace {

const QEvent::Type PresentRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

QAccessible::Role SurfacePainter::DefaultRole(const Surface& surface)
{
    return surface.isWindow() ? QAccessible::Window : QAccessible::Pane;
}

Surface::Surface(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // Every pixel comes from the buffer: Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TCanvas* Surface::Canvas()
{
    if (!canvas_) {
        texts_ = new ShownTexts(this);
        canvas_ = new TCanvas(this, this);
    }
    return canvas_;
}

void Surface::Invalidate(const QRegion& area)
{
    const QRegion clipped = area.intersected(rect());
    if (clipped.isEmpty())
        return;
    invalid_ += clipped;
    RequestPresent();
}

QRegion Surface::CanvasClip() const
{
    // Inside a paint the canvas may touch only the area being painted. At other times it may touch
    // the whole window; the window system clips that to its visible part.
    return painting_ ? paintClip_ : whole_;
}

void Surface::CanvasChanged(const QRect& rect)
{
    if (painting_)
        return;
    unpresented_ += rect & buffer_.rect();
    RequestPresent();
}

void Surface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (buffer_.size() == size())
        return;
    QImage buffer(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(Qt::black);
    if (!buffer_.isNull()) {
        QPainter painter(&buffer);
        painter.drawImage(0, 0, buffer_);
    }
    buffer_ = buffer;
    whole_ = QRegion(buffer_.rect());
    // The toolkit repaints a resized window whole, which sets every pixel shown.
    shown_ = buffer;
    unpresented_ = QRegion();
    Invalidate(rect());
}

void Surface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (isWindow() && !event->spontaneous())
        mapping_ = true;
    Invalidate(rect());
}

void Surface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    mapping_ = false;
}

PresentsAtEnd::PresentsAtEnd() : state_(ScreenState::Current())
{
    if (!state_ || state_->waiting.holders++ > 0)
        return;
    WaitingPresents& waiting = state_->waiting;
    waiting.posting = false;
    // An event loop inside the handler gets the waiting presents as events before it waits.
    // The thread's dispatcher lives as long as its application. It is looked up again once gone.
    if (waiting.watched)
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        waiting.watched = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
            ScreenState* current = ScreenState::Current();
            if (current && current->waiting.holders > 0 && !current->waiting.posting) {
                current->waiting.posting = true;
                PostWaiting();
            }
        });
    }
}

PresentsAtEnd::~PresentsAtEnd()
{
    if (state_ && --state_->waiting.holders == 0)
        PostWaiting();
}

void PresentsAtEnd::PostWaiting()
{
    for (const QPointer<Surface>& surface : std::exchange(ScreenState::Current()->waiting.surfaces, {}))
        if (surface)
            surface->PostPresent();
}

void PresentsAtEnd::Present()
{
    if (!state_)
        return;
    for (const QPointer<Surface>& surface : std::exchange(state_->waiting.surfaces, {}))
        if (surface && surface->presentRequested_)
            surface->PresentPending();
}

void Surface::RequestPresent()
{
    if (presentRequested_)
        return;
    presentRequested_ = true;
    ScreenState* state = ScreenState::Current();
    if (state && state->waiting.holders > 0 && !state->waiting.posting)
        state->waiting.surfaces.append(this);
    else
        PostPresent();
}

void Surface::PostPresent()
{
    // Low priority, so that all drawing and invalidating of the events now queued is presented at once.
    QCoreApplication::postEvent(this, new QEvent(PresentRequest), Qt::LowEventPriority);
}

bool Surface::event(QEvent* event)
{
    if (event->type() != PresentRequest)
        return QWidget::event(event);
    // A present that came first (a timer's) leaves this one nothing to do.
    if (presentRequested_)
        PresentPending();
    return true;
}

void Surface::PresentPending()
{
    presentRequested_ = false;
    const QRegion pending = invalid_ + unpresented_;
    if (!PresentsDirectly(pending)) {
        // The toolkit's repaint takes this, and it waits until the window is shown. A window still
        // being mapped is painted meanwhile. Once it is exposed, the repaint only copies the buffer.
        if (mapping_ && !invalid_.isEmpty())
            PaintCycle(std::exchange(invalid_, QRegion()));
        unpresented_ = QRegion();
        update(pending);
        return;
    }
    if (!invalid_.isEmpty()) {
        const QRegion area = std::exchange(invalid_, QRegion());
        PaintCycle(area);
        unpresented_ += area;
    }
    Present(std::exchange(unpresented_, QRegion()));
}

bool Surface::PresentsDirectly(const QRegion& area) const
{
    const QWindow* handle = windowHandle();
    if (!isWindow() || !isVisible() || !handle || !handle->isExposed() || !backingStore())
        return false;
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisible() && area.intersects(widget->geometry()))
            return false;
    }
    return true;
}

void Surface::Present(const QRegion& area)
{
    // This is the one place that decides what the window system gets. It gets the pixels that
    // differ from those it got last.
    QRegion changed;
    for (const QRect& rect : area)
        changed += DifferingPixels(buffer_, shown_, rect & buffer_.rect());
    if (changed.isEmpty())
        return;
    CopyPixels(&shown_, buffer_, changed);
    if (!PresentsDirectly(changed)) {
        update(changed);
        return;
    }
    // The toolkit flushes from its backing store when the window is uncovered. So the store gets the
    // pixels first. The toolkit's repaint of the window would cost many times more.
    QBackingStore* store = backingStore();
    store->beginPaint(changed);
    CopyPixels(store->paintDevice(), buffer_, changed);
    store->endPaint();
    // On X11 the pixels go to the window in one small request each; elsewhere the store flushes.
    QWindow* window = windowHandle();
    if (!CurrentPlatform().PutOnWindow(window, buffer_, changed))
        store->flush(changed, window);
}

void Surface::paintEvent(QPaintEvent* event)
{
    mapping_ = false;
    QRegion painted;
    if (!invalid_.isEmpty()) {
        painted = std::exchange(invalid_, QRegion());
        PaintCycle(painted);
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, buffer_);
    // Painted into the window's backing store, not rendered into an image of the window.
    if (backingStore() && painter.paintEngine()->paintDevice() == backingStore()->paintDevice()) {
        CopyPixels(&shown_, buffer_, event->region());
        painted -= event->region();
    }
    // What this paint did not bring to the window reaches it through a present.
    if (!painted.isEmpty()) {
        unpresented_ += painted;
        RequestPresent();
    }
}

void Surface::PaintCycle(const QRegion& area)
{
    if (!painter_)
        return;
    const qint64 before = buffer_.cacheKey();
    painter_->PaintSurface(*this, area);
    // The painter writes inside the area only: the canvas's texts elsewhere are as they were.
    if (canvas_)
        canvas_->Written(area, before);
}

} // namespace formkit
