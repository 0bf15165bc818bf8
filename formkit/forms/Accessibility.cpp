#include "Accessibility.h"

#include "Components.h"
#include "Surface.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace formkit {

namespace {

struct Piece {
    QRect rect;
    QString text;
};

QList<Piece> FacePieces(const Surface* surface)
{
    QList<Piece> pieces;
    if (const ShownTexts* texts = surface->Texts()) {
        for (const ShownTexts::Text& shown : texts->Texts())
            pieces.append({shown.cell, shown.text});
    }
    if (const SurfacePainter* painter = surface->Painter()) {
        for (const FacePart& picture : painter->FacePictures())
            pieces.append({picture.rect, picture.text});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.rect.left() < b.rect.left() || (a.rect.left() == b.rect.left() && a.rect.top() < b.rect.top());
    });
    return pieces;
}

// The face: a read-only status bar whose name and text are the texts the surface shows. It tells
// the screen reader when they change, once the paint that changed them is over, so that a repaint
// of the same time says nothing. Its value counts those changes: a screen reader says the
// focused status bar again when its value changes, and passes over a label's.
class FaceAccessible : public LeafAccessible, public QAccessibleTextInterface, public QAccessibleValueInterface {
public:
    explicit FaceAccessible(ShownTexts* texts) : texts_(texts), announced_(Text())
    {
        // The interface is asked for again: the toolkit may have let go of this one meanwhile.
        // The texts' interface is always a face (see the registration below).
        QObject::connect(texts, &ShownTexts::Changed, texts, [texts] {
            QTimer::singleShot(0, texts, [texts] {
                if (auto* face = static_cast<FaceAccessible*>(QAccessible::queryAccessibleInterface(texts)))
                    face->Announce();
            });
        });
    }

    Surface* SurfaceOf() const { return texts_ ? texts_->Shower() : nullptr; }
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
        // reader cannot say. The screen reader reads the face anew on a change of value.
        ++changes_;
        QAccessibleValueChangeEvent changed(this, changes_);
        QAccessible::updateAccessibility(&changed);
    }

    QAccessible::Role role() const override { return QAccessible::StatusBar; }

    QWidget* Host() const override { return SurfaceOf(); }
    QObject* object() const override { return texts_; }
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
    QPointer<ShownTexts> texts_;
    QString announced_;
    int changes_ = 0;
};

// Tells a screen reader that the face has the focus whenever its window takes the focus itself.
// The window takes it from the keyboard, on its activation, and when a menu over it closes.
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
        ShownTexts* texts = window_->Texts();
        if (!texts || !window_->hasFocus() || FaceText(window_).isEmpty())
            return;
        QAccessibleEvent event(texts, QAccessible::Focus);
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
        // The face watches the texts from now on.
        if (ShownTexts* texts = surface->Texts())
            QAccessible::queryAccessibleInterface(texts);
        if (surface->isWindow())
            surface->installEventFilter(new FaceFocusTeller(surface));
    }

    // The control the surface paints for says.
    static QAccessible::Role RoleOf(const Surface* surface)
    {
        const SurfacePainter* painter = surface->Painter();
        return painter ? painter->AccessibleRole(*surface) : SurfacePainter::DefaultRole(*surface);
    }

    // Asked each time: a form makes its controls' widgets when it is first shown.
    QAccessible::Role role() const override { return RoleOf(static_cast<Surface*>(widget())); }

    // The face, while it holds the window's focus.
    QAccessibleInterface* Face() const
    {
        ShownTexts* texts = static_cast<Surface*>(widget())->Texts();
        QAccessibleInterface* face = texts ? QAccessible::queryAccessibleInterface(texts) : nullptr;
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
        ShownTexts* texts = surface->Texts();
        if (texts && !FaceText(surface).isEmpty())
            children.append(QAccessible::queryAccessibleInterface(texts));
        if (const SurfacePainter* painter = surface->Painter()) {
            for (QObject* painted : painter->PaintedObjects())
                children.append(QAccessible::queryAccessibleInterface(painted));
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
const ClassRegistration faceRegistration(ShownTexts::staticMetaObject, [](QObject* object) {
    return static_cast<QAccessibleInterface*>(new FaceAccessible(static_cast<ShownTexts*>(object)));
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
