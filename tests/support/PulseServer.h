// PulseServer.h — a private PulseAudio server with one null sink, in a temporary folder, for
// tests that play real sound and listen to what reached the sink.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class PulseServer {
public:
    // The sink's format; recordings of its monitor come back in it.
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2; // 16-bit little-endian samples

    explicit PulseServer(const QString& sinkName = QStringLiteral("ulvenna_test"));
    ~PulseServer(); // stops any recording and the server
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and returns once it answers; false, with the reason in Log(), if it does not.
    bool Start();
    // Asks the server to quit and waits for it.
    void Stop();
    // SIGKILL: the server vanishes as in a crash, leaving its socket behind.
    void Kill();
    bool IsRunning() const;

    // "unix:<folder>/pa.sock"; valid before Start, so clients can be pointed at a server not yet there.
    QString Address() const;
    // Points this process's future connections (PULSE_SERVER) at this server.
    void UseForThisProcess() const;
    QString SinkName() const { return sinkName_; }

    // Adds a sink `name` that plays into the null sink through a tunnel over the server's own
    // socket: a sink with the latency of a network's buffering, some 200 ms more than the null
    // sink's, which its streams are told. False, with the reason in Log(), if it cannot be added.
    bool AddTunnel(const QString& name);

    // Records the sink's monitor as raw samples into path until StopRecording (or Stop/Kill).
    bool StartRecording(const QString& path);
    void StopRecording();

    // `pactl list short sink-inputs`: one line per stream playing to the server; nothing when
    // the server cannot be asked.
    std::optional<QStringList> SinkInputs() const;
    // The server's own output so far, for failure messages.
    QString Log() const;

private:
    QProcessEnvironment Environment() const;
    bool Answers() const;
    void EndProcess(QProcess& process, bool kill);

    QString sinkName_;
    QTemporaryDir dir_;
    QProcess server_;
    QProcess recorder_;
};
