// The X11 back end on a private Xvfb: its answers for a real form's window, the frame openbox
// announces before it maps a window, and the answer that never comes from a window manager that
// has gone and left its list of what it supports behind.
#include "Application.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Platform.h"
#include "PrivateServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace {

using namespace std::chrono_literals;

QByteArray g_display;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The test's own connection to the server, to see what the window manager does.
class Probe {
public:
    Probe() : c_(xcb_connect(g_display.constData(), nullptr)) {}
    ~Probe() { xcb_disconnect(c_); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool Connected() const { return !xcb_connection_has_error(c_); }
    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    xcb_atom_t Atom(const char* name) const
    {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The 32-bit values of a property, empty while the window has none.
    std::vector<uint32_t> Values(xcb_window_t window, const char* name, xcb_atom_t type) const
    {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, Atom(name), type, 0, 1024), nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {v, v + xcb_get_property_value_length(reply.get()) / 4};
    }
    void Set(xcb_window_t window, const char* name, xcb_atom_t type, const std::vector<uint32_t>& values)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom(name), type, 32, uint32_t(values.size()),
                            values.data());
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Asks the window manager, as a client, for the frame of a window of the probe's own.
    xcb_window_t AskForFrame()
    {
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, Root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(c_, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
        return window;
    }
    void Delete(xcb_window_t window, const char* name)
    {
        xcb_delete_property(c_, window, Atom(name));
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
};

// A titled top-level window of the toolkit, made on the server and not mapped.
struct Unmapped {
    Unmapped()
    {
        window.resize(120, 80);
        window.create();
    }
    QWindow window;
};

TEST(X11BackEnd, AnswersForARealForm)
{
    formkit::Platform& platform = formkit::CurrentPlatform();
    ASSERT_EQ(platform.System(), formkit::WindowSystem::X11);
    TForm form(Application);
    QWindow* window = formtest::ShowSmall(form);
    ASSERT_NE(window, nullptr);
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QRect area[] = {QRect(0, 0, 4, 4)};
    EXPECT_TRUE(platform.PutOnWindow(window, image, area));
    EXPECT_TRUE(platform.PutOnWindow(window, image.copy(0, 0, 8, 8), area)) << "its top-left pixel is the window's";
    EXPECT_FALSE(platform.PutOnWindow(window, image.convertToFormat(QImage::Format_ARGB32), area))
        << "only RGB32 goes as it is";
    EXPECT_FALSE(platform.StartSystemMove(window)) << "on X11 the window follows the pointer";
    EXPECT_NE(platform.RecallModal(window), nullptr);
    EXPECT_EQ(platform.PortalParent(window), QStringLiteral("x11:%1").arg(window->winId(), 0, 16));
    EXPECT_EQ(platform.PortalParent(nullptr), QString());
}

// A window manager that has gone leaves its _NET_SUPPORTED on the root window: the question is
// asked and no answer comes. The wait ends at its deadline, not before.
TEST(X11BackEnd, NoAnswerEndsAtTheDeadline)
{
    Probe probe;
    ASSERT_TRUE(probe.Connected());
    probe.Set(probe.Root(), "_NET_SUPPORTED", XCB_ATOM_ATOM, {probe.Atom("_NET_REQUEST_FRAME_EXTENTS")});
    formkit::Platform& platform = formkit::CurrentPlatform();
    EXPECT_TRUE(platform.WindowManagerAnnouncesFrames());
    Unmapped unmapped;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform.AnnouncedFrame(&unmapped.window, 300ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    probe.Delete(probe.Root(), "_NET_SUPPORTED");
    EXPECT_FALSE(platform.WindowManagerAnnouncesFrames());
    EXPECT_EQ(platform.AnnouncedFrame(&unmapped.window, 10s), std::nullopt) << "asked of no window manager";
}

// A real window manager on the server while a test runs.
class UnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        openbox.setProcessEnvironment(env);
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // openbox says it manages the screen before it takes questions. Those asked before then
        // go unanswered. A question of the probe's own answered says it is ready.
        const QDeadlineTimer deadline(20000);
        while (probe.Values(probe.Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty() && !deadline.hasExpired()
               && openbox.state() != QProcess::NotRunning)
            openbox.waitForFinished(20);
        bool answered = false;
        while (!answered && !deadline.hasExpired() && openbox.state() != QProcess::NotRunning) {
            const xcb_window_t asked = probe.AskForFrame();
            const QDeadlineTimer answer(std::min<qint64>(500, deadline.remainingTime()));
            while (!(answered = probe.Values(asked, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4)
                   && !answer.hasExpired())
                openbox.waitForFinished(20);
        }
        ASSERT_TRUE(answered) << "openbox did not start: " << openbox.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        openbox.terminate();
        if (!openbox.waitForFinished(5000))
            openbox.kill();
        openbox.waitForFinished();
        probe.Delete(probe.Root(), "_NET_SUPPORTED");
        probe.Delete(probe.Root(), "_NET_SUPPORTING_WM_CHECK");
    }

    QTemporaryDir home;
    QProcess openbox;
    Probe probe;
};

// The frame openbox announces for a window before it is mapped is the frame it puts around it.
TEST_F(UnderOpenbox, AnnouncesTheFrameItPutsAround)
{
    formkit::Platform& platform = formkit::CurrentPlatform();
    ASSERT_TRUE(platform.WindowManagerAnnouncesFrames());
    Unmapped unmapped;
    const std::optional<QMargins> announced = platform.AnnouncedFrame(&unmapped.window, 20s);
    ASSERT_TRUE(announced.has_value());
    EXPECT_GT(announced->top(), 0) << "a titled window has a title bar";
    // The frame of the mapped window, once openbox has framed it. Left, right, top, bottom.
    const auto id = xcb_window_t(unmapped.window.winId());
    probe.Delete(id, "_NET_FRAME_EXTENTS");
    unmapped.window.show();
    ASSERT_TRUE(formtest::PumpUntil(
        [&] { return probe.Values(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4; }, 20000));
    const std::vector<uint32_t> framed = probe.Values(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    EXPECT_EQ(*announced, QMargins(int(framed[0]), int(framed[2]), int(framed[1]), int(framed[3])));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const formtest::PrivateServer x(QStringLiteral("Xvfb"), formtest::XvfbArguments(QStringLiteral("640x480x24")));
    if (x.Address().isEmpty()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    g_display = ":" + x.Address();
    qputenv("DISPLAY", g_display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application;
    return RUN_ALL_TESTS();
}
