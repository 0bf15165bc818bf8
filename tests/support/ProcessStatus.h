// ProcessStatus.h — this process's own memory figures, for the benchmarks.
#pragma once

namespace benchtest {

// A field of /proc/self/status given in kB, such as "VmRSS:" or "VmHWM:"; -1 when it cannot be read.
long StatusKilobytes(const char* field);

} // namespace benchtest
