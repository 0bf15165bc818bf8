#include "Application.h"

#include "Accessibility.h"
#include "FontConfiguration.h"
#include "Forms.h"
#include "Gtk.h"
#include "Platform.h"
#include "Toolkit.h"
#include "Translations.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QStandardPaths>
#include <optional>

TApplication* Application = nullptr;
void (*TApplication::InitProc)() = nullptr;

namespace {

// Whether the D-Bus library can find a session bus. The environment names one, or the user's session
// has one where the library looks first, or dbus-launch is there to find or start one for the display.
// The library runs the dbus-launch of its own installation before it looks along the search path.
bool SessionBusMayBeFound()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return true;
    return QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable()
           || !QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty();
}

// Sets an environment variable the toolkit reads while it starts, unless the user has set it. It
// goes again once the toolkit runs, so that programs started from here do not inherit it.
class StartupSetting {
public:
    StartupSetting(const char* name, const QByteArray& value) : name_(name), set_(!qEnvironmentVariableIsSet(name))
    {
        if (set_)
            qputenv(name_, value);
    }
    ~StartupSetting()
    {
        if (set_)
            qunsetenv(name_);
    }
    StartupSetting(const StartupSetting&) = delete;
    StartupSetting& operator=(const StartupSetting&) = delete;

private:
    const char* name_;
    bool set_;
};

} // namespace

TApplication::TApplication(const TProgramInfo& program)
    : TComponent(nullptr), toolkit_(std::make_unique<formkit::Toolkit>()), toolkitName_(program.Name.toLocal8Bit())
{
    Q_ASSERT(!Application);
    Application = this;
    // Window sizes are device pixels: a 100 x 42 window is 100 x 42 on any screen, whatever text
    // size the desktop sets. Screens given scale factors of their own (QT_SCREEN_SCALE_FACTORS, as
    // KDE sets from its display settings) scale every window on them, menus and fonts included, as
    // QT_SCALE_FACTOR does. The toolkit does so only with its scaling on: with it off, it divides
    // such a screen's text size by the factor, and text and the layouts made for it stay small.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS") ? "0" : "1");
    // Without a session bus to be found, the D-Bus library that the accessibility bridge connects
    // through would still fork while the windows are made, to run a dbus-launch that is not there.
    // An address of no transport at all tells it at once that there is no bus. It stays for the
    // program's life, since the bridge connects later; the program starts no other program.
    if (!SessionBusMayBeFound())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (!QApplication::instance()) {
        formkit::ChooseToolkitPlatform();
        // The toolkit sees only the program's name: nothing on the command line changes anything.
        toolkitArgv_[0] = toolkitName_.data();
        // The windows are small: sending their pixels costs the X server less than a shared-memory
        // flush, whose completion event wakes two of our threads each time.
        const StartupSetting noSharedMemory("QT_XCB_NO_MITSHM", "1");
        // The toolkit loads the platform theme of the desktop it finds (GTK's on GNOME and Xfce) only
        // for its look and its dialogs. The forms draw their own look, and the file chooser asks the
        // desktop's portal: a theme is loaded only where the user names one.
        QGuiApplication::setDesktopSettingsAware(false);
        // The toolkit's own event loop wakes for a timer with less work than GLib's, which is kept
        // where the user's GTK theme needs it for its dialogs.
        std::optional<StartupSetting> ownEventLoop;
        if (!formkit::GtkThemeChosen())
            ownEventLoop.emplace("QT_NO_GLIB", "1");
        formkit::FontConfigurationLoad fonts;
        qt_ = std::make_unique<QApplication>(toolkitArgc_, toolkitArgv_);
        fonts.Wait();
    }
    toolkit_->platform.Choose();
    QApplication::setQuitOnLastWindowClosed(false);
    formkit::InstallAccessibleInterfaces();
    formkit::LoadToolkitTranslations();
    toolkit_->SubstituteFonts();
    formkit::SetEventFailureHandler([this](const Exception& E) { ShowException(E); });
    if (!program.Icon.isEmpty() && QFile::exists(program.Icon)) {
        // Read once the event loop runs, while the window system maps the first window. Reading an
        // icon file loads an image plugin, and the window manager takes an icon whenever it comes.
        QMetaObject::invokeMethod(
            this,
            [this, path = program.Icon] {
                icon_ = QIcon(path);
                QApplication::setWindowIcon(icon_);
            },
            Qt::QueuedConnection);
    }
}

TApplication::~TApplication()
{
    // Forms go first, while the toolkit they live in still exists.
    const QList<TComponent*> components = Components();
    for (auto it = components.crbegin(); it != components.crend(); ++it)
        delete *it;
    mainForm_ = nullptr;
    formkit::SetEventFailureHandler({});
    toolkit_->platform.Forget();
    qt_.reset();
    // The layer's state goes after the toolkit, whose last events may still reach it.
    toolkit_.reset();
    Application = nullptr;
}

void TApplication::Initialize()
{
    if (InitProc)
        InitProc();
}

void TApplication::SetTitle(const QString& value)
{
    // Kept to ourselves: as Qt's display name it would be appended to every window's title.
    title_ = value;
}

TForm* TApplication::MainForm() const
{
    return mainForm_.data();
}

void TApplication::FormCreated(TForm* form)
{
    if (!mainForm_) {
        mainForm_ = form;
        form->Widget()->winId();
    }
}

void TApplication::Run()
{
    if (!mainForm_ || terminated_)
        return;
    mainForm_->Show();
    QApplication::exec();
}

void TApplication::Terminate()
{
    terminated_ = true;
    QApplication::quit();
}

QString TApplication::ErrorText(const Exception& E)
{
    // A message that already ends with a full stop (the audio system's texts do) gets no second.
    const QString message = E.Message;
    if (message.endsWith(QLatin1Char('.')) || message.endsWith(QChar(0x3002)))
        return message;
    return message + QLatin1Char('.');
}

void TApplication::ShowException(const Exception& E)
{
    QMessageBox box(QMessageBox::Critical, title_, ErrorText(E), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
