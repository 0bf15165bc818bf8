#include "MediaPlayer.h"

#include "Exception.h"
#include "WaveOut.h"

namespace {

// The device's own text for a command that needs an open file. (Failures of the audio system
// carry its reason in the user's language, or "原因不明のｴﾗｰ" when it gives none:
// formkit/audio/module/PulseEngine.cpp.)
const QString kNotOpen = QStringLiteral("MCI ﾃﾞﾊﾞｲｽがありません");

} // namespace

TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TControl(AOwner)
{
    SetBounds(0, 0, 253, 30);
}

TMediaPlayer::~TMediaPlayer()
{
    delete device_;
}

formkit::WaveOut* TMediaPlayer::Device()
{
    if (!device_) {
        device_ = new formkit::WaveOut;
        // The device delivers through the event loop, never inside the command that caused it.
        QObject::connect(device_, &formkit::WaveOut::Completed, this, [this](int value) { Completed(value); });
    }
    return device_;
}

bool TMediaPlayer::TakeNotify(bool byDefault)
{
    const bool notify = notify_.value_or(byDefault);
    notify_.reset();
    return notify;
}

void TMediaPlayer::Completed(int value)
{
    notifyValue_ = static_cast<TMPNotifyValues>(value);
    if (onNotify_)
        onNotify_(this);
}

bool TMediaPlayer::IsOpen() const
{
    return device_ && device_->IsOpen();
}

void TMediaPlayer::Open()
{
    const bool notify = TakeNotify(false);
    const QString error = Device()->Open(FileName());
    if (!error.isEmpty())
        throw EMCIDeviceError(error);
    if (notify)
        QMetaObject::invokeMethod(
            this, [this] { Completed(nvSuccessful); }, Qt::QueuedConnection);
}

void TMediaPlayer::Play()
{
    const bool notify = TakeNotify(true);
    if (!IsOpen())
        throw EMCIDeviceError(kNotOpen);
    device_->Play(notify);
}

void TMediaPlayer::Stop()
{
    const bool notify = TakeNotify(false);
    if (!IsOpen())
        throw EMCIDeviceError(kNotOpen);
    device_->Stop();
    if (notify)
        QMetaObject::invokeMethod(
            this, [this] { Completed(nvSuccessful); }, Qt::QueuedConnection);
}

void TMediaPlayer::Close()
{
    TakeNotify(false);
    if (device_)
        device_->Close();
}

QString TMediaPlayer::ErrorMessage() const
{
    return device_ ? device_->LastError() : QString();
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TMediaPlayer::staticMetaObject, formkit::Make<TMediaPlayer>);

} // namespace
