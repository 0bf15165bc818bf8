/*
 * Runs the settings dialog by switching its controls on and off in answer to clicks, path edits
 * and the player's notification. A click in a time field shows that field's spin button alone, and
 * each check box enables or disables the inputs of its group. Both previews share one media
 * player, so starting either disables both play buttons. The stop button frees its own group,
 * while the notification handler looks at the play buttons' enabled state, which stands in for a
 * separate playing flag.
 */
#include "Ararm.h"

#include "Files.h"

TArarm1* Ararm1 = nullptr;

TArarm1::TArarm1(TComponent* Owner) : TForm(Owner, QStringLiteral(":/forms/Ararm.dfm")) {}

TArarm1::~TArarm1() = default;

// Hours run up to 23; the minute and second handlers do the same with a limit of 59.
void TArarm1::HourText1Click(TObject*)
{
    HourUpDown1->SetVisible(true);
    MinutsUpDown1->SetVisible(false);
    SecondUpDown1->SetVisible(false);
    HourUpDown1->SetMax(23);
}

void TArarm1::MinutsText1Click(TObject*)
{
    MinutsUpDown1->SetVisible(true);
    HourUpDown1->SetVisible(false);
    SecondUpDown1->SetVisible(false);
    MinutsUpDown1->SetMax(59);
}

void TArarm1::SecondText1Click(TObject*)
{
    SecondUpDown1->SetVisible(true);
    MinutsUpDown1->SetVisible(false);
    HourUpDown1->SetVisible(false);
    SecondUpDown1->SetMax(59);
}

void TArarm1::OkBtn1Click(TObject*)
{
    SetModalResult(mrOk);
}

void TArarm1::CancelBtn2Click(TObject*)
{
    SetModalResult(mrCancel);
}

// Cancelling leaves the earlier path in place. ArarmWavBtn1Click shares the same OpenDialog1.
void TArarm1::HourWavBtn1Click(TObject*)
{
    if (OpenDialog1->Execute())
        HourSetWav1->SetText(OpenDialog1->FileName());
}

void TArarm1::ArarmWavBtn1Click(TObject*)
{
    if (OpenDialog1->Execute())
        ArarmSetWav1->SetText(OpenDialog1->FileName());
}

// The play button is not touched here: HourSetWav1Change sets it by whether the file exists.
void TArarm1::JihoSet1Click(TObject*)
{
    if (JihoSet1->Checked()) {
        HourSetWav1->SetEnabled(true);
        HourWavBtn1->SetEnabled(true);
    } else {
        HourSetWav1->SetEnabled(false);
        HourWavBtn1->SetEnabled(false);
    }
}

void TArarm1::ArarmSet1Click(TObject*)
{
    if (ArarmSet1->Checked()) {
        HourText1->SetEnabled(true);
        MinutsText1->SetEnabled(true);
        SecondText1->SetEnabled(true);
        ArarmSetWav1->SetEnabled(true);
        ArarmWavBtn1->SetEnabled(true);
    } else {
        HourText1->SetEnabled(false);
        MinutsText1->SetEnabled(false);
        SecondText1->SetEnabled(false);
        ArarmSetWav1->SetEnabled(false);
        ArarmWavBtn1->SetEnabled(false);
    }
}

void TArarm1::HourSoundBtn1Click(TObject*)
{
    // The file may have gone since the play button was enabled. Testing before any control changes
    // means an early return leaves the dialog as it was.
    if (!FileExists(HourSetWav1->Text()))
        return;
    HourSetWav1->SetEnabled(false);
    HourWavBtn1->SetEnabled(false);
    HourSoundBtn1->SetEnabled(false);
    HourStopBtn1->SetEnabled(true);
    ArarmSoundBtn1->SetEnabled(false);
    ArarmStopBtn1->SetEnabled(false);
    // Notification is off while the file opens and on just before Play, so it is asked for the
    // playing and not for the opening.
    MediaPlayer1->SetNotify(false);
    MediaPlayer1->SetWait(false);
    MediaPlayer1->SetFileName(HourSetWav1->Text());
    MediaPlayer1->Open();
    MediaPlayer1->SetNotify(true);
    MediaPlayer1->Play();
}

void TArarm1::HourSetWav1Change(TObject*)
{
    if (FileExists(HourSetWav1->Text()))
        HourSoundBtn1->SetEnabled(true);
    else
        HourSoundBtn1->SetEnabled(false);
}

void TArarm1::ArarmSetWav1Change(TObject*)
{
    if (FileExists(ArarmSetWav1->Text()))
        ArarmSoundBtn1->SetEnabled(true);
    else
        ArarmSoundBtn1->SetEnabled(false);
}

void TArarm1::MediaPlayer1Notify(TObject*)
{
    // A disabled play button marks a group to restore. During a preview both are disabled, so both
    // blocks are entered, but a group whose path names no file stays as it is.
    if (!HourSoundBtn1->Enabled()) {
        if (FileExists(HourSetWav1->Text())) {
            HourSoundBtn1->SetEnabled(true);
            HourStopBtn1->SetEnabled(false);
            HourSetWav1->SetEnabled(true);
            HourWavBtn1->SetEnabled(true);
        }
    }
    if (!ArarmSoundBtn1->Enabled()) {
        if (FileExists(ArarmSetWav1->Text())) {
            ArarmSoundBtn1->SetEnabled(true);
            ArarmStopBtn1->SetEnabled(false);
            ArarmSetWav1->SetEnabled(true);
            ArarmWavBtn1->SetEnabled(true);
        }
    }
}

void TArarm1::HourStopBtn1Click(TObject*)
{
    MediaPlayer1->Stop();
    MediaPlayer1->Close();
    HourSoundBtn1->SetEnabled(true);
    HourStopBtn1->SetEnabled(false);
    HourSetWav1->SetEnabled(true);
    HourWavBtn1->SetEnabled(true);
}

void TArarm1::ArarmSoundBtn1Click(TObject*)
{
    if (!FileExists(ArarmSetWav1->Text()))
        return;
    ArarmSetWav1->SetEnabled(false);
    ArarmWavBtn1->SetEnabled(false);
    ArarmSoundBtn1->SetEnabled(false);
    ArarmStopBtn1->SetEnabled(true);
    HourSoundBtn1->SetEnabled(false);
    HourStopBtn1->SetEnabled(false);
    MediaPlayer1->SetNotify(false);
    MediaPlayer1->SetWait(false);
    MediaPlayer1->SetFileName(ArarmSetWav1->Text());
    MediaPlayer1->Open();
    MediaPlayer1->SetNotify(true);
    MediaPlayer1->Play();
}

void TArarm1::ArarmStopBtn1Click(TObject*)
{
    MediaPlayer1->Stop();
    MediaPlayer1->Close();
    ArarmSoundBtn1->SetEnabled(true);
    ArarmStopBtn1->SetEnabled(false);
    ArarmSetWav1->SetEnabled(true);
    ArarmWavBtn1->SetEnabled(true);
}
