#include "FileChooserPortal.h"

#include "Platform.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace formkit::portal {

// The portal's filter, D-Bus type (sa(us)): a description and its patterns, each (0, glob).
struct Pattern {
    uint kind = 0;
    QString text;
};
struct Filter {
    QString description;
    QList<Pattern> patterns;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Pattern& pattern)
{
    argument.beginStructure();
    argument << pattern.kind << pattern.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Pattern& pattern)
{
    argument.beginStructure();
    argument >> pattern.kind >> pattern.text;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter)
{
    argument.beginStructure();
    argument << filter.description << filter.patterns;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter)
{
    argument.beginStructure();
    argument >> filter.description >> filter.patterns;
    argument.endStructure();
    return argument;
}

// Receives the Response signal of one request.
class ResponseListener : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void Responded(const QDBusMessage& message);

public slots:
    void Response(const QDBusMessage& message) { emit Responded(message); }
};

} // namespace formkit::portal

Q_DECLARE_METATYPE(formkit::portal::Pattern)
Q_DECLARE_METATYPE(formkit::portal::Filter)

namespace formkit {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// How long a request stays open to a late answer: as long as the session bus gives a service it
// starts to take its name.
constexpr std::chrono::milliseconds LateAnswerTime{120000};

// The portal names a request's object after the caller's unique bus name and a token of its own
// choosing; knowing the path before the call lets us listen before the answer can come.
QString RequestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString ParentWindow(QWidget* parent)
{
    return parent ? CurrentPlatform().PortalParent(parent->window()->windowHandle()) : QString();
}

QVariantMap Options(const PortalFileRequest& request, const QString& token)
{
    QList<portal::Filter> filters;
    for (const FileFilter& filter : request.filters) {
        portal::Filter entry{filter.description, {}};
        for (const QString& pattern : filter.patterns)
            entry.patterns.append({0, pattern});
        filters.append(entry);
    }
    QVariantMap options{
        {QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true}, {QStringLiteral("multiple"), false}};
    if (!filters.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        const auto current = qBound(qsizetype(0), qsizetype(request.currentFilter), filters.size() - 1);
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.at(current)));
    }
    // A path goes as bytes ending in a zero, as the file system names it.
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(request.folder).append('\0'));
    return options;
}

PortalFileAnswer AnswerFrom(const QDBusMessage& response)
{
    const QList<QVariant> arguments = response.arguments();
    if (arguments.size() < 2 || arguments.at(0).toUInt() != 0)
        return {PortalFileAnswer::Cancelled, {}};
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    const QString file = uris.isEmpty() ? QString() : QUrl(uris.constFirst()).toLocalFile();
    if (file.isEmpty())
        return {PortalFileAnswer::Cancelled, {}};
    return {PortalFileAnswer::Chosen, file};
}

} // namespace

PortalFileAnswer ChooseFileThroughPortal(const PortalFileRequest& request, std::chrono::milliseconds answerTime)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    qDBusRegisterMetaType<portal::Pattern>();
    qDBusRegisterMetaType<portal::Filter>();
    qDBusRegisterMetaType<QList<portal::Pattern>>();
    qDBusRegisterMetaType<QList<portal::Filter>>();

    static uint requests = 0;
    const QString token = QStringLiteral("formkit%1").arg(++requests);
    QString path = RequestPath(bus, token);
    portal::ResponseListener listener;
    // Any sender: the portal may not own its name yet when it is started by this call. The
    // response is checked against the name's owner when it comes.
    bus.connect(QString(), path, RequestInterface, QStringLiteral("Response"), &listener, SLOT(Response(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
    call << ParentWindow(request.parent) << request.title << Options(request, token);

    // Input to the other windows is held back as for any modal dialog: an application-modal
    // window that is never put on the screen stands for the chooser in another process.
    QDialog standIn(request.parent);
    standIn.setAttribute(Qt::WA_DontShowOnScreen);
    standIn.setWindowModality(Qt::ApplicationModal);
    standIn.show();

    PortalFileAnswer answer;
    QEventLoop loop;
    // The call may be taken long after we stop waiting for it, by a portal that the bus is still
    // starting. Its handle then comes here, outside this loop; the application keeps the watcher.
    auto* pending
        = new QDBusPendingCallWatcher(bus.asyncCall(call, int(LateAnswerTime.count())), QCoreApplication::instance());
    bool taken = false;
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        if (reply.isError()) {
            loop.quit();
            return;
        }
        taken = true;
        // A portal older than the token option names the request itself.
        const QString given = reply.value().path();
        if (given != path) {
            bus.disconnect(QString(), path, RequestInterface, QStringLiteral("Response"), &listener,
                           SLOT(Response(QDBusMessage)));
            path = given;
            bus.connect(QString(), path, RequestInterface, QStringLiteral("Response"), &listener,
                        SLOT(Response(QDBusMessage)));
        }
    });
    // Not taken in time: the toolkit's chooser is shown instead.
    QTimer::singleShot(answerTime, &loop, [&] {
        if (!taken)
            loop.quit();
    });
    QObject::connect(&listener, &portal::ResponseListener::Responded, &loop, [&](const QDBusMessage& response) {
        if (response.path() != path || response.service() != bus.interface()->serviceOwner(PortalService).value())
            return;
        answer = AnswerFrom(response);
        loop.quit();
    });
    // A portal that goes away sends no answer: the toolkit's chooser is shown instead.
    QDBusServiceWatcher gone(PortalService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &loop, [&] {
        answer = {};
        loop.quit();
    });
    loop.exec();
    bus.disconnect(QString(), path, RequestInterface, QStringLiteral("Response"), &listener,
                   SLOT(Response(QDBusMessage)));
    standIn.hide();
    if (pending->isFinished()) {
        delete pending;
    } else {
        // Taken too late, its chooser would show beside the toolkit's: it is closed as soon as
        // the portal names it.
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending, [bus, pending]() mutable {
            const QDBusPendingReply<QDBusObjectPath> reply = *pending;
            if (reply.isValid())
                bus.asyncCall(QDBusMessage::createMethodCall(PortalService, reply.value().path(), RequestInterface,
                                                             QStringLiteral("Close")));
            pending->deleteLater();
        });
    }
    return answer;
}

} // namespace formkit

#include "FileChooserPortal.moc"
