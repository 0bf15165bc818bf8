// PulseServer.cpp — runs `pulseaudio` with no configuration of its own: one anonymous unix socket
// and one null sink, everything it writes kept inside a temporary folder.
#include "PulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

namespace {

// Bounds each wait separately, not a whole call: a Start whose last pactl begins just before the
// 10 s deadline can take close to 20 s.
constexpr int kAnswerTimeoutMs = 10000;

// A test that crashes or is killed takes its server and recorder with it.
void DieWithParent(QProcess& process)
{
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed. The
    // kernel ties the signal to the thread that forked, so a server started from a short-lived
    // thread dies when that thread ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

PulseServer::PulseServer(const QString& sinkName) : sinkName_(sinkName)
{
    // Set before any start; the modifier stays with the QProcess and covers later restarts too.
    DieWithParent(server_);
    DieWithParent(recorder_);
}

PulseServer::~PulseServer()
{
    // Runs while all members still exist. The folder is declared before the two processes, so it
    // is removed after both are gone.
    Stop();
}

QString PulseServer::Address() const
{
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("pa.sock"));
}

void PulseServer::UseForThisProcess() const
{
    // Stays set after this object is gone.
    qputenv("PULSE_SERVER", Address().toUtf8());
}

// The server and its tools read and write only inside the folder, and talk to no session bus or
// display the test runner may have.
QProcessEnvironment PulseServer::Environment() const
{
    // Begins with the inherited variables so that PATH still finds the programs; the steps below
    // then override what would lead outside.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_RUNTIME_PATH",
                             "PULSE_STATE_PATH", "PULSE_CONFIG_PATH", "PULSE_COOKIE", "PULSE_SINK", "PULSE_SOURCE"})
        env.remove(QString::fromLatin1(name));
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), dir_.path());
    env.insert(QStringLiteral("PULSE_SERVER"), Address());
    return env;
}

bool PulseServer::Answers() const
{
    // A full round trip through a client: a socket file alone does not prove that a server is
    // serving it. The exit status is checked as well because an exit code means nothing after a
    // crash.
    QProcess pactl;
    pactl.setProcessEnvironment(Environment());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(kAnswerTimeoutMs) && pactl.exitStatus() == QProcess::NormalExit
           && pactl.exitCode() == 0;
}

bool PulseServer::Start()
{
    if (!dir_.isValid())
        return false;
    // A second Start on a running server changes nothing and keeps its streams and modules.
    if (IsRunning())
        return true;
    // A leftover file would let the existence check in the wait loop pass before the new server
    // has made its own socket.
    QFile::remove(dir_.filePath(QStringLiteral("pa.sock"))); // left behind by Kill
    server_.setProcessEnvironment(Environment());
    server_.setStandardOutputFile(QProcess::nullDevice());
    // Appended, so the log keeps the output of earlier runs across a Kill and a new Start.
    server_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Running as root only earns a warning; realtime and priority changes are refused so that a
    // test run never alters the machine's scheduling.
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                   QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=")
                       + dir_.filePath(QStringLiteral("pa.sock")),
                   QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=%1 norewinds=1 format=s16le rate=%2 channels=%3")
                       .arg(sinkName_)
                       .arg(Rate)
                       .arg(Channels)});
    // Tells only that the program was launched, not that it accepts clients; the loop below waits
    // for that.
    if (!server_.waitForStarted())
        return false;
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!deadline.hasExpired()) {
        if (server_.state() != QProcess::Running)
            return false;
        // The cheap file check comes first and spares launching pactl while there is nothing to
        // connect to.
        if (QFile::exists(dir_.filePath(QStringLiteral("pa.sock"))) && Answers())
            return true;
        QThread::msleep(10);
    }
    // Without this, a server too slow to answer would keep running, and the next Start would
    // report success just because the process exists.
    Kill();
    return false;
}

