// ClockWin.h — the clock window: a borderless 100 x 42 face of hours and minutes, with a colon
// that blinks with the seconds. It is dragged by its face. Its right-button menu opens the
// settings dialog, switches always on top, shows the version box and exits.
#pragma once

#include "Forms.h"
#include "Image.h"
#include "Menus.h"
#include "Messages.h"
#include "Timer.h"

class TOrvane : public TForm {
    Q_OBJECT
    Q_PROPERTY(TPopupMenu* PopupMenu1 MEMBER PopupMenu1)
    Q_PROPERTY(TTimer* Timer1 MEMBER Timer1)
    Q_PROPERTY(TMenuItem* Exit1 MEMBER Exit1)
    Q_PROPERTY(TMenuItem* About1 MEMBER About1)
    Q_PROPERTY(TMenuItem* N1 MEMBER N1)
    Q_PROPERTY(TMenuItem* N2 MEMBER N2)
    Q_PROPERTY(TMenuItem* ArarmDialog1 MEMBER ArarmDialog1)
    Q_PROPERTY(TImage* Colon1 MEMBER Colon1)
    Q_PROPERTY(TMenuItem* StayOnTop MEMBER StayOnTop)

public:
    TPopupMenu* PopupMenu1 = nullptr;
    TTimer* Timer1 = nullptr;
    TMenuItem* Exit1 = nullptr;
    TMenuItem* About1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* ArarmDialog1 = nullptr;
    TImage* Colon1 = nullptr;
    TMenuItem* StayOnTop = nullptr;

    Q_INVOKABLE void FormCreate(TObject* Sender);
    Q_INVOKABLE void FormPaint(TObject* Sender);
    Q_INVOKABLE void Timer1Timer(TObject* Sender);
    Q_INVOKABLE void Exit1Click(TObject* Sender);
    Q_INVOKABLE void About1Click(TObject* Sender);
    Q_INVOKABLE void ArarmDialog1Click(TObject* Sender);
    Q_INVOKABLE void StayOnTopClick(TObject* Sender);

    // The face answers as caption, so it drags the window; a right press opens the menu.
    void WMNCHitTest(TMessage& Message);
    void WMNCRButtonDown(TMessage& Message);

    void Dispatch(TMessage& Message) override;

    explicit TOrvane(TComponent* Owner);
    ~TOrvane() override;
};

extern TOrvane* Orvane;

// The face's colours, set once when the form is created.
extern TColor FrameDark;
extern TColor FrameFace;
extern TColor InsetDark;
extern TColor InsetLight;
// The seconds value for which the colon's visibility was last decided.
extern quint16 LastSecond;
