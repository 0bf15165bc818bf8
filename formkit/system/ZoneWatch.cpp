#include "ZoneWatch.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace formkit {

namespace {

// The zone file changed in place, was replaced (its link count changes) or went away.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
// The link or file of that name was made, replaced or removed.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// The offset as the C library reads the zone. The toolkit's own local-time conversion costs several
// times more (two reads, a search with mktime).
int LookUpOffset(qint64 second)
{
    const time_t t = time_t(second);
    tm local{};
    if (!localtime_r(&t, &local))
        return QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc();
    return int(local.tm_gmtoff);
}

} // namespace

ZoneWatch::ZoneWatch(QByteArray zoneFile) : zoneFile_(std::move(zoneFile))
{
    const qsizetype slash = zoneFile_.lastIndexOf('/');
    folder_ = slash > 0 ? zoneFile_.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    name_ = zoneFile_.mid(slash + 1);
}

ZoneWatch::~ZoneWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

bool ZoneWatch::MayHaveChanged()
{
    if (const char* tz = EnvironmentTz()) {
        const bool changed = !tzWasSet_ || tz_ != tz;
        tzWasSet_ = true;
        if (changed)
            tz_ = tz;
        return changed;
    }
    bool changed = std::exchange(tzWasSet_, false);
    if (changed)
        tz_.clear();
    // The first question without TZ sets the watch up; tzset has to look then in any case.
    if (!std::exchange(armTried_, true)) {
        Arm();
        changed = true;
    }
    if (fd_ < 0)
        return true; // not watched: the file's status must be read every time
    // The watch of the file is set again before the file is read, so that no change is missed.
    if (Drain()) {
        changed = true;
        if (!Arm())
            return true;
    }
    return changed;
}

const char* ZoneWatch::EnvironmentTz()
{
    char** const environment = environ;
    // setenv replaces an entry in place, or moves the array to add one. unsetenv moves the entries
    // after the one it takes out down by one. An entry handed over by putenv may be rewritten: its
    // value is read where it stands, and its name is looked at again.
    if (environment && environment == environment_ && environment[variables_] == nullptr
        && (tzPlace_ < 0 || (environment[tzPlace_] == tzEntry_ && std::strncmp(tzEntry_, "TZ=", 3) == 0)))
        return tzEntry_ ? tzEntry_ + 3 : nullptr;
    environment_ = environment;
    variables_ = 0;
    tzPlace_ = -1;
    tzEntry_ = nullptr;
    if (!environment)
        return nullptr;
    for (; environment[variables_]; ++variables_) {
        if (tzPlace_ < 0 && std::strncmp(environment[variables_], "TZ=", 3) == 0)
            tzPlace_ = variables_;
    }
    if (tzPlace_ < 0)
        return nullptr;
    tzEntry_ = environment[tzPlace_];
    return tzEntry_ + 3;
}

bool ZoneWatch::Arm()
{
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return false;
        folderWatch_ = inotify_add_watch(fd_, folder_.constData(), kFolderEvents);
        if (folderWatch_ < 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
    }
    if (fileWatch_ >= 0)
        inotify_rm_watch(fd_, fileWatch_);
    // Follows the links to the zone's own file; none is there to watch while it is missing, and
    // the folder tells when it comes.
    fileWatch_ = inotify_add_watch(fd_, zoneFile_.constData(), kFileEvents);
    return true;
}

bool ZoneWatch::Drain()
{
    // Asking how much waiting cost 44 instructions fewer than a read that finds nothing, 1,360 in
    // 30 s of the idle clock (instructions_bench.py).
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0)
        return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW)
                changed = true; // events were lost
            else if (event->wd == fileWatch_)
                changed = true;
            else if (event->wd == folderWatch_ && (event->mask & IN_IGNORED)) {
                // The folder itself went: start again with a new watch.
                close(fd_);
                fd_ = -1;
                fileWatch_ = -1;
                return true;
            } else if (event->wd == folderWatch_ && event->len > 0 && name_ == event->name)
                changed = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return changed;
}

ZoneOffsets::ZoneOffsets(QByteArray zoneFile) : zone_(std::move(zoneFile)) {}

int ZoneOffsets::At(qint64 second)
{
    if (zone_.MayHaveChanged()) {
        tzset();
        until_ = from_ - 1;
    }
    if (second < from_ || second > until_) {
        offset_ = LookUpOffset(second);
        from_ = second;
        until_ = LookUpOffset(second + 59) == offset_ ? second + 59 : second;
    }
    return offset_;
}

} // namespace formkit
