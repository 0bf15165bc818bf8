#include "Surface.h"

#include "Pixels.h"
#include "Platform.h"
#include "ScreenState.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace formkit {

namespace {

const QEvent::Type PresentRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

// Adds a rectangle that no rectangle held contains.
void Add(Rects& rects, const QRect& rect)
{
    if (!rect.isEmpty() && std::none_of(rects.begin(), rects.end(), [&](const QRect& r) { return r.contains(rect); }))
        rects.append(rect);
}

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

Surface::~Surface()
{
    if (ScreenState* state = ScreenState::Current())
        state->waiting.surfaces.removeAll(this);
}

TCanvas* Surface::Canvas()
{
    if (!canvas_) {
        texts_ = new ShownTexts(this);
        canvas_ = new TCanvas(this, this);
    }
    return canvas_;
}

void Surface::Invalidate(const QRect& area)
{
    const QRect clipped = area & rect();
    if (clipped.isEmpty())
        return;
    // Kept as rectangles, no region is made where no clip needs one: a colon shown again makes
    // none. That took 2,700 instructions off 30 s of the idle clock (instructions_bench.py).
    Add(invalid_, clipped);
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
    // A paint writes inside its clip alone, and forgets the puts there at its end.
    if (painting_)
        return;
    Overwritten(rect);
    Add(drawn_, rect & buffer_.rect());
    RequestPresent();
}

bool Surface::CanvasPut(const QImage& cell, const QRect& rect, const QString& text)
{
    const qint64 key = cell.cacheKey();
    // A clock puts its two texts' cells on every tick. Copying or comparing one cost 1,500 to 2,700
    // instructions (instructions_bench.py); finding it here costs a few dozen. The text is known
    // to the shown texts since it was put. Inside a paint most cells lie outside the clip's bounds.
    const auto same = [&](const Put& put) { return put.key == key && put.rect == rect; };
    if (painting_ ? !paintBounds_.intersects(rect) : std::any_of(puts_.begin(), puts_.end(), same))
        return true;
    if (!CanvasTarget::CanvasPut(cell, rect, text))
        return false;
    // Outside a paint every pixel of the buffer may be drawn; a paint forgets its puts at its end.
    if (!painting_ && buffer_.rect().contains(rect))
        puts_[nextPut_++ % puts_.size()] = {key, rect};
    return true;
}

void Surface::TextDrawn(const QRect& cell, const QString& text)
{
    texts_->Drawn(cell, text);
}

void Surface::Overwritten(const QRect& rect)
{
    std::replace_if(
        puts_.begin(), puts_.end(), [&](const Put& put) { return Meet(put.rect, rect); }, Put());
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
    drawn_ = Rects();
    storeBehind_ = Rects();
    puts_ = {};
    Invalidate(rect());
}

void Surface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (isWindow() && !event->spontaneous())
        mapping_ = true;
    // A window made anew has a new handle; installing the filter again only moves it first.
    if (isWindow() && windowHandle())
        windowHandle()->installEventFilter(this);
    Invalidate(rect());
}

void Surface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    mapping_ = false;
}

void Surface::changeEvent(QEvent* event)
{
    // The toolkit tells every widget whose palette follows a new one of the application.
    if (event->type() == QEvent::PaletteChange)
        ++paletteChanges_;
    QWidget::changeEvent(event);
}

namespace {

int LoopLevel()
{
    return QCoreApplication::instance()->thread()->loopLevel();
}

// Sees every event. An event loop inside a holder presents what the handler left waiting at its
// first event, so that it shows it while it runs. A connection to the dispatcher's aboutToBlock
// told so too, but cost 230 instructions on every wake; this costs 50 an event, 8,000 fewer in
// 30 s of the idle clock (instructions_bench.py).
class LoopWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent*) override
    {
        ScreenState* state = ScreenState::Current();
        if (state && !state->waiting.surfaces.isEmpty() && LoopLevel() > state->waiting.level)
            PresentsAtEnd::PresentWaiting(*state);
        return false;
    }
};

// Hands the waiting surfaces over one by one: a present may make one wait or delete one, which
// takes itself out.
template <class Handle>
void TakeWaiting(ScreenState& state, Handle&& handle)
{
    for (QVarLengthArray<Surface*, 4>& surfaces = state.waiting.surfaces; !surfaces.isEmpty();) {
        Surface* surface = surfaces.last();
        surfaces.removeLast();
        handle(*surface);
    }
}

} // namespace

