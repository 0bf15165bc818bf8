// Menus.h — pop-up menus and their items: captions with & access keys, "-" separators, check marks.
#pragma once

#include "Components.h"

class QMenu;

// A menu item's keyboard shortcut: a virtual-key code in the low byte, with these modifiers.
constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// The shortcut as a menu shows it ("Ctrl+S", "Shift+F10", "Del"). Empty for 0 and unknown keys.
QString ShortCutToText(int shortCut);

class TMenuItem : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Checkable READ Checkable WRITE SetCheckable)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

public:
    explicit TMenuItem(TComponent* AOwner);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& value) { caption_ = value; }
    bool IsLine() const { return caption_ == QLatin1String("-"); }
    bool Checked() const { return checked_; }
    void SetChecked(bool value) { checked_ = value; }
    // A screen reader reads the item as a toggle also while it shows no check mark.
    bool Checkable() const { return checkable_; }
    void SetCheckable(bool value) { checkable_ = value; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    int ShortCut() const { return shortCut_; }
    void SetShortCut(int value) { shortCut_ = value; }
    TNotifyEvent OnClick() const { return onClick_; }
    void SetOnClick(const TNotifyEvent& value) { onClick_ = value; }

    QList<TMenuItem*> Items() const { return items_; }
    void Add(TMenuItem* item);
    void ReadChild(TComponent* child) override;
    virtual void Click();

private:
    QString caption_;
    bool checked_ = false;
    bool checkable_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    int shortCut_ = 0;
    TNotifyEvent onClick_;
    QList<TMenuItem*> items_;
};

class TPopupMenu : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TPopupAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)

public:
    enum TPopupAlignment { paLeft, paRight, paCenter };
    Q_ENUM(TPopupAlignment)

    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    TMenuItem* Items() const { return items_; }
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment value) { alignment_ = value; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    void ReadChild(TComponent* child) override;

    // Shows the menu with its top-left corner at the screen point (X, Y) and returns once it is
    // closed. The point is relative to the primary monitor, negative left of or above it. Timers
    // and paints go on meanwhile. Either mouse button chooses an item, also by releasing the
    // button that opened the menu over it. Esc or a click elsewhere dismisses the menu. The chosen
    // item's OnClick runs once the menu has closed, before Popup returns.
    void Popup(int X, int Y);
    // Popup for a menu opened by a key: its first item is selected, as the arrow keys select.
    void PopupFromKeyboard(int X, int Y);
    // The menu while it is shown, else null.
    QMenu* ActiveMenu() const { return menu_; }

private:
    TMenuItem* items_;
    TPopupAlignment alignment_ = paLeft;
    bool autoPopup_ = true;
    bool selectFirst_ = false;
    QMenu* menu_ = nullptr;
};
