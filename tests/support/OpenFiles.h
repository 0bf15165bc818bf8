// OpenFiles.h — what this process holds open, to see that a player lets go of its files.
#pragma once

#include <QString>

namespace filetest {

// How many of this process's descriptors refer to path, also after it was removed.
int DescriptorsOn(const QString& path);

} // namespace filetest
