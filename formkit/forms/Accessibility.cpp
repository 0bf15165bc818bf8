#include "Accessibility.h"

#include "Forms.h"
#include "Image.h"
#include "Surface.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace formkit {

namespace {

// The control a surface paints for.
TWinControl* ControlOf(const Surface* surface)
{
    return dynamic_cast<TWinControl*>(surface->Painter());
}

TCanvas* CanvasOf(const Surface* surface)
{
    // Only a surface that has drawn has a canvas; asking must not make one.
    return surface->findChild<TCanvas*>(QString(), Qt::FindDirectChildrenOnly);
}

struct Piece {
    QRect rect;
    QString text;
};

QList<Piece> FacePieces(const Surface* surface)
{
    QList<Piece> pieces;
    if (TCanvas* canvas = CanvasOf(surface)) {
        for (const TCanvas::DrawnText& drawn : canvas->Texts())
            pieces.append({drawn.cell, drawn.text});
    }
    for (TGraphicControl* graphic : ControlOf(surface)->GraphicControls()) {
        auto* image = qobject_cast<TImage*>(graphic);
        if (image && !image->AccessibleName().isEmpty())
            pieces.append({image->BoundsRect(), image->AccessibleName()});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.rect.left() < b.rect.left() || (a.rect.left() == b.rect.left() && a.rect.top() < b.rect.top());
    });
    return pieces;
}

// The face: a read-only status bar whose name and text are what the surface's canvas shows. It
// tells the screen reader when that changes, once the paint that changed it is over, so that a
// repaint of the same time says nothing. Its value counts those changes: a screen reader says the
// focused status bar again when its value changes, and passes over a label's.
class FaceAccessible : public LeafAccessible, public QAccessibleTextInterface, public QAccessibleValueInterface {
public:
    explicit FaceAccessible(TCanvas* canvas) : canvas_(canvas), announced_(Text())
    {
        QObject::connect(canvas, &TCanvas::TextsChanged, canvas, [canvas] {
            QTimer::singleShot(0, canvas, [canvas] {
                if (auto* face = dynamic_cast<FaceAccessible*>(QAccessible::queryAccessibleInterface(canvas)))
                    face->Announce();
            });
        });
    }

    Surface* SurfaceOf() const { return canvas_ ? dynamic_cast<Surface*>(canvas_->parent()) : nullptr; }
    QString Text() const { return SurfaceOf() ? FaceText(SurfaceOf()) : QString(); }

    void Announce()
    {
        const QString text = Text();
        if (text == announced_)
            return;
        const bool appeared = announced_.isEmpty();
        announced_ = text;
        QAccessibleEvent event(this, appeared ? QAccessible::ObjectCreated : QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        if (appeared || text.isEmpty())
            return;
        // The toolkit's bridge passes on a name change without the new name, which the screen
        // reader cannot say; it reads the face anew on a change of value.
        ++changes_;
        QAccessibleValueChangeEvent changed(this, changes_);
        QAccessible::updateAccessibility(&changed);
    }

    QAccessible::Role role() const override { return QAccessible::StatusBar; }

    QWidget* Host() const override { return SurfaceOf(); }
    QObject* object() const override { return canvas_; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? Text() : QString(); }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const Surface* surface = SurfaceOf();
        state.readOnly = true;
        state.invisible = !surface || !surface->isVisible();
        // A window that takes the focus itself holds it on its face.
        state.focusable = surface && surface->isWindow() && surface->focusPolicy() != Qt::NoFocus;
        state.focused = state.focusable && surface->hasFocus();
        return state;
    }

