// ZoneWatch.h — tells whether the C library's idea of the local zone may have changed, without
// reading the status of the zone file each time as tzset does when TZ is not set.
#pragma once

#include <QByteArray>

namespace formkit {

// Without TZ the C library reads its zone from `zoneFile` (a link to a file of the zone database,
// as a rule); with TZ set it follows only a change of that string. The file, what it links to and
// the folder that holds it are watched by the kernel, and a change is asked for without waiting.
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
    // TZ's value in the environment, or null. Finding it reads every variable; it is searched for
    // again only when the environment's array may hold another TZ: the array moved, grew past its
    // old end, or no longer holds the entry found last, still naming TZ, at the same place.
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

} // namespace formkit
