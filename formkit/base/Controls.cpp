/*
 * Keeps each control's bounds, visibility, font and colour in the control itself and passes
 * changes on through virtual hooks such as BoundsChanged. A windowed control's hooks update its Qt
 * widget, if there is one yet; a graphic control's hooks invalidate its area in the parent that
 * paints it. Fonts and colours run down the tree: a parent's change calls ParentFontChanged or
 * ParentColorChanged on its children, and those that follow their parent change and pass it on. A
 * widget or a size may be put off, so state set meanwhile is only stored, and MakeWidget or
 * TakeDeferredSize applies it before the control shows. Parents list their children but do not
 * delete them.
 */
#include "Controls.h"

#include "Accessible.h"
#include "Pixels.h"
#include "Surface.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <utility>

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(new TFont(this))
{
    // A font change from anywhere but the parent makes the font the control's own.
    // ParentFontChanged raises settingParentFont_ around its Assign, so that taking the parent's
    // font does not end the following of it.
    connect(font_, &TFont::Changed, this, [this] {
        if (!settingParentFont_)
            parentFont_ = false;
        FontChanged();
    });
}

TControl::~TControl()
{
    LeaveParent();
}

void TControl::LeaveParent()
{
    if (!parent_)
        return;
    // Must run while parent_ and the bounds still stand: RemoveControl reads the control's bounds
    // to repaint the area of a graphic control. Clearing parent_ afterwards makes a second call,
    // from ~TControl after ~TGraphicControl, do nothing.
    parent_->RemoveControl(this);
    parent_ = nullptr;
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent_ == parent)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    // Set before the calls below, which read the font, the colour and the coordinates from the new
    // parent.
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        ParentFontChanged();
        ParentColorChanged();
    }
    BoundsChanged();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // A size put off is taken first: the bounds given here then replace it, as they would have.
    TakeDeferredSize();
    // No widget is larger than QWIDGETSIZE_MAX; within that, edges and sums stay in range.
    constexpr int kMax = QWIDGETSIZE_MAX;
    const QRect bounds(std::clamp(left, -kMax, kMax), std::clamp(top, -kMax, kMax), std::clamp(width, 0, kMax),
                       std::clamp(height, 0, kMax));
    if (bounds == bounds_)
        return;
    const QRect old = bounds_;
    bounds_ = bounds;
    // The old area is handed over first, then BoundsChanged deals with the new one. A moved
    // graphic control thus has both areas painted again.
    LeftBounds(old);
    BoundsChanged();
}

void TControl::LeftBounds(const QRect& old)
{
    if (parent_)
        parent_->InvalidateRect(old);
}

bool TControl::ParentShowing() const
{
    return parent_ && parent_->widget_ && parent_->widget_->isVisible();
}

void TControl::TakeDeferredSize()
{
    if (!sizingDeferred_)
        return;
    const QRect sized = SizedBounds();
    // Cleared before SetBounds, which itself begins with TakeDeferredSize: with the flag still up
    // the two would call each other without end.
    sizingDeferred_ = false;
    // Not through an override: the control's own SetBounds is for bounds given from outside.
    TControl::SetBounds(sized.x(), sized.y(), sized.width(), sized.height());
}

void TControl::SetVisible(bool value)
{
    if (visible_ == value)
        return;
    visible_ = value;
    VisibleChanged();
}

void TControl::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    EnabledChanged();
}

void TControl::SetCaption(const QString& value)
{
    if (caption_ == value)
        return;
    caption_ = value;
    Invalidate();
}

void TControl::SetAccessibleName(const QString& value)
{
    if (accessibleName_ == value)
        return;
    accessibleName_ = value;
    AccessibleNameChanged();
}

void TControl::SetParentFont(bool value)
{
    // Switching this off keeps the present font as it is; switching it on takes the parent's at
    // once.
    parentFont_ = value;
    if (value)
        ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!parentFont_ || !parent_)
        return;
    settingParentFont_ = true;
    font_->Assign(*parent_->Font());
    settingParentFont_ = false;
}