    QRect rect() const override
    {
        const Surface* surface = SurfaceOf();
        if (!surface)
            return {};
        QRect area;
        for (const Piece& piece : FacePieces(surface))
            area |= piece.rect;
        return area.translated(surface->mapToGlobal(QPoint(0, 0)));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // Text: the whole face, without selection or caret.
    QString text(int startOffset, int endOffset) const override
    {
        return Text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Text().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Value: how many times the face has changed since it appeared. It cannot be set.
    QVariant currentValue() const override { return changes_; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return std::numeric_limits<int>::max(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    QPointer<TCanvas> canvas_;
    QString announced_;
    int changes_ = 0;
};

// Tells a screen reader that the face has the focus whenever its window takes the focus itself:
// from the keyboard, on the window's activation, and when a menu over it closes.
class FaceFocusTeller : public QObject {
public:
    explicit FaceFocusTeller(Surface* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the toolkit's own word on the window, so that the face is the focus heard last.
        if (watched == window_ && event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, this, [this] { Tell(); });
        return false;
    }

private:
    void Tell()
    {
        TCanvas* canvas = CanvasOf(window_);
        if (!canvas || !window_->hasFocus() || FaceText(window_).isEmpty())
            return;
        QAccessibleEvent event(canvas, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }

    Surface* window_;
};

// A window that paints through a back buffer: a form (window or dialog) or a panel. Its children
// are its face, the graphic controls it paints, its child widgets and its open pop-up menus.
class SurfaceAccessible : public QAccessibleWidget {
public:
    explicit SurfaceAccessible(Surface* surface) : QAccessibleWidget(surface, RoleOf(surface))
    {
        // The face watches the canvas from now on.
        if (TCanvas* canvas = CanvasOf(surface))
            QAccessible::queryAccessibleInterface(canvas);
        if (surface->isWindow())
            surface->installEventFilter(new FaceFocusTeller(surface));
    }

    static QAccessible::Role RoleOf(const Surface* surface)
    {
        if (!surface->isWindow())
            return QAccessible::Pane;
        auto* form = qobject_cast<TForm*>(ControlOf(surface));
        if (!form || form->BorderStyle() != TForm::bsDialog)
            return QAccessible::Window;
        // A box whose controls are only buttons tells something: a screen reader reads its texts.
        const QList<QWidget*> children = surface->findChildren<QWidget*>();
        const bool onlyButtons = std::all_of(children.begin(), children.end(), [](const QWidget* child) {
            const auto* button = qobject_cast<const QPushButton*>(child);
            return child->isWindow() || !(child->focusPolicy() & Qt::TabFocus) || (button && !button->isCheckable());
        });
        return onlyButtons ? QAccessible::AlertMessage : QAccessible::Dialog;
    }

    // Asked each time: a form makes its controls' widgets when it is first shown.
    QAccessible::Role role() const override { return RoleOf(static_cast<Surface*>(widget())); }

    // The face, while it holds the window's focus.
    QAccessibleInterface* Face() const
    {
        auto* surface = static_cast<Surface*>(widget());
        TCanvas* canvas = CanvasOf(surface);
        QAccessibleInterface* face = canvas ? QAccessible::queryAccessibleInterface(canvas) : nullptr;
        return face && face->state().focused ? face : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (Face())
            state.focused = false;
        return state;
    }

    QAccessibleInterface* focusChild() const override
    {
        QAccessibleInterface* face = Face();
        return face ? face : QAccessibleWidget::focusChild();
    }

    QList<QAccessibleInterface*> Children() const
    {
        auto* surface = static_cast<Surface*>(widget());
        QList<QAccessibleInterface*> children;
        TCanvas* canvas = CanvasOf(surface);
        if (canvas && !FaceText(surface).isEmpty())
            children.append(QAccessible::queryAccessibleInterface(canvas));
        for (TGraphicControl* graphic : ControlOf(surface)->GraphicControls()) {
            if (QAccessibleInterface* child = QAccessible::queryAccessibleInterface(graphic))
                children.append(child);
        }
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            children.append(QAccessibleWidget::child(i));
        for (QMenu* menu : surface->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (menu->isVisible())
                children.append(QAccessible::queryAccessibleInterface(menu));
        }
        children.removeAll(nullptr);
        return children;
    }

    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override { return Children().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(Children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
};

// Form windows and panels are read with their face, their graphic controls and their open menus.
const ClassRegistration surfaceRegistration(Surface::staticMetaObject, [](QObject* object) {
    return static_cast<QAccessibleInterface*>(new SurfaceAccessible(static_cast<Surface*>(object)));
});
const ClassRegistration faceRegistration(TCanvas::staticMetaObject, [](QObject* object) {
    auto* canvas = static_cast<TCanvas*>(object);
    return dynamic_cast<Surface*>(canvas->parent()) ? static_cast<QAccessibleInterface*>(new FaceAccessible(canvas))
                                                    : nullptr;
});

// The toolkit asks for each class of the object, its own first. The first asking decides.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return CreateAccessible(object);
}

} // namespace

QString FaceText(const Surface* surface)
{
    QString text;
    for (const Piece& piece : FacePieces(surface))
        text += piece.text;
    return text;
}

void InstallAccessibleInterfaces()
{
    // Installed after the toolkit's own factory, so consulted before it.
    QAccessible::installFactory(Factory);
}

} // namespace formkit
