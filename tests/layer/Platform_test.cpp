// The platform part: the toolkit's platform plugin asked for in each kind of session, which back
// end the application chooses on each window system, and what the plain one answers. The choice is seen in a child of this program started on the window system,
// a private Xvfb for X11 and a headless weston for Wayland; the plain answers in this program,
// which runs on the toolkit's offscreen platform.
#include "Application.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Platform.h"
#include "PrivateServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

const char* Name(formkit::WindowSystem system)
{
    switch (system) {
    case formkit::WindowSystem::X11:
        return "x11";
    case formkit::WindowSystem::Wayland:
        return "wayland";
    case formkit::WindowSystem::Plain:
        break;
    }
    return "plain";
}

// Every answer of the plain back end, for a real form's window.
TEST(PlainBackEnd, LeavesEverythingToTheToolkit)
{
    formkit::Platform& platform = formkit::CurrentPlatform();
    ASSERT_EQ(platform.System(), formkit::WindowSystem::Plain);
    TForm form(Application);
    QWindow* window = formtest::ShowSmall(form);
    ASSERT_NE(window, nullptr);
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QRect area[] = {QRect(0, 0, 4, 4)};
    EXPECT_FALSE(platform.PutOnWindow(window, image, area));
    EXPECT_FALSE(platform.WindowManagerAnnouncesFrames());
    EXPECT_EQ(platform.AnnouncedFrame(window, std::chrono::milliseconds(1000)), std::nullopt);
    EXPECT_EQ(platform.RecallModal(window), nullptr);
    EXPECT_FALSE(platform.StartSystemMove(window));
    EXPECT_EQ(platform.PortalParent(window), QString());
}

// The session's variables and the toolkit's platform plugin asked for in that session.
struct SessionCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    std::optional<QByteArray> plugin; // nothing: QT_QPA_PLATFORM is left unset
};

class ToolkitPlatform : public ::testing::TestWithParam<SessionCase> {
protected:
    static constexpr const char* kRead[]
        = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP"};
    void SetUp() override
    {
        for (const char* name : kRead) {
            if (qEnvironmentVariableIsSet(name))
                saved_.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const char* name : kRead)
            qunsetenv(name);
        for (const auto& [name, value] : saved_)
            qputenv(name, value);
    }

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

TEST_P(ToolkitPlatform, IsAskedForAsTheSessionNeeds)
{
    for (const auto& [name, value] : GetParam().variables)
        qputenv(name, value);
    formkit::ChooseToolkitPlatform();
    if (GetParam().plugin)
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), *GetParam().plugin);
    else
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) << qgetenv("QT_QPA_PLATFORM").constData();
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ToolkitPlatform,
    ::testing::Values(
        SessionCase{"X11", {{"DISPLAY", ":5"}}, std::nullopt},
        SessionCase{"WaylandWithoutXWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        SessionCase{"GnomeWithXWayland",
                    {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":5"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
                    "xcb"},
        SessionCase{
            "Sway", {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":5"}, {"SWAYSOCK", "/run/sway"}}, "wayland;xcb"},
        SessionCase{"Labwc",
                    {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":5"}, {"XDG_CURRENT_DESKTOP", "labwc:wlroots"}},
                    "wayland;xcb"},
        SessionCase{"ChosenByTheUser",
                    {{"WAYLAND_DISPLAY", "wayland-1"},
                     {"DISPLAY", ":5"},
                     {"SWAYSOCK", "/run/sway"},
                     {"QT_QPA_PLATFORM", "xcb"}},
                    "xcb"}),
    [](const ::testing::TestParamInfo<SessionCase>& c) { return std::string(c.param.name); });

// A window system for a child of this program: the variables that lead the toolkit to it.
struct WindowSystemCase {
    const char* plugin;
    const char* expected;
    // Starts the server the child connects to, if any; gives its variables, or nothing to skip.
    std::function<std::optional<QProcessEnvironment>(QTemporaryDir&, std::unique_ptr<QProcess>&)> start;
};

std::optional<QProcessEnvironment> NoServer(QTemporaryDir&, std::unique_ptr<QProcess>&)
{
    return QProcessEnvironment();
}

std::unique_ptr<formtest::PrivateServer> g_xvfb;

std::optional<QProcessEnvironment> Xvfb(QTemporaryDir&, std::unique_ptr<QProcess>&)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return std::nullopt;
    if (!g_xvfb)
        g_xvfb = std::make_unique<formtest::PrivateServer>(QStringLiteral("Xvfb"),
                                                           formtest::XvfbArguments(QStringLiteral("200x100x24")));
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(g_xvfb->Address()));
    return env;
}

std::optional<QProcessEnvironment> Weston(QTemporaryDir& runtime, std::unique_ptr<QProcess>& weston)
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        return std::nullopt;
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-platform-test"));
    weston = std::make_unique<QProcess>();
    QProcessEnvironment westonEnv = QProcessEnvironment::systemEnvironment();
    westonEnv.insert(env);
    weston->setProcessEnvironment(westonEnv);
    weston->start(QStringLiteral("weston"),
                  {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-platform-test"),
                   QStringLiteral("--idle-time=0")});
    const QString socket = runtime.filePath(QStringLiteral("wayland-platform-test"));
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket) && !deadline.hasExpired() && weston->state() != QProcess::NotRunning)
        weston->waitForFinished(50);
    if (!QFileInfo::exists(socket))
        ADD_FAILURE() << "weston did not start: " << weston->readAllStandardError().toStdString();
    return env;
}

class ChosenBackEnd : public ::testing::TestWithParam<WindowSystemCase> {};

TEST_P(ChosenBackEnd, IsTheWindowSystemsOwn)
{
    const WindowSystemCase& c = GetParam();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::unique_ptr<QProcess> server;
    const std::optional<QProcessEnvironment> serverEnv = c.start(runtime, server);
    if (!serverEnv)
        GTEST_SKIP() << "the server of " << c.plugin << " is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(*serverEnv);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.plugin));
    // The child only reports. Under the sanitizers its leaks are not looked for: the toolkit's
    // Wayland plugin and the minimal one's fonts keep memory of system libraries until the end.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--report")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.readAllStandardOutput().trimmed().toStdString(), c.expected);
    if (server) {
        server->terminate();
        if (!server->waitForFinished(5000))
            server->kill();
        server->waitForFinished();
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowSystems, ChosenBackEnd,
    ::testing::Values(WindowSystemCase{"offscreen", "plain", NoServer}, WindowSystemCase{"minimal", "plain", NoServer},
                      WindowSystemCase{"xcb", "x11", Xvfb}, WindowSystemCase{"wayland", "wayland", Weston}),
    [](const ::testing::TestParamInfo<WindowSystemCase>& c) { return std::string(c.param.plugin); });

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--report") == 0) {
        // A child: which back end the application chose where it was started.
        TApplication application;
        std::printf("%s\n", Name(formkit::CurrentPlatform().System()));
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        TApplication application;
        result = RUN_ALL_TESTS();
    }
    g_xvfb.reset();
    return result;
}
