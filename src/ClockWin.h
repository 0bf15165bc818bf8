// ClockWin.h — the clock window: a borderless 100 x 42 face showing hours and minutes with a
// colon that blinks with the seconds.
#pragma once

#include "Forms.h"
#include "Image.h"
#include "Timer.h"

class TOrvane : public TForm {
    Q_OBJECT
    Q_PROPERTY(TTimer* Timer1 MEMBER Timer1)
    Q_PROPERTY(TImage* Colon1 MEMBER Colon1)

public:
    TTimer* Timer1 = nullptr;
    TImage* Colon1 = nullptr;

    Q_INVOKABLE void FormCreate(TObject* Sender);
    Q_INVOKABLE void FormPaint(TObject* Sender);
    Q_INVOKABLE void Timer1Timer(TObject* Sender);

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