void TControl::SetColor(TColor value)
{
    // Cleared before the comparison, so giving a control the colour it already has still stops it
    // following its parent.
    parentColor_ = false;
    if (color_ == value)
        return;
    color_ = value;
    ColorChanged();
    Invalidate();
}

void TControl::SetParentColor(bool value)
{
    parentColor_ = value;
    if (value)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!parentColor_ || !parent_ || color_ == parent_->Color())
        return;
    // Written directly, since SetColor would clear parentColor_. A control that already has the
    // parent's colour returned above, which also ends the walk down that branch.
    color_ = parent_->Color();
    ColorChanged();
    Invalidate();
}

void TControl::Click()
{
    if (onClick_)
        onClick_(this);
}

void TControl::ChangeScale(int M, int D)
{
    if (M == D || D == 0)
        return;
    using formkit::MulDiv;
    SetBounds(MulDiv(Left(), M, D), MulDiv(Top(), M, D), MulDiv(Width(), M, D), MulDiv(Height(), M, D));
    // A control that follows its parent's font gets the scaled one through ParentFontChanged.
    // Scaling it here as well would apply M/D twice.
    if (!parentFont_)
        font_->SetHeight(MulDiv(font_->Height(), M, D));
}

TCustomForm* TControl::Form() const
{
    // Climbs parent by parent until a TCustomForm, whose override returns itself.
    return parent_ ? parent_->Form() : nullptr;
}

void TControl::Invalidate()
{
    // A size put off invalidates its new area when it is taken.
    if (parent_)
        parent_->InvalidateRect(bounds_);
}

namespace formkit {

QPoint PrimaryOrigin()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint();
}

// The product is taken in 64 bits, so two large ints do not overflow before the division. Half the
// denominator is added away from zero, because integer division cuts towards zero: 5 × 3 / 2 gives
// (15 + 1) / 2 = 8, and -11 × 5 / 4 gives (-55 - 2) / 4 = -14. The rounding counts on a positive
// denominator.
int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return value;
    const qint64 product = qint64(value) * numerator;
    const qint64 half = denominator / 2;
    return int((product >= 0 ? product + half : product - half) / denominator);
}

} // namespace formkit

namespace {

// A graphic control: a read-only label with its caption, a child of the window that paints it.
class GraphicAccessible : public formkit::LabelAccessible {
public:
    explicit GraphicAccessible(TGraphicControl* control) : control_(control) {}

    // Null when the control is gone, has no parent, or its parent's widget is not made yet. A host
    // that is not null therefore proves control_ is not null, which state and rect rely on.
    QWidget* Host() const override { return control_ && control_->Parent() ? control_->Parent()->Widget() : nullptr; }
    QObject* object() const override { return control_; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !control_)
            return {};
        return control_->AccessibleName().isEmpty() ? control_->Caption() : control_->AccessibleName();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        QWidget* parent = Host();
        state.readOnly = true;
        state.invisible = !parent || !control_->Visible() || !parent->isVisible();
        // Tests control_ itself, because a living control without a host gets here too.
        state.disabled = !control_ || !control_->Enabled();
        return state;
    }

    QRect rect() const override
    {
        QWidget* parent = Host();
        return parent ? control_->BoundsRect().translated(parent->mapToGlobal(QPoint(0, 0))) : QRect();
    }

private:
    QPointer<TGraphicControl> control_;
};

// The cast gives the lambda the exact return type of AccessibleFactory; a lambda returning
// GraphicAccessible* would not convert to that function pointer.
const formkit::ClassRegistration graphicRegistration(TGraphicControl::staticMetaObject, [](QObject* object) {
    return static_cast<QAccessibleInterface*>(new GraphicAccessible(static_cast<TGraphicControl*>(object)));
});

} // namespace

TGraphicControl::~TGraphicControl()
{
    // ~TControl takes the control out of its parent too late for this: by then the control is no
    // graphic control any more, so its parent would not know to repaint.
    LeaveParent();
}