PresentsAtEnd::PresentsAtEnd() : state_(QCoreApplication::instance() ? ScreenState::Current() : nullptr)
{
    if (!state_ || state_->waiting.holders++ > 0)
        return;
    // Held in the application's thread alone. The watch lives as long as its application.
    state_->waiting.level = LoopLevel();
    if (!state_->waiting.watch) {
        state_->waiting.watch = new LoopWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(state_->waiting.watch);
    }
}

PresentsAtEnd::~PresentsAtEnd()
{
    // A handler that threw did not reach Present.
    if (state_ && --state_->waiting.holders == 0)
        TakeWaiting(*state_, [](Surface& surface) { surface.PostPresent(); });
}

void PresentsAtEnd::Present()
{
    if (state_)
        PresentWaiting(*state_);
}

void PresentsAtEnd::PresentWaiting(ScreenState& state)
{
    TakeWaiting(state, [&](Surface& surface) {
        if (surface.presentRequested_)
            surface.PresentPending();
    });
}

void Surface::RequestPresent()
{
    if (presentRequested_)
        return;
    presentRequested_ = true;
    // Inside an event loop that a holder's handler runs, the present is posted.
    ScreenState* state = ScreenState::Current();
    if (state && state->waiting.holders > 0 && LoopLevel() == state->waiting.level)
        state->waiting.surfaces.append(this);
    else
        PostPresent();
}

void Surface::PostPresent()
{
    // Low priority, so that all drawing and invalidating of the events now queued is presented at once.
    QCoreApplication::postEvent(this, new QEvent(PresentRequest), Qt::LowEventPriority);
}

bool Surface::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle())
        CatchUpStore();
    return QWidget::eventFilter(watched, event);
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
    const bool direct = PresentsDirectly();
    // The toolkit's repaint waits until the window is shown. A window still being mapped is painted
    // meanwhile. Once it is exposed, the repaint only copies the buffer.
    if (!invalid_.isEmpty() && (direct || mapping_)) {
        const Rects area = std::exchange(invalid_, Rects());
        PaintCycle(area);
        for (const QRect& rect : area)
            Add(drawn_, rect);
    }
    if (direct)
        Present(std::exchange(drawn_, Rects()));
    else
        update(RegionOf(invalid_) + RegionOf(std::exchange(drawn_, Rects())));
}

bool Surface::PresentsDirectly() const
{
    const QWindow* handle = windowHandle();
    return isWindow() && isVisible() && handle && handle->isExposed() && backingStore();
}

bool Surface::ChildOver(const QRect& rect) const
{
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisible() && Meet(rect, widget->geometry()))
            return true;
    }
    return false;
}

void Surface::Present(const Rects& drawn)
{
    // This is the one place that decides what the window system gets. It gets the pixels that
    // differ from those it got last. They are taken into the shown pixels as they are found: a
    // second pass to copy them cost 900 instructions a present (instructions_bench.py).
    Rects changed;
    for (const QRect& rect : drawn)
        Add(changed, TakeDifferingPixels(shown_, buffer_, rect));
    if (changed.isEmpty())
        return;
    const QRect bounds = BoundsOf(changed);
    // The window was found shown before the paint. Asking again cost 105 instructions a present,
    // 3,300 in 30 s of the idle clock (instructions_bench.py).
    if (ChildOver(bounds)) {
        update(RegionOf(changed));
        return;
    }
    for (const QRect& rect : changed)
        Add(storeBehind_, rect);
    // On X11 the pixels go to the window in one small request each; the backing store takes them
    // before an uncovering flushes it. Writing the store on every present cost the idle clock 3,900
    // instructions a second of its 30,200 (instructions_bench.py). Elsewhere the store flushes.
    QWindow* window = windowHandle();
    if (CurrentPlatform().PutOnWindow(window, buffer_, changed))
        return;
    CatchUpStore();
    backingStore()->flush(RegionOf(changed), window);
}

void Surface::CatchUpStore()
{
    QBackingStore* store = backingStore();
    if (storeBehind_.isEmpty() || !store)
        return;
    const QRegion area = RegionOf(std::exchange(storeBehind_, Rects()));
    store->beginPaint(area);
    CopyPixels(store->paintDevice(), shown_, area);
    store->endPaint();
}

void Surface::paintEvent(QPaintEvent* event)
{
    mapping_ = false;
    QRegion painted;
    if (!invalid_.isEmpty()) {
        const Rects area = std::exchange(invalid_, Rects());
        PaintCycle(area);
        painted = RegionOf(area);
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
        for (const QRect& rect : painted)
            Add(drawn_, rect);
        RequestPresent();
    }
}

void Surface::PaintCycle(const Rects& area)
{
    if (painter_)
        painter_->PaintSurface(*this, area);
    // The painter writes inside the area, also past the canvas.
    Overwritten(BoundsOf(area));
}

} // namespace formkit
