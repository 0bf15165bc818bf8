// Controls.h — the visual components. A control has bounds, visibility, a font and a colour,
// which it may take from its parent. A windowed control has a Qt widget. A graphic control has none:
// its parent paints it.
#pragma once

#include "Components.h"
#include "Graphics.h"
#include "Surface.h"

#include <QPointer>
#include <QRect>
#include <QVarLengthArray>
#include <QWidget>
#include <functional>

class TCustomForm;
class TWinControl;
class QPainter;

namespace formkit {
// value × numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator);
// The screen coordinates of the window system: relative to the primary monitor's top-left.
QPoint PrimaryOrigin();
} // namespace formkit

class TControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(QString AccessibleName READ AccessibleName WRITE SetAccessibleName)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool IsControl READ IsControl WRITE SetIsControl)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return Bounds().x(); }
    int Top() const { return Bounds().y(); }
    int Width() const { return Bounds().width(); }
    int Height() const { return Bounds().height(); }
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    virtual void SetBounds(int left, int top, int width, int height);
    QRect BoundsRect() const { return Bounds(); }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);

    QString Caption() const { return caption_; }
    virtual void SetCaption(const QString& value);
    // The control's text: its caption, unless it holds a text of its own (an edit does).
    virtual QString Text() const { return Caption(); }
    virtual void SetText(const QString& value) { SetCaption(value); }
    QString Hint() const { return hint_; }
    void SetHint(const QString& value) { hint_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    // What a screen reader calls the control, where its caption does not say (an edit, a button
    // with only a picture). Empty: the caption is read.
    QString AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(const QString& value);

    TFont* Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    bool IsControl() const { return isControl_; }
    void SetIsControl(bool value) { isControl_ = value; }

    TNotifyEvent OnClick() const { return onClick_; }
    void SetOnClick(const TNotifyEvent& value) { onClick_ = value; }
    virtual void Click();

    // Rescales bounds and an own font by M/D (a form made at another text size).
    virtual void ChangeScale(int M, int D);

    // Asks for the area the control covers now to be painted again.
    virtual void Invalidate();

    // The form the control is on, through its parents; null when it is on none. A form is its own.
    virtual TCustomForm* Form() const;

protected:
    // The control left `old` for other bounds. Its parent paints a graphic control, so the parent
    // paints that area again. A windowed control's own window moves, and the window system
    // repaints what that uncovers.
    virtual void LeftBounds(const QRect& old);
    // Bounds, visibility, enabled state, font or colour changed: bring the view up to date.
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}
    virtual void AccessibleNameChanged() {}
    void ParentFontChanged();
    void ParentColorChanged();
    // Whether the control's window is on the screen: its parent's widget is made and shown.
    bool ParentShowing() const;
    // A control that sizes itself to its content may put that off while it is not on the screen.
    // Measuring text loads its font, which a window never shown does not need. The control calls
    // DeferSizing. Until the size is taken, its bounds read as SizedBounds works them out.
    void DeferSizing() { sizingDeferred_ = true; }
    // The bounds a size put off comes to. It only reads, from TakenBounds.
    virtual QRect SizedBounds() const { return bounds_; }
    // The bounds as last set, without a size put off.
    const QRect& TakenBounds() const { return bounds_; }
    // Takes a size put off now: before its window shows, and before its bounds or the rules of its
    // size change.
    void TakeDeferredSize();
    // Takes a size put off, before the window is shown. A windowed control also makes the widgets
    // put off within it.
    virtual void CompleteDeferred() { TakeDeferredSize(); }
    // Takes the control out of its parent's list, as its destructors do.
    void LeaveParent();

    friend class TWinControl;

private:
    QRect Bounds() const { return Q_UNLIKELY(sizingDeferred_) ? SizedBounds() : bounds_; }

    TWinControl* parent_ = nullptr;
    QRect bounds_;
    bool sizingDeferred_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    QString caption_;
    QString hint_;
    bool showHint_ = false;
    QString accessibleName_;
    TFont* font_;
    bool parentFont_ = true;
    bool settingParentFont_ = false;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    bool isControl_ = false;
    TNotifyEvent onClick_;
};