void TGraphicControl::BoundsChanged()
{
    Invalidate();
}

void TGraphicControl::PaintInto(QImage& buffer, std::span<const QRect> area)
{
    QPainter painter(&buffer);
    // The clip is set before the translation because `area` is in the parent's coordinates. After
    // it, Paint's (0, 0) lands on the control's corner: for a control at (40, 10), on pixel (40,
    // 10) of the buffer.
    painter.setClipRegion(formkit::RegionOf(area));
    painter.translate(BoundsRect().topLeft());
    Paint(painter);
}

// Needed for hiding as much as for showing: PaintSurface skips a hidden control, so the repaint
// puts the parent's background in its place.
void TGraphicControl::VisibleChanged()
{
    if (Parent())
        Parent()->InvalidateRect(BoundsRect());
}

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner), widget_(widget) {}

TWinControl::TWinControl(TComponent* AOwner, formkit::Surface* surface)
    : TControl(AOwner), widget_(surface), surface_(surface)
{
    // Makes this control the one whose PaintSurface fills the surface's buffer.
    surface->SetPainter(this);
}

TWinControl::TWinControl(TComponent* AOwner, std::function<QWidget*()> makeWidget)
    : TControl(AOwner), makeWidget_(std::move(makeWidget))
{
}

TWinControl::~TWinControl()
{
    // The children outlive this list, as their owner deletes them. With parent_ cleared, their own
    // destructors do not call RemoveControl on a parent that is gone.
    const QList<TControl*> controls = controls_;
    for (TControl* control : controls)
        control->parent_ = nullptr;
    controls_.clear();
    if (!widget_)
        return;
    // Children's widgets belong to their own controls; take them out before this widget goes.
    for (QWidget* child : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);
    delete widget_.data();
}

void TWinControl::SetParent(TWinControl* parent)
{
    const bool visible = Visible();
    // Comes before TControl::SetParent, whose BoundsChanged places the widget in the new parent's
    // coordinates.
    if (widget_)
        widget_->setParent(parent ? parent->Widget() : nullptr);
    TControl::SetParent(parent);
    // QWidget::setParent hides the widget, so it is shown again here. Without a parent it stays
    // hidden, or it would open as a window of its own.
    if (widget_)
        widget_->setVisible(visible && parent);
    else
        MakeWidgetIfShowing();
}

void TWinControl::MakeWidget()
{
    // Callers check that makeWidget_ is set, as calling an empty function throws. Emptying it here
    // makes the function run once only.
    widget_ = std::exchange(makeWidget_, nullptr)();
    widget_->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::NoFocus);
    widget_->setEnabled(Enabled());
    if (!AccessibleName().isEmpty())
        widget_->setAccessibleName(AccessibleName());
    // Its own font before a parent: parenting then lays its text out in no other font first.
    widget_->setFont(Font()->ToQFont());
    // A watcher destroyed while the widget was put off reads as null and is passed over.
    for (const QPointer<QObject>& watcher : std::exchange(widgetWatchers_, {}))
        if (watcher)
            widget_->installEventFilter(watcher);
    WidgetMade();
    if (TWinControl* parent = Parent()) {
        widget_->setParent(parent->Widget());
        // The widget goes where it would be had it been made with the control: below the widgets of
        // the controls after it. The window stacks them in that order. A screen reader reads them
        // in that order too.
        const QList<TControl*>& siblings = parent->controls_;
        // Finds the nearest later sibling with a widget in the same window. With this control, B
        // and C in that order and only C made, this one goes under C; B, made later, also goes
        // directly under C and so above this one. When none is found, the widget stays on top,
        // where Qt puts a new child.
        for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i) {
            auto* next = qobject_cast<TWinControl*>(siblings[i]);
            if (next && next->widget_ && next->widget_->parentWidget() == widget_->parentWidget()) {
                widget_->stackUnder(next->widget_);
                break;
            }
        }
        widget_->setGeometry(BoundsRect());
        // Earlier calls left this control out because it had no widget. It is shown last, with its
        // place, size and tab order settled.
        parent->UpdateTabOrder();
        widget_->setVisible(Visible());
    }
}

