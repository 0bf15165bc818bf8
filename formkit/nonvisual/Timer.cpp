/*
 * Setters that change the timer's conditions end in UpdateTimer, which drops the held system timer
 * and starts another only when the component is enabled, has a positive interval and has a
 * handler.
 */
#include "Timer.h"

#include "Exception.h"
#include "Surface.h"

#include <QTimerEvent>

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer()
{
    if (timerId_)
        killTimer(timerId_);
}

void TTimer::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetInterval(int value)
{
    if (interval_ == value)
        return;
    interval_ = value;
    UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& value)
{
    onTimer_ = value;
    // Unlike the other setters, this restarts the running period even when the same handler is
    // assigned.
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    if (timerId_) {
        killTimer(timerId_);
        // Cleared before the early return below, so the destructor does not kill a dead id.
        timerId_ = 0;
    }
    if (!enabled_ || interval_ <= 0 || !onTimer_)
        return;
    timerId_ = startTimer(interval_, Qt::CoarseTimer);
    if (!timerId_)
        throw EOutOfResources(QStringLiteral("ﾀｲﾏｰを取得できません"));
}

void TTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_)
        return;
    // What the handler changes reaches the screen in this same wake-up.
    formkit::PresentsAtEnd presents;
    onTimer_(this);
    presents.Present();
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TTimer::staticMetaObject, formkit::Make<TTimer>);

} // namespace
