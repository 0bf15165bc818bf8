// SinkMonitor.h — listens to a private server's null sink through its monitor, inside this
// process, and tells for every frame it heard when it arrived here and when the sink played it by
// its own clock.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class PulseServer;

class SinkMonitor {
public:
    // Moments of one frame of the recording, in microseconds of CLOCK_MONOTONIC (pa_rtclock_now,
    // the clock QElapsedTimer and std::chrono::steady_clock read too).
    struct Moments {
        int64_t arrived; // when the monitor handed it to us
        int64_t played;  // when the sink played it (see SinkMonitor.cpp)
    };

    // The monitor asks nothing of the sink's latency: that stays what the playing streams ask for.
    explicit SinkMonitor(const PulseServer& server);
    ~SinkMonitor(); // stops listening
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    // Connects and returns once the monitor delivers; false, with the reason in Error(), if not.
    bool Start();
    QString Error() const;

    // What the sink played since Start, in its format (PulseServer::Rate, Channels, 16-bit).
    QByteArray Samples() const;
    // The moments of the frame starting at byte offset at of Samples(); nothing when that frame
    // has not arrived yet.
    std::optional<Moments> At(qsizetype at) const;

    static int64_t Now();

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};
