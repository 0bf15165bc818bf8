// Files.h — questions about the file system that the program asks by path.
#pragma once

#include <QString>

// True when the path names an existing file that is not a directory (symbolic links followed);
// false for the empty text and for any path the system cannot take.
bool FileExists(const QString& FileName);