// A control without a window of its own: its parent paints it, after its own background.
class TGraphicControl : public TControl {
    Q_OBJECT
public:
    using TControl::TControl;
    // The parent repaints the area the control leaves.
    ~TGraphicControl() override;
    // Paints the control with (0, 0) at its top-left corner.
    virtual void Paint(QPainter& painter) = 0;
    // Paints the control into its parent's buffer within `area` (the parent's coordinates, inside
    // the control's bounds): through Paint, unless a control can set its pixels more cheaply.
    virtual void PaintInto(QImage& buffer, std::span<const QRect> area);
    // True when the control covers every pixel of its bounds. The parent then leaves them out of its
    // own painting.
    virtual bool Opaque() const { return false; }
    // What a screen reader reads of the control as part of its window's face. Empty: nothing.
    virtual QString FaceName() const { return {}; }

protected:
    void BoundsChanged() override;
    void VisibleChanged() override;
};

// A control with a window of its own: a Qt widget. A control that paints itself paints through a
// surface. Its graphic controls are painted over its own painting.
class TWinControl : public TControl, public formkit::SurfacePainter {
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    TWinControl(TComponent* AOwner, QWidget* widget);
    TWinControl(TComponent* AOwner, formkit::Surface* surface);
    // A control whose widget is made just before the control is on the screen, or when it takes the
    // focus. So a widget that is costly to make is not made for a window never opened.
    TWinControl(TComponent* AOwner, std::function<QWidget*()> makeWidget);
    ~TWinControl() override;

    // The control's widget; null while making it is put off.
    QWidget* Widget() const { return widget_; }
    // The control's widget, made now if it was put off, for one who needs it before it shows.
    QWidget* MakeWidgetNow();
    // Whether the widget exists.
    bool HasWidget() const { return !widget_.isNull(); }
    // An event filter on the widget: installed at once, or when the widget is made.
    void WatchWidget(QObject* filter);
    void UnwatchWidget(QObject* filter);
    // The back-buffered widget of a control that paints itself; null for other widgets.
    formkit::Surface* Surface() const { return surface_.data(); }
    void SetParent(TWinControl* parent) override;
    QWidget* DialogParent() const override { return Widget(); }
    void ReadChild(TComponent* child) override;
    void Loaded() override;

    QList<TControl*> Controls() const { return controls_; }
    // The graphic controls among Controls(), kept on the stack: a paint of every tick asks.
    using GraphicList = QVarLengthArray<TGraphicControl*, 16>;
    GraphicList GraphicControls() const;

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int value) { tabOrder_ = value; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    void SetFocus();
    bool Focused() const;

    // The invalid area is painted at the next paint; graphic controls of this window use it.
    virtual void InvalidateRect(const QRect& rect);
    // The whole of the control's own window.
    void Invalidate() override;
    // Paints the window's background into its buffer, within `area`.
    virtual void PaintBackground(QImage& buffer, const QRegion& area);
    // The control's own painting, after the background and before its graphic controls.
    virtual void Paint() {}
    // The paint cycle: the background and the control's own painting where no opaque graphic
    // control covers the area, then the graphic controls within it.
    void PaintSurface(formkit::Surface& surface, std::span<const QRect> area) override;
    // A screen reader reads the graphic controls as the window's children, and the named
    // pictures among them as part of its face.
    QList<QObject*> PaintedObjects() const override;
    QList<formkit::FacePart> FacePictures() const override;
    void ChangeScale(int M, int D) override;

protected:
    // Its own window moves: the window system repaints what that uncovers.
    void LeftBounds(const QRect&) override {}
    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void AccessibleNameChanged() override;
    // A widget put off has just been made. It has what every control keeps for its widget: enabled,
    // focus, name, font, event filters. The control sets the rest here, before it is parented.
    virtual void WidgetMade() {}
    // Puts the children's widgets into tab order, lowest TabOrder first. A widget not made yet takes
    // its place when it is made.
    void UpdateTabOrder();
    // Works out every size put off and makes every widget put off of the visible controls within
    // this window, before it is shown.
    void CompleteDeferredControls();
    void CompleteDeferred() override;

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void MakeWidget();
    // Makes a widget put off once the control would be seen: visible, in a window on the screen.
    void MakeWidgetIfShowing();

    QPointer<QWidget> widget_;
    std::function<QWidget*()> makeWidget_;
    QList<QPointer<QObject>> widgetWatchers_;
    QPointer<formkit::Surface> surface_;
    QList<TControl*> controls_;
    int tabOrder_ = -1;
    bool tabStop_ = true;
};

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

// A top-level window that can be shown modally: what a button with a modal result ends.
class TCustomForm : public TWinControl {
    Q_OBJECT

public:
    using TWinControl::TWinControl;
    virtual void SetModalResult(int value) = 0;
    TCustomForm* Form() const override { return const_cast<TCustomForm*>(this); }
};
