/*
 * Takes the number after the first line of /proc/self/status that starts with the given name.
 */
#include "ProcessStatus.h"

#include <QByteArray>
#include <QFile>

namespace benchtest {

long StatusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:  5120 kB" leaves "5120 kB" once trimmed; its first word gives 5120.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace benchtest
