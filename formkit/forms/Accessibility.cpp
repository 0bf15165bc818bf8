#include "Accessibility.h"

#include "Forms.h"
#include "Image.h"
#include "Menus.h"
#include "Surface.h"
#include "UpDown.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace formkit {

QString WithoutAccessKeyMarks(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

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

QWindow* WindowOf(const QWidget* widget)
{
    const QWidget* window = widget->window();
    return window ? window->windowHandle() : nullptr;
}

// Something with no children of its own and no text to set, inside the widget Host gives.
class LeafAccessible : public QAccessibleInterface {
public:
    virtual QWidget* Host() const = 0;

    bool isValid() const override { return Host() != nullptr; }
    QWindow* window() const override { return Host() ? WindowOf(Host()) : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Host()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
};

// A read-only label inside the widget Host gives.
class LabelAccessible : public LeafAccessible {
public:
    QAccessible::Role role() const override { return QAccessible::StaticText; }
};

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

// A graphic control other than a picture: a read-only label with its caption, a child of the
// window that paints it.
class GraphicAccessible : public LabelAccessible {
public:
    explicit GraphicAccessible(TGraphicControl* control) : control_(control) {}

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

// The item a menu's action shows; null for the actions of submenus, which are not read.
TMenuItem* ItemOf(const QAction* action)
{
    return action ? qobject_cast<TMenuItem*>(action->data().value<QObject*>()) : nullptr;
}

// An open pop-up menu: a child of the window it belongs to, its items and lines its children.
class PopupAccessible : public QAccessibleWidget {
public:
    explicit PopupAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    QList<QAction*> Items() const
    {
        QList<QAction*> items = widget()->actions();
        items.removeIf([](const QAction* action) { return !ItemOf(action); });
        return items;
    }

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(widget()->parentWidget());
    }
    int childCount() const override { return int(Items().size()); }
    QAccessibleInterface* child(int index) const override
    {
        return QAccessible::queryAccessibleInterface(Items().value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(Items().indexOf(qobject_cast<QAction*>(child ? child->object() : nullptr)));
    }
    QAccessibleInterface* focusChild() const override
    {
        QAction* active = static_cast<QMenu*>(widget())->activeAction();
        return ItemOf(active) ? QAccessible::queryAccessibleInterface(active) : nullptr;
    }
};

// An item of a pop-up menu: its caption, its access key and shortcut, its check mark, and the
// press action, which chooses it as a click would; or a line between items.
class MenuItemAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QAction* action, TMenuItem* item) : action_(action), item_(item) {}

    QMenu* Menu() const { return action_ ? qobject_cast<QMenu*>(action_->parent()) : nullptr; }
    QWidget* Host() const override { return Menu(); }

    bool isValid() const override { return Menu() && item_; }
    QObject* object() const override { return action_; }
    QAccessible::Role role() const override
    {
        if (!item_ || item_->IsLine())
            return QAccessible::Separator;
        // A toggle is read as a check box, checked or not: the toolkit's bridge does not pass on
        // the checkable state, and screen readers name a plain item's state only while checked.
        return item_->Checkable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!item_ || item_->IsLine())
            return {};
        if (t == QAccessible::Name)
            return WithoutAccessKeyMarks(item_->Caption());
        if (t == QAccessible::Accelerator)
            return ShortCutToText(item_->ShortCut());
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        QMenu* menu = Menu();
        state.focusable = item_ && !item_->IsLine();
        state.invisible = !menu || !menu->isVisible();
        state.focused = menu && menu->activeAction() == action_;
        state.disabled = !action_ || !action_->isEnabled() || !state.focusable;
        // The item shows a check mark while checked.
        state.checked = item_ && item_->Checked();
        state.checkable = state.checked || (item_ && item_->Checkable());
        return state;
    }

    QRect rect() const override
    {
        QMenu* menu = Menu();
        return menu ? menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0))) : QRect();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return item_ && !item_->IsLine() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && action_ && action_->isEnabled())
            action_->trigger();
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName != pressAction() || !item_ || item_->IsLine())
            return {};
        const QKeySequence accessKey = QKeySequence::mnemonic(item_->Caption());
        return accessKey.isEmpty() ? QStringList() : QStringList{accessKey.toString()};
    }

private:
    QPointer<QAction> action_;
    QPointer<TMenuItem> item_;
};

// The arrows of an up-down control: a spin button whose value is the position.
class SpinAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    SpinAccessible(QWidget* widget, TUpDown* upDown) : QAccessibleWidget(widget, QAccessible::SpinBox), upDown_(upDown)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return upDown_ ? upDown_->Position() : QVariant(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (upDown_)
            upDown_->SetPosition(value.toInt());
    }
    QVariant maximumValue() const override { return upDown_ ? upDown_->Max() : QVariant(); }
    QVariant minimumValue() const override { return upDown_ ? upDown_->Min() : QVariant(); }
    QVariant minimumStepSize() const override { return upDown_ ? upDown_->Increment() : QVariant(); }

private:
    QPointer<TUpDown> upDown_;
};

// The up-down control whose arrows the widget is, found among the controls of the window it is on.
TUpDown* UpDownOf(const QWidget* widget)
{
    auto* parent = dynamic_cast<Surface*>(widget->parentWidget());
    if (!parent)
        return nullptr;
    for (TControl* control : ControlOf(parent)->Controls()) {
        auto* upDown = qobject_cast<TUpDown*>(control);
        if (upDown && upDown->Widget() == widget)
            return upDown;
    }
    return nullptr;
}

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* surface = dynamic_cast<Surface*>(object))
        return new SurfaceAccessible(surface);
    if (auto* canvas = qobject_cast<TCanvas*>(object))
        return dynamic_cast<Surface*>(canvas->parent()) ? new FaceAccessible(canvas) : nullptr;
    // Pictures are read as part of the face.
    if (auto* graphic = qobject_cast<TGraphicControl*>(object))
        return qobject_cast<TImage*>(graphic) ? nullptr : new GraphicAccessible(graphic);
    if (auto* action = qobject_cast<QAction*>(object))
        return ItemOf(action) ? new MenuItemAccessible(action, ItemOf(action)) : nullptr;
    if (auto* menu = qobject_cast<QMenu*>(object))
        return dynamic_cast<Surface*>(menu->parentWidget()) ? new PopupAccessible(menu) : nullptr;
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (TUpDown* upDown = UpDownOf(widget))
            return new SpinAccessible(widget, upDown);
    }
    return nullptr;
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