// Returns with nothing to do when the process is not running, so Stop and Kill can be called
// repeatedly. Otherwise it waits for the exit, which leaves the QProcess ready to be started
// again. A polite request that is ignored for 10 s turns into SIGKILL.
void PulseServer::EndProcess(QProcess& process, bool kill)
{
    if (process.state() == QProcess::NotRunning)
        return;
    if (kill)
        process.kill();
    else
        process.terminate();
    if (!process.waitForFinished(kAnswerTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}

void PulseServer::Stop()
{
    // The recorder is a client of the server, so it goes first and ends by its own signal rather
    // than by a lost connection.
    StopRecording();
    EndProcess(server_, false);
}

void PulseServer::Kill()
{
    // Even here the recorder is asked to quit; only the server gets SIGKILL straight away.
    StopRecording();
    EndProcess(server_, true);
}

bool PulseServer::IsRunning() const
{
    return server_.state() == QProcess::Running;
}

bool PulseServer::StartRecording(const QString& path)
{
    // One recorder process serves all recordings, so a new one ends the one before. Giving the
    // same path again overwrites the file.
    StopRecording();
    recorder_.setProcessEnvironment(Environment());
    recorder_.setStandardOutputFile(path);
    recorder_.setStandardErrorFile(dir_.filePath(QStringLiteral("parec.log")), QIODevice::Append);
    // The file has no header: 44100 frames of 2 channels at 2 bytes make 176400 bytes per second,
    // and the 10 ms latency asked for is 1764 bytes. A true result means parec was launched, not
    // that samples have arrived yet.
    recorder_.start(QStringLiteral("parec"),
                    {QStringLiteral("--raw"), QStringLiteral("--device=") + sinkName_ + QStringLiteral(".monitor"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate),
                     QStringLiteral("--channels=%1").arg(Channels), QStringLiteral("--latency-msec=10")});
    return recorder_.waitForStarted();
}

void PulseServer::StopRecording()
{
    // Once this returns parec has exited, so the file no longer grows and can be read.
    EndProcess(recorder_, false);
}

bool PulseServer::AddTunnel(const QString& name)
{
    QProcess pactl;
    pactl.setProcessEnvironment(Environment());
    // Sends pactl's error text to the server's log, which is where Log() looks for the reason.
    pactl.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-tunnel-sink-new"),
                                          QStringLiteral("server=") + Address(), QStringLiteral("sink=") + sinkName_,
                                          QStringLiteral("sink_name=") + name});
    if (!pactl.waitForFinished(kAnswerTimeoutMs) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return false;
    // The tunnel's sink shows once its stream into the null sink runs.
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!deadline.hasExpired()) {
        QProcess sinks;
        sinks.setProcessEnvironment(Environment());
        sinks.start(QStringLiteral("pactl"),
                    {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        if (sinks.waitForFinished(kAnswerTimeoutMs)) {
            // The short listing separates fields by tabs, index first and name second, so field 1
            // is the name. Comparing the whole field keeps "net" from matching a sink called
            // "net2".
            const QStringList lines = QString::fromUtf8(sinks.readAllStandardOutput()).split(u'\n');
            for (const QString& line : lines)
                if (line.section(u'\t', 1, 1) == name)
                    return true;
        }
        // A listing that failed or lacks the name is simply tried again until the deadline.
        QThread::msleep(10);
    }
    return false;
}

std::optional<QStringList> PulseServer::SinkInputs() const
{
    QProcess pactl;
    pactl.setProcessEnvironment(Environment());
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // Nothing is returned on failure, so a caller can tell it from an empty list, which means no
    // stream is playing.
    if (!pactl.waitForFinished(kAnswerTimeoutMs) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return std::nullopt;
    // Each line ends in a newline, so without skipping empty parts two streams would give three
    // entries and none would give one.
    return QString::fromUtf8(pactl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString PulseServer::Log() const
{
    QFile log(dir_.filePath(QStringLiteral("server.log")));
    // Also empty when the log cannot be opened, as before the first Start.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
