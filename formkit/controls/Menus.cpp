#include "Menus.h"

#include "Accessible.h"
#include "Controls.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <utility>

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

void TMenuItem::Add(TMenuItem* item)
{
    items_.append(item);
}

void TMenuItem::ReadChild(TComponent* child)
{
    if (auto* item = qobject_cast<TMenuItem*>(child))
        Add(item);
}

void TMenuItem::Click()
{
    if (onClick_)
        onClick_(this);
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), items_(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu()
{
    delete items_;
}

void TPopupMenu::ReadChild(TComponent* child)
{
    items_->ReadChild(child);
}

QString ShortCutToText(int shortCut)
{
    const int key = shortCut & 0xFF;
    QString name;
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        name = QChar(key);
    else if (key >= 0x70 && key <= 0x87)
        name = QStringLiteral("F%1").arg(key - 0x6F);
    else if (key >= 0x60 && key <= 0x69)
        name = QStringLiteral("Num %1").arg(key - 0x60);
    else {
        static const QHash<int, QString> names = {
            {0x08, QStringLiteral("BkSp")}, {0x09, QStringLiteral("Tab")},   {0x0D, QStringLiteral("Enter")},
            {0x1B, QStringLiteral("Esc")},  {0x20, QStringLiteral("Space")}, {0x21, QStringLiteral("PgUp")},
            {0x22, QStringLiteral("PgDn")}, {0x23, QStringLiteral("End")},   {0x24, QStringLiteral("Home")},
            {0x25, QStringLiteral("Left")}, {0x26, QStringLiteral("Up")},    {0x27, QStringLiteral("Right")},
            {0x28, QStringLiteral("Down")}, {0x2D, QStringLiteral("Ins")},   {0x2E, QStringLiteral("Del")},
        };
        name = names.value(key);
    }
    if (name.isEmpty())
        return {};
    QString text;
    if (shortCut & scShift)
        text += QStringLiteral("Shift+");
    if (shortCut & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (shortCut & scAlt)
        text += QStringLiteral("Alt+");
    return text + name;
}

namespace {

// A checked item shows a bare check mark beside its caption, in the caption's colour, rather
// than the style's check box.
QIcon CheckMark(const QPalette& palette)
{
    QIcon icon;
    const struct {
        QIcon::Mode mode;
        QColor color;
    } looks[] = {
        {QIcon::Normal, palette.color(QPalette::Active, QPalette::Text)},
        {QIcon::Active, palette.color(QPalette::Active, QPalette::HighlightedText)},
        {QIcon::Selected, palette.color(QPalette::Active, QPalette::HighlightedText)},
        {QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::Text)},
    };
    for (const auto& look : looks) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(look.color, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const QPointF tick[] = {{4.0, 8.0}, {7.0, 11.0}, {12.0, 5.0}};
        painter.drawPolyline(tick, 3);
        painter.end();
        icon.addPixmap(pixmap, look.mode);
    }
    return icon;
}

// The menu a pop-up menu opens: a menu of the toolkit, of a class of its own for screen readers.
class PopupWidget : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
};

void AddItems(QMenu* menu, const TMenuItem* parent)
{
    for (TMenuItem* item : parent->Items()) {
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            menu->addSeparator()->setData(QVariant::fromValue<QObject*>(item));
            continue;
        }
        if (!item->Items().isEmpty()) {
            QMenu* sub = menu->addMenu(item->Caption());
            sub->setEnabled(item->Enabled());
            AddItems(sub, item);
            continue;
        }
        // Text after a tab is shown right-aligned, where menus show shortcuts.
        const QString shortCut = ShortCutToText(item->ShortCut());
        QAction* action
            = menu->addAction(shortCut.isEmpty() ? item->Caption() : item->Caption() + QLatin1Char('\t') + shortCut);
        if (item->Checked())
            action->setIcon(CheckMark(menu->palette()));
        action->setEnabled(item->Enabled());
        action->setData(QVariant::fromValue<QObject*>(item));
    }
}

} // namespace

void TPopupMenu::Popup(int X, int Y)
{
    if (menu_)
        return;
    // The menu belongs to the window of the form that holds it, where a screen reader finds it.
    QWidget* over = Owner() ? Owner()->DialogParent() : nullptr;
    PopupWidget menu(over ? over->window() : nullptr);
    // The click that dismisses the menu is not passed on to the window under it: a click on
    // the clock that closes its menu must not start a move there.
    menu.setAttribute(Qt::WA_NoMouseReplay);
    AddItems(&menu, items_);
    // An item triggered other than by the menu's own keys and buttons (a screen reader's action)
    // is chosen as well.
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, &menu, [&](QAction* action) {
        chosen = action;
        menu.close();
    });
    menu_ = &menu;
    if (std::exchange(selectFirst_, false)) {
        // Selected once the menu is up and its loop runs, as a key pressed in it would be.
        QTimer::singleShot(0, &menu, [&menu] {
            const QList<QAction*> actions = menu.actions();
            const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
                return !action->isSeparator() && action->isEnabled();
            });
            if (first != actions.end())
                menu.setActiveAction(*first);
        });
    }
    // The menu takes a click, and also the release of the press that opened it once the
    // pointer has moved onto an item.
    menu.exec(formkit::PrimaryOrigin() + QPoint(X, Y));
    menu_ = nullptr;
    if (auto* item = chosen ? qobject_cast<TMenuItem*>(chosen->data().value<QObject*>()) : nullptr)
        item->Click();
}

void TPopupMenu::PopupFromKeyboard(int X, int Y)
{
    selectFirst_ = true;
    Popup(X, Y);
    selectFirst_ = false;
}

namespace {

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

// An item of a pop-up menu, or a line between items. An item has its caption, access key,
// shortcut and check mark. Its press action chooses it as a click would.
class MenuItemAccessible : public formkit::LeafAccessible, public QAccessibleActionInterface {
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
        // A toggle is read as a check box, checked or not. The toolkit's bridge does not pass on
        // the checkable state. Screen readers name a plain item's state only while checked.
        return item_->Checkable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!item_ || item_->IsLine())
            return {};
        if (t == QAccessible::Name)
            return formkit::WithoutAccessKeyMarks(item_->Caption());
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

// Form descriptions name both classes. A screen reader reads an open pop-up menu and its items.
const formkit::ClassRegistration itemRegistration(TMenuItem::staticMetaObject, formkit::Make<TMenuItem>);
const formkit::ClassRegistration menuRegistration(TPopupMenu::staticMetaObject, formkit::Make<TPopupMenu>);
const formkit::ClassRegistration popupRegistration(PopupWidget::staticMetaObject, [](QObject* object) {
    return static_cast<QAccessibleInterface*>(new PopupAccessible(static_cast<QMenu*>(object)));
});
// The menu's actions are the toolkit's own; only those that show an item are read as one.
const formkit::ClassRegistration actionRegistration(QAction::staticMetaObject, [](QObject* object) {
    auto* action = static_cast<QAction*>(object);
    TMenuItem* item = ItemOf(action);
    return item ? static_cast<QAccessibleInterface*>(new MenuItemAccessible(action, item)) : nullptr;
});

} // namespace

#include "Menus.moc"