void TWinControl::MakeWidgetIfShowing()
{
    if (!widget_ && makeWidget_ && Visible() && ParentShowing())
        MakeWidget();
}

void TWinControl::WatchWidget(QObject* filter)
{
    if (widget_)
        widget_->installEventFilter(filter);
    else if (!widgetWatchers_.contains(filter))
        widgetWatchers_.append(filter);
}

void TWinControl::UnwatchWidget(QObject* filter)
{
    if (widget_)
        widget_->removeEventFilter(filter);
    widgetWatchers_.removeAll(filter);
}

// A child that is no control, such as a non-visual component, gets no parent here.
void TWinControl::ReadChild(TComponent* child)
{
    if (auto* control = qobject_cast<TControl*>(child))
        control->SetParent(this);
}

void TWinControl::Loaded()
{
    // SetTabOrder only stores its number, so the order is worked out once the children are all
    // read.
    UpdateTabOrder();
}

TWinControl::GraphicList TWinControl::GraphicControls() const
{
    GraphicList graphics;
    for (TControl* control : controls_) {
        if (auto* graphic = qobject_cast<TGraphicControl*>(control))
            graphics.append(graphic);
    }
    return graphics;
}

void TWinControl::InsertControl(TControl* control)
{
    // List order is painting order: a later graphic control is painted over an earlier one.
    controls_.append(control);
}

void TWinControl::RemoveControl(TControl* control)
{
    controls_.removeAll(control);
    if (qobject_cast<TGraphicControl*>(control))
        InvalidateRect(control->BoundsRect());
}

