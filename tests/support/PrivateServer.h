// PrivateServer.h — a server of the test's own (Xvfb, dbus-daemon), started before the toolkit
// connects. It prints its address on stdout.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

namespace formtest {

class PrivateServer {
public:
    PrivateServer(const QString& program, const QStringList& arguments)
    {
        server_.start(program, arguments);
        const QDeadlineTimer deadline(20000);
        while (!server_.canReadLine() && !deadline.hasExpired() && server_.state() != QProcess::NotRunning)
            server_.waitForReadyRead(100);
        if (server_.canReadLine())
            address_ = server_.readLine().trimmed();
    }
    ~PrivateServer()
    {
        server_.kill();
        server_.waitForFinished();
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const QByteArray& Address() const { return address_; }

private:
    QProcess server_;
    QByteArray address_;
};

// A private Xvfb of one screen of `size` (as "200x100x24"); its address is the display's number.
inline QStringList XvfbArguments(const QString& size)
{
    return {QStringLiteral("-displayfd"),
            QStringLiteral("1"),
            QStringLiteral("-nolisten"),
            QStringLiteral("tcp"),
            QStringLiteral("-screen"),
            QStringLiteral("0"),
            size};
}

} // namespace formtest
