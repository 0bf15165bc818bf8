// wake_floor [MS]: wakes from a timed wait every MS milliseconds (500 unless given), and does
// nothing else. It costs what any program that ticks so often costs before any work of its own.
// desktop_bench.py runs it beside the clocks, at each clock's rate.
#include <cstdlib>
#include <ctime>
#include <poll.h>

int main(int argc, char** argv)
{
    const long ms = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
    if (ms <= 0)
        return 2;
    const timespec interval{ms / 1000, ms % 1000 * 1'000'000};
    for (;;)
        ppoll(nullptr, 0, &interval, nullptr);
}
