#include "Files.h"

#include <QFile>
#include <sys/stat.h>

bool FileExists(const QString& FileName)
{
    // A path with a NUL in it would be cut short by the system call and could name another file.
    if (FileName.isEmpty() || FileName.contains(QChar(u'\0')))
        return false;
    struct stat status {};
    if (::stat(QFile::encodeName(FileName).constData(), &status) != 0)
        return false;
    return !S_ISDIR(status.st_mode);
}
