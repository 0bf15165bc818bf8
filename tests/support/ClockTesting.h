// ClockTesting.h — times the tests choose: a clock that gives scripted readings, to install with
// formkit::SetLocalClock, and TDateTime values worked out from a date and a time.
#pragma once

#include "DateTime.h"

#include <QDateTime>
#include <QList>

namespace clocktest {

// Hands out the given readings in order; when they are used up, keeps returning the last one.
// Reading it before any reading was given raises Exception.
class ScriptedClock : public formkit::LocalClock {
public:
    explicit ScriptedClock(QList<QDateTime> readings = {});
    void Push(QDateTime reading);
    QDateTime Read() override;
    int ReadingsTaken() const;

private:
    QList<QDateTime> readings_;
    qsizetype next_ = 0;
    int taken_ = 0;
};

// The TDateTime of a local date and time, counted here rather than by the layer so that it can
// check the layer's own counting; raises Exception for a date or time that does not exist.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

} // namespace clocktest
