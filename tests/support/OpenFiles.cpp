/*
 * Resolves each link in /proc/self/fd with readlink and compares its target, byte for byte, with
 * the encoded path, so path has to be absolute and free of symbolic links.
 */
#include "OpenFiles.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace filetest {

int DescriptorsOn(const QString& path)
{
    const QByteArray wanted = QFile::encodeName(path);
    int count = 0;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        if (size <= 0)
            continue;
        const QByteArray name(target, int(size));
        // Linux adds " (deleted)" to the target once the file is unlinked.
        if (name == wanted || name == wanted + " (deleted)")
            ++count;
    }
    return count;
}

} // namespace filetest