void TWinControl::SetTabStop(bool value)
{
    tabStop_ = value;
    if (widget_)
        widget_->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

QWidget* TWinControl::MakeWidgetNow()
{
    if (!widget_ && makeWidget_)
        MakeWidget();
    return widget_;
}

void TWinControl::SetFocus()
{
    // Focus needs a real widget, so one put off is made here even if the control is not showing.
    MakeWidgetNow()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return widget_ && widget_->hasFocus();
}

// While the widget is put off there is nothing to invalidate, and the call does nothing.
void TWinControl::InvalidateRect(const QRect& rect)
{
    if (surface_)
        surface_->Invalidate(rect);
    else if (widget_)
        widget_->update(rect);
}

void TWinControl::Invalidate()
{
    // In the control's own coordinates, unlike TControl::Invalidate, which uses the parent's.
    InvalidateRect(QRect(QPoint(0, 0), bounds_.size()));
}

void TWinControl::PaintSurface(formkit::Surface& surface, std::span<const QRect> area)
{
    const GraphicList graphics = GraphicControls();
    const QRect bounds = formkit::BoundsOf(area);
    const auto over
        = [&](TGraphicControl* graphic) { return graphic->Visible() && formkit::Meet(bounds, graphic->BoundsRect()); };
    // What the opaque graphic controls leave of the area. One over all of it leaves nothing, with no
    // region worked out: that cost 470 instructions, a colon shown again (instructions_bench.py).
    const bool covered = std::any_of(graphics.begin(), graphics.end(), [&](TGraphicControl* graphic) {
        return over(graphic) && graphic->Opaque() && graphic->BoundsRect().contains(bounds);
    });
    QImage& buffer = surface.CanvasImage();
    if (!covered) {
        QRegion rest = formkit::RegionOf(area);
        for (TGraphicControl* graphic : graphics) {
            // Several opaque controls may cover the area together though none does alone. Then
            // `rest` ends up empty, and the background and Paint are skipped all the same.
            if (over(graphic) && graphic->Opaque())
                rest -= graphic->BoundsRect();
        }
        if (!rest.isEmpty()) {
            PaintBackground(buffer, rest);
            surface.PaintWithin(rest, [this] { Paint(); });
        }
    }
    for (TGraphicControl* graphic : graphics) {
        if (!over(graphic))
            continue;
        // `over` tests only the rectangle around the whole area. With 10-pixel squares at x = 0
        // and x = 50 to paint, a control from 20 to 40 passes that test but meets neither square,
        // so it is not painted.
        formkit::Rects inside;
        for (const QRect& rect : area) {
            if (const QRect part = rect & graphic->BoundsRect(); !part.isEmpty())
                inside.append(part);
        }
        if (!inside.isEmpty())
            graphic->PaintInto(buffer, inside);
    }
}

QList<QObject*> TWinControl::PaintedObjects() const
{
    // Hidden controls are listed too; GraphicAccessible reports them as invisible.
    QList<QObject*> objects;
    for (TGraphicControl* graphic : GraphicControls())
        objects.append(graphic);
    return objects;
}

QList<formkit::FacePart> TWinControl::FacePictures() const
{
    QList<formkit::FacePart> pictures;
    for (TGraphicControl* graphic : GraphicControls()) {
        if (const QString name = graphic->FaceName(); !name.isEmpty())
            pictures.append({graphic->BoundsRect(), name});
    }
    return pictures;
}

void TWinControl::PaintBackground(QImage& buffer, const QRegion& area)
{
    formkit::FillPixels(buffer, area, QRect(QPoint(0, 0), BoundsRect().size()), ColorToQColor(Color()));
}

void TWinControl::ChangeScale(int M, int D)
{
    // The window scales first, so children that follow its font already have the new one when
    // their bounds are scaled.
    TControl::ChangeScale(M, D);
    for (TControl* control : controls_)
        control->ChangeScale(M, D);
}

void TWinControl::BoundsChanged()
{
    // Without a parent the bounds are only stored; SetParent calls this again once there is one.
    if (Parent() && widget_)
        widget_->setGeometry(BoundsRect());
}

void TWinControl::VisibleChanged()
{
    // Done before the widget is shown, so the children have their sizes and widgets when the
    // window appears.
    if (Visible())
        CompleteDeferredControls();
    if (!widget_)
        MakeWidgetIfShowing();
    else if (Parent())
        widget_->setVisible(Visible());
}

void TWinControl::EnabledChanged()
{
    if (widget_)
        widget_->setEnabled(Enabled());
}

void TWinControl::AccessibleNameChanged()
{
    if (widget_)
        widget_->setAccessibleName(AccessibleName());
}

void TWinControl::FontChanged()
{
    if (widget_)
        widget_->setFont(Font()->ToQFont());
    // Runs even when this control's widget is put off, since children keep their fonts apart from
    // it.
    for (TControl* control : controls_)
        control->ParentFontChanged();
    Invalidate();
}

void TWinControl::ColorChanged()
{
    // No repaint is asked for here: SetColor and ParentColorChanged both call Invalidate after
    // this hook.
    for (TControl* control : controls_)
        control->ParentColorChanged();
}

void TWinControl::CompleteDeferredControls()
{
    for (TControl* control : controls_)
        control->CompleteDeferred();
}

void TWinControl::CompleteDeferred()
{
    TakeDeferredSize();
    // ParentShowing is not asked, because this runs before the window is on the screen. A hidden
    // control keeps its widget put off until VisibleChanged.
    if (!widget_ && makeWidget_ && Visible())
        MakeWidget();
    CompleteDeferredControls();
}

void TWinControl::UpdateTabOrder()
{
    QList<TWinControl*> stops;
    for (TControl* control : controls_) {
        // A negative TabOrder, the default, leaves a control out of the chain.
        if (auto* win = qobject_cast<TWinControl*>(control); win && win->TabOrder() >= 0 && win->widget_)
            stops.append(win);
    }
    // Stable, so controls with equal TabOrder keep their order in the list.
    std::stable_sort(stops.begin(), stops.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    // Links neighbours in pairs: TabOrders 2, 0, 1 sort to 0, 1, 2, and the calls link 0 to 1,
    // then 1 to 2. Fewer than two stops need no link.
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}
