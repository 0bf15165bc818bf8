/*
 * Keeps a tree of menu items and shows it as a popup menu. Children read into the popup go to a
 * hidden root item, and Popup builds a fresh QMenu from that tree each time, then clicks the item
 * chosen.
 */
#include "Menus.h"

#include "Forms.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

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

namespace {

// Hidden items are skipped with their whole subtree. An item with children becomes a submenu and
// is not entered in chosen, so its own click handler does not run from here.
void AddItems(QMenu* menu, const TMenuItem* parent, QHash<QAction*, TMenuItem*>* chosen)
{
    for (TMenuItem* item : parent->Items()) {
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        if (!item->Items().isEmpty()) {
            QMenu* sub = menu->addMenu(item->Caption());
            sub->setEnabled(item->Enabled());
            AddItems(sub, item, chosen);
            continue;
        }
        QAction* action = menu->addAction(item->Caption());
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
        action->setEnabled(item->Enabled());
        chosen->insert(action, item);
    }
}

} // namespace

void TPopupMenu::Popup(int X, int Y)
{
    QMenu menu;
    QHash<QAction*, TMenuItem*> items;
    AddItems(&menu, items_, &items);
    menu_ = &menu;
    QAction* action = menu.exec(formkit::PrimaryOrigin() + QPoint(X, Y));
    // Cleared before the click, so a handler does not find a finished menu. A dismissed menu gives
    // a null action, which finds no item.
    menu_ = nullptr;
    if (TMenuItem* item = items.value(action))
        item->Click();
}
