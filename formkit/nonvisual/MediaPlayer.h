// MediaPlayer.h — the media player component. It opens a sound file on the wave-audio device. It
// plays the file without waiting, and stops and closes it. It reports the end of a playback through
// OnNotify, from the event loop. It shows no buttons and never appears on screen.
#pragma once

#include "Controls.h"

#include <optional>

namespace formkit {
class WaveOut;
}

class TMediaPlayer : public TControl {
    Q_OBJECT
    Q_PROPERTY(TMPDeviceTypes DeviceType READ DeviceType WRITE SetDeviceType)
    Q_PROPERTY(TButtonSet VisibleButtons READ VisibleButtons WRITE SetVisibleButtons)
    Q_PROPERTY(TButtonSet EnabledButtons READ EnabledButtons WRITE SetEnabledButtons)
    Q_PROPERTY(TButtonSet ColoredButtons READ ColoredButtons WRITE SetColoredButtons)
    Q_PROPERTY(bool AutoEnable READ AutoEnable WRITE SetAutoEnable)
    Q_PROPERTY(bool AutoOpen READ AutoOpen WRITE SetAutoOpen)
    Q_PROPERTY(bool AutoRewind READ AutoRewind WRITE SetAutoRewind)
    Q_PROPERTY(bool Shareable READ Shareable WRITE SetShareable)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(TNotifyEvent OnNotify READ OnNotify WRITE SetOnNotify)

public:
    enum TMPDeviceTypes {
        dtAutoSelect,
        dtAVIVideo,
        dtCDAudio,
        dtDAT,
        dtDigitalVideo,
        dtMMMovie,
        dtOther,
        dtOverlay,
        dtScanner,
        dtSequencer,
        dtVCR,
        dtVideodisc,
        dtWaveAudio
    };
    Q_ENUM(TMPDeviceTypes)
    enum TMPBtnType {
        btPlay = 1 << 0,
        btPause = 1 << 1,
        btStop = 1 << 2,
        btNext = 1 << 3,
        btPrev = 1 << 4,
        btStep = 1 << 5,
        btBack = 1 << 6,
        btRecord = 1 << 7,
        btEject = 1 << 8
    };
    Q_DECLARE_FLAGS(TButtonSet, TMPBtnType)
    Q_FLAG(TButtonSet)
    static constexpr int AllButtons = (1 << 9) - 1;

    // How the last playback that asked for notification ended.
    enum TMPNotifyValues { nvSuccessful = 1, nvSuperseded = 2, nvAborted = 4, nvFailure = 8 };
    Q_ENUM(TMPNotifyValues)

    explicit TMediaPlayer(TComponent* AOwner);
    // Closes the open file. A sound still playing ends at once.
    ~TMediaPlayer() override;

    // A one-shot setting: it applies to the next command only. After it, each command's own default
    // holds again. Play notifies by default. Open, Stop and Close do not.
    void SetNotify(bool value) { notify_ = value; }
    // Stores nothing. Play never blocks the dialog for the sound's length. Every other command
    // returns when done.
    void SetWait(bool) {}

    // Closes any open file, then opens FileName. Returns when the file is ready to play. Raises
    // EMCIDeviceError with the audio system's text, and no file is then open.
    void Open();
    // Plays the open file from its beginning and returns at once. With notification, exactly one
    // OnNotify follows. It comes at the end, or when the playback is stopped, superseded or cut off.
    // Raises EMCIDeviceError when no file is open.
    void Play();
    // Stops the playback and returns when it has stopped. Raises EMCIDeviceError when no file is open.
    void Stop();
    // Closes the open file, if any. Never raises.
    void Close();
    bool IsOpen() const;
    TMPNotifyValues NotifyValue() const { return notifyValue_; }
    // The audio system's text for the last failure during playback. "" when there was none.
    QString ErrorMessage() const;

    TMPDeviceTypes DeviceType() const { return deviceType_; }
    void SetDeviceType(TMPDeviceTypes value) { deviceType_ = value; }
    TButtonSet VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TButtonSet value) { visibleButtons_ = value; }
    TButtonSet EnabledButtons() const { return enabledButtons_; }
    void SetEnabledButtons(TButtonSet value) { enabledButtons_ = value; }
    TButtonSet ColoredButtons() const { return coloredButtons_; }
    void SetColoredButtons(TButtonSet value) { coloredButtons_ = value; }
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool value) { autoEnable_ = value; }
    bool AutoOpen() const { return autoOpen_; }
    void SetAutoOpen(bool value) { autoOpen_ = value; }
    bool AutoRewind() const { return autoRewind_; }
    void SetAutoRewind(bool value) { autoRewind_ = value; }
    bool Shareable() const { return shareable_; }
    void SetShareable(bool value) { shareable_ = value; }
    // The file the next Open opens.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }
    // Kept as stored. The player takes no focus, so it is no tab stop.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int value) { tabOrder_ = value; }
    TNotifyEvent OnNotify() const { return onNotify_; }
    void SetOnNotify(const TNotifyEvent& value) { onNotify_ = value; }

private:
    TMPDeviceTypes deviceType_ = dtAutoSelect;
    TButtonSet visibleButtons_ = TButtonSet(AllButtons);
    TButtonSet enabledButtons_ = TButtonSet(AllButtons);
    TButtonSet coloredButtons_ = TButtonSet(AllButtons);
    bool autoEnable_ = true;
    bool autoOpen_ = false;
    bool autoRewind_ = true;
    bool shareable_ = false;
    QString fileName_;
    int tabOrder_ = -1;
    TNotifyEvent onNotify_;

    // Takes the one-shot notification setting for a command, falling back on the command's default.
    bool TakeNotify(bool byDefault);
    formkit::WaveOut* Device();
    void Completed(int value);

    std::optional<bool> notify_;
    TMPNotifyValues notifyValue_ = nvSuccessful;
    formkit::WaveOut* device_ = nullptr;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TMediaPlayer::TButtonSet)
