// PreviewTesting.h — what the sound-preview tests read and press on the real settings dialog.
#pragma once

#include "Ararm.h"
#include "FormTesting.h"
#include "MediaPlayer.h"
#include "PulseServer.h"

#include <QTest>
#include <string>

namespace previewtest {

// A mouse click on a windowed control, as a person gives it.
inline void Press(TControl* button)
{
    QTest::mouseClick(static_cast<TWinControl*>(button)->Widget(), Qt::LeftButton);
}

// The enabled state of the eight controls of the preview, "1" or "0" each: chime edit, browse,
// sound, stop, a space, then the same for the alarm.
inline std::string State()
{
    std::string state;
    for (TControl* control :
         {static_cast<TControl*>(Ararm1->HourSetWav1), static_cast<TControl*>(Ararm1->HourWavBtn1),
          static_cast<TControl*>(Ararm1->HourSoundBtn1), static_cast<TControl*>(Ararm1->HourStopBtn1),
          static_cast<TControl*>(Ararm1->ArarmSetWav1), static_cast<TControl*>(Ararm1->ArarmWavBtn1),
          static_cast<TControl*>(Ararm1->ArarmSoundBtn1), static_cast<TControl*>(Ararm1->ArarmStopBtn1)}) {
        if (state.size() == 4)
            state += ' ';
        state += control->Enabled() ? '1' : '0';
    }
    return state;
}

// How many streams play to the server; -1 when it cannot be asked.
inline int Streams(const PulseServer& server)
{
    const std::optional<QStringList> inputs = server.SinkInputs();
    return inputs ? int(inputs->size()) : -1;
}

// The completion events of the dialog's player from the moment Listen is called, as the dialog's
// own handler receives them: each event's value is noted, then the event is passed on.
class Notifications {
public:
    Notifications() = default;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    void Listen()
    {
        TMediaPlayer* player = Ararm1->MediaPlayer1;
        player->SetOnNotify(TNotifyEvent([this, player](TObject* sender) {
            values_.append(player->NotifyValue());
            Ararm1->MediaPlayer1Notify(sender);
        }));
    }
    const QList<int>& Values() const { return values_; }
    void Clear() { values_.clear(); }
    // Runs the event loop until `count` events have come in all, or timeoutMs passes.
    bool WaitFor(qsizetype count, int timeoutMs = 10000) const
    {
        return formtest::PumpUntil([&] { return values_.size() >= count; }, timeoutMs);
    }

private:
    QList<int> values_;
};

} // namespace previewtest
