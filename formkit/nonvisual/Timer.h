// Timer.h — a component that raises OnTimer every Interval milliseconds from the event loop.
#pragma once

#include "Components.h"

class TTimer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(TNotifyEvent OnTimer READ OnTimer WRITE SetOnTimer)

public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int Interval() const { return interval_; }
    void SetInterval(int value);
    TNotifyEvent OnTimer() const { return onTimer_; }
    void SetOnTimer(const TNotifyEvent& value);

protected:
    // Each tick of the system timer the component holds runs OnTimer.
    void timerEvent(QTimerEvent* event) override;

private:
    // Runs while enabled, with a positive interval and a handler; throws EOutOfResources when
    // the system gives no timer.
    void UpdateTimer();

    bool enabled_ = true;
    int interval_ = 1000;
    TNotifyEvent onTimer_;
    int timerId_ = 0;
};
