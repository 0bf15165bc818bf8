// Ararm.h — the alarm and hourly-chime settings dialog: two switches, an alarm time entered with
// spin buttons, a WAV file for each, and the buttons that preview them.
#pragma once

#include "BitBtn.h"
#include "CheckBox.h"
#include "Edit.h"
#include "Forms.h"
#include "Label.h"
#include "MediaPlayer.h"
#include "OpenDialog.h"
#include "UpDown.h"

// The controls are registered as properties and the handlers as invokables, so Qt's meta-object
// system can reach them by name; renaming a member changes that name too. The handlers share no
// state beyond the controls themselves.
class TArarm1 : public TForm {
    Q_OBJECT
    Q_PROPERTY(TEdit* HourText1 MEMBER HourText1)
    Q_PROPERTY(TUpDown* SecondUpDown1 MEMBER SecondUpDown1)
    Q_PROPERTY(TEdit* MinutsText1 MEMBER MinutsText1)
    Q_PROPERTY(TEdit* SecondText1 MEMBER SecondText1)
    Q_PROPERTY(TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(TLabel* Label2 MEMBER Label2)
    Q_PROPERTY(TCheckBox* JihoSet1 MEMBER JihoSet1)
    Q_PROPERTY(TCheckBox* ArarmSet1 MEMBER ArarmSet1)
    Q_PROPERTY(TBitBtn* OkBtn1 MEMBER OkBtn1)
    Q_PROPERTY(TBitBtn* CancelBtn2 MEMBER CancelBtn2)
    Q_PROPERTY(TEdit* HourSetWav1 MEMBER HourSetWav1)
    Q_PROPERTY(TEdit* ArarmSetWav1 MEMBER ArarmSetWav1)
    Q_PROPERTY(TOpenDialog* OpenDialog1 MEMBER OpenDialog1)
    Q_PROPERTY(TBitBtn* HourWavBtn1 MEMBER HourWavBtn1)
    Q_PROPERTY(TBitBtn* ArarmWavBtn1 MEMBER ArarmWavBtn1)
    Q_PROPERTY(TBitBtn* HourSoundBtn1 MEMBER HourSoundBtn1)
    Q_PROPERTY(TBitBtn* HourStopBtn1 MEMBER HourStopBtn1)
    Q_PROPERTY(TBitBtn* ArarmSoundBtn1 MEMBER ArarmSoundBtn1)
    Q_PROPERTY(TBitBtn* ArarmStopBtn1 MEMBER ArarmStopBtn1)
    Q_PROPERTY(TMediaPlayer* MediaPlayer1 MEMBER MediaPlayer1)
    Q_PROPERTY(TUpDown* HourUpDown1 MEMBER HourUpDown1)
    Q_PROPERTY(TUpDown* MinutsUpDown1 MEMBER MinutsUpDown1)

public:
    TEdit* HourText1 = nullptr;
    // One of three spin buttons, one for each time field. Clicking a field shows its own and hides
    // the other two.
    TUpDown* SecondUpDown1 = nullptr;
    TEdit* MinutsText1 = nullptr;
    TEdit* SecondText1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TCheckBox* JihoSet1 = nullptr;
    TCheckBox* ArarmSet1 = nullptr;
    TBitBtn* OkBtn1 = nullptr;
    TBitBtn* CancelBtn2 = nullptr;
    TEdit* HourSetWav1 = nullptr;
    TEdit* ArarmSetWav1 = nullptr;
    // Serves both browse buttons; the handler that ran it decides which path field receives the
    // name.
    TOpenDialog* OpenDialog1 = nullptr;
    TBitBtn* HourWavBtn1 = nullptr;
    TBitBtn* ArarmWavBtn1 = nullptr;
    TBitBtn* HourSoundBtn1 = nullptr;
    TBitBtn* HourStopBtn1 = nullptr;
    TBitBtn* ArarmSoundBtn1 = nullptr;
    TBitBtn* ArarmStopBtn1 = nullptr;
    // The single player behind both previews. Each start handler gives it a new file name before
    // opening, and each stop handler stops and then closes it.
    TMediaPlayer* MediaPlayer1 = nullptr;
    TUpDown* HourUpDown1 = nullptr;
    TUpDown* MinutsUpDown1 = nullptr;

    // This and the next two handlers also set the upper limit of the spin button they show: 23 for
    // hours, 59 for minutes and seconds.
    Q_INVOKABLE void HourText1Click(TObject* Sender);
    Q_INVOKABLE void MinutsText1Click(TObject* Sender);
    Q_INVOKABLE void SecondText1Click(TObject* Sender);
    Q_INVOKABLE void OkBtn1Click(TObject* Sender);
    Q_INVOKABLE void CancelBtn2Click(TObject* Sender);
    Q_INVOKABLE void HourWavBtn1Click(TObject* Sender);
    Q_INVOKABLE void ArarmWavBtn1Click(TObject* Sender);
    Q_INVOKABLE void JihoSet1Click(TObject* Sender);
    Q_INVOKABLE void ArarmSet1Click(TObject* Sender);
    Q_INVOKABLE void HourSoundBtn1Click(TObject* Sender);
    // Runs on the path's text alone, so a path typed by hand is tested like one picked in the
    // dialog.
    Q_INVOKABLE void HourSetWav1Change(TObject* Sender);
    Q_INVOKABLE void ArarmSetWav1Change(TObject* Sender);
    // Gets no word of which preview ended; it works that out from the play buttons that are
    // disabled.
    Q_INVOKABLE void MediaPlayer1Notify(TObject* Sender);
    Q_INVOKABLE void HourStopBtn1Click(TObject* Sender);
    Q_INVOKABLE void ArarmSoundBtn1Click(TObject* Sender);
    Q_INVOKABLE void ArarmStopBtn1Click(TObject* Sender);

    explicit TArarm1(TComponent* Owner);
    ~TArarm1() override;
};

// Null until ProgramMain creates the form, which it does after the clock window and before the
// event loop starts.
extern TArarm1* Ararm1;
