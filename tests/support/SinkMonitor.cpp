// SinkMonitor.cpp — a libpulse record stream on the sink's monitor in a threaded main loop of its
// own.
//
// A null sink has no device; its clock is a timer. Whenever all it took from its streams has been
// played by that clock, it takes up to its latency more at once (50 ms unless a stream asks for
// less) and puts it on its monitor then. So what arrives here has been taken by the sink, but most
// of it is still to be played: the monitor's latency says by how much. It is negative for a
// monitor (the frame at our read position plays that long after now), interpolated between the
// server's timing reports, and read for every piece before the piece is dropped.
#include "SinkMonitor.h"

#include "PulseServer.h"

#include <QMutex>
#include <QMutexLocker>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kBytesPerFrame = 2 * PulseServer::Channels;
constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, uint32_t(PulseServer::Rate), uint8_t(PulseServer::Channels)};

} // namespace

struct SinkMonitor::Stream {
    QByteArray address;
    QByteArray device;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    QString error;

    // Written by the loop's thread, read by the test's: guarded by mutex.
    struct Piece {
        qsizetype offset;
        int64_t arrived;
        int64_t played; // of the piece's first frame
    };
    mutable QMutex mutex;
    QByteArray samples;
    std::vector<Piece> pieces;

    static void ContextState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Stream*>(self)->loop, 0);
    }
    static void StreamState(pa_stream*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Stream*>(self)->loop, 0);
    }
    static void Read(pa_stream* s, size_t, void* self);
};

void SinkMonitor::Stream::Read(pa_stream* s, size_t, void* self)
{
    auto* monitor = static_cast<Stream*>(self);
    const int64_t now = int64_t(pa_rtclock_now());
    const void* data = nullptr;
    size_t size = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &size) == 0 && size > 0) {
        // The latency of the first frame not yet dropped: the start of this piece. Until the first
        // timing report the piece has none and is left out of the moments.
        pa_usec_t latency = 0;
        int negative = 0;
        const bool timed = pa_stream_get_latency(s, &latency, &negative) == 0;
        {
            QMutexLocker lock(&monitor->mutex);
            if (timed)
                monitor->pieces.push_back(
                    {monitor->samples.size(), now, negative ? now + int64_t(latency) : now - int64_t(latency)});
            if (data)
                monitor->samples.append(static_cast<const char*>(data), qsizetype(size));
            else
                monitor->samples.append(qsizetype(size), '\0'); // a hole in the stream is silence
        }
        pa_stream_drop(s);
    }
    pa_threaded_mainloop_signal(monitor->loop, 0);
}

SinkMonitor::SinkMonitor(const PulseServer& server) : stream_(std::make_unique<Stream>())
{
    stream_->address = server.Address().toUtf8();
    stream_->device = (server.SinkName() + QStringLiteral(".monitor")).toUtf8();
}

SinkMonitor::~SinkMonitor()
{
    Stream& m = *stream_;
    if (!m.loop)
        return;
    pa_threaded_mainloop_lock(m.loop);
    if (m.stream) {
        pa_stream_set_read_callback(m.stream, nullptr, nullptr);
        pa_stream_set_state_callback(m.stream, nullptr, nullptr);
        pa_stream_disconnect(m.stream);
        pa_stream_unref(m.stream);
    }
    if (m.context) {
        pa_context_set_state_callback(m.context, nullptr, nullptr);
        pa_context_disconnect(m.context);
        pa_context_unref(m.context);
    }
    pa_threaded_mainloop_unlock(m.loop);
    pa_threaded_mainloop_stop(m.loop);
    pa_threaded_mainloop_free(m.loop);
}

bool SinkMonitor::Start()
{
    Stream& m = *stream_;
    m.loop = pa_threaded_mainloop_new();
    if (!m.loop || pa_threaded_mainloop_start(m.loop) < 0) {
        m.error = QStringLiteral("no main loop");
        return false;
    }
    pa_threaded_mainloop_lock(m.loop);
    const auto fail = [&m](const char* what) {
        m.error = QString::fromLatin1(what) + QStringLiteral(": ")
                  + QString::fromUtf8(pa_strerror(m.context ? pa_context_errno(m.context) : PA_ERR_UNKNOWN));
        pa_threaded_mainloop_unlock(m.loop);
        return false;
    };
    m.context = pa_context_new(pa_threaded_mainloop_get_api(m.loop), "sink monitor");
    if (!m.context)
        return fail("no context");
    pa_context_set_state_callback(m.context, &Stream::ContextState, &m);
    if (pa_context_connect(m.context, m.address.constData(), PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail("connect");
    while (pa_context_get_state(m.context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m.context)))
            return fail("connect");
        pa_threaded_mainloop_wait(m.loop);
    }
    m.stream = pa_stream_new(m.context, "sink monitor", &kSpec, nullptr);
    if (!m.stream)
        return fail("stream");
    pa_stream_set_state_callback(m.stream, &Stream::StreamState, &m);
    pa_stream_set_read_callback(m.stream, &Stream::Read, &m);
    // Without PA_STREAM_ADJUST_LATENCY the monitor asks nothing of the sink's latency: that stays
    // what the playing streams ask for.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(5 * PA_USEC_PER_MSEC, &kSpec));
    const auto flags = pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_record(m.stream, m.device.constData(), &attr, flags) < 0)
        return fail("record");
    for (;;) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m.stream)))
            return fail("record");
        {
            QMutexLocker lock(&m.mutex);
            if (!m.pieces.empty())
                break;
        }
        pa_threaded_mainloop_wait(m.loop);
    }
    pa_threaded_mainloop_unlock(m.loop);
    return true;
}

QString SinkMonitor::Error() const
{
    return stream_->error;
}

QByteArray SinkMonitor::Samples() const
{
    QMutexLocker lock(&stream_->mutex);
    return stream_->samples;
}

std::optional<SinkMonitor::Moments> SinkMonitor::At(qsizetype at) const
{
    const Stream& m = *stream_;
    QMutexLocker lock(&m.mutex);
    if (at < 0 || at + kBytesPerFrame > m.samples.size())
        return std::nullopt;
    // The last piece that starts at or before the frame.
    const auto after = std::upper_bound(m.pieces.begin(), m.pieces.end(), at,
                                        [](qsizetype offset, const Stream::Piece& p) { return offset < p.offset; });
    if (after == m.pieces.begin())
        return std::nullopt;
    const Stream::Piece& piece = *(after - 1);
    return Moments{piece.arrived, piece.played + int64_t(pa_bytes_to_usec(uint64_t(at - piece.offset), &kSpec))};
}

int64_t SinkMonitor::Now()
{
    return int64_t(pa_rtclock_now());
}
