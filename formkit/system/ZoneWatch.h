// ZoneWatch.h — tells whether the C library's idea of the local zone may have changed, and gives
// the zone's offset from UTC. It does not read the status of the zone file at each question, as
// tzset does when TZ is not set.
#pragma once

#include <QByteArray>

namespace formkit {

// Without TZ the C library reads its zone from `zoneFile`. As a rule that is a link to a file of the
// zone database. With TZ set, only a change of that string counts. The kernel watches the file,
// what it links to and its folder. A question reads the watch's news without waiting.
// Where no watch can be set up, every question answers yes.
class ZoneWatch {
public:
    explicit ZoneWatch(QByteArray zoneFile = "/etc/localtime");
    ~ZoneWatch();
    ZoneWatch(const ZoneWatch&) = delete;
    ZoneWatch& operator=(const ZoneWatch&) = delete;

    // True the first time, and when TZ or the zone file may have changed since the last question:
    // then tzset must look again.
    bool MayHaveChanged();

private:
    bool Arm();
    bool Drain();
    // TZ's value in the environment, or null. Finding it reads every variable. So it is searched
    // for again only when the environment's array may hold another TZ. That is when the array
    // moved or grew past its old end. It is also when the entry found last is no longer in its
    // place, or no longer names TZ.
    const char* EnvironmentTz();

    QByteArray zoneFile_;
    QByteArray folder_;
    QByteArray name_;
    int fd_ = -1;
    int folderWatch_ = -1;
    int fileWatch_ = -1;
    bool armTried_ = false;
    bool tzWasSet_ = false; // TZ was set at the last question, to tz_
    QByteArray tz_;
    // The environment as last searched: its array, the variables in it, and TZ's place and entry.
    char** environment_ = nullptr;
    qsizetype variables_ = 0;
    qsizetype tzPlace_ = -1;
    const char* tzEntry_ = nullptr;
};

// The local zone's offset from UTC at a second since the epoch, as localtime_r gives it. tzset
// looks again only when the watch says the zone may have changed. An offset found is kept for the
// next 59 seconds when the last of them has the same offset: no zone changes its offset and back
// within a minute. So localtime_r (530 instructions) runs twice a minute, not once a second:
// 15,000 instructions fewer in 30 s of the idle clock (instructions_bench.py). Not for two
// threads at once.
class ZoneOffsets {
public:
    explicit ZoneOffsets(QByteArray zoneFile = "/etc/localtime");

    int At(qint64 second);

private:
    ZoneWatch zone_;
    // The seconds known to have offset_: none at first.
    qint64 from_ = 0;
    qint64 until_ = -1;
    int offset_ = 0;
};

} // namespace formkit
