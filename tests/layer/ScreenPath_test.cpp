// What reaches a real X11 window, read back from a private Xvfb with GetImage. A surface's changes
// reach the window, with the put straight to the window or through the toolkit's flush. An expose
// shows what was presented last, not what the toolkit painted last. A screen reader hears a new
// face once and a repaint of the same face not at all, through the toolkit's update handler.
#include "Application.h"
#include "FormTesting.h"
#include "Forms.h"
#include "GreySurface.h"
#include "PrivateServer.h"
#include "WindowPut.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

using formtest::PrivateServer;

QByteArray g_display;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The test's own connection to the server, beside the toolkit's.
class Probe {
public:
    Probe() : c_(xcb_connect(g_display.constData(), nullptr)) {}
    bool Connected() const { return c_ && !xcb_connection_has_error(c_.get()); }

    // The window's pixels as the server has them.
    QImage Pixels(xcb_window_t window, QSize size) const
    {
        const auto cookie = xcb_get_image(c_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(size.width()),
                                          uint16_t(size.height()), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(c_.get(), cookie, nullptr), &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) != size.width() * size.height() * 4)
            return QImage();
        return QImage(xcb_get_image_data(reply.get()), size.width(), size.height(), QImage::Format_RGB32).copy();
    }

    // Paints the whole window in one colour behind the toolkit's back.
    void Mark(xcb_window_t window, QSize size, QRgb colour)
    {
        const xcb_gcontext_t gc = xcb_generate_id(c_.get());
        const uint32_t values[] = {colour & 0xFFFFFF};
        xcb_create_gc(c_.get(), gc, window, XCB_GC_FOREGROUND, values);
        const xcb_rectangle_t all{0, 0, uint16_t(size.width()), uint16_t(size.height())};
        xcb_poly_fill_rectangle(c_.get(), window, gc, 1, &all);
        xcb_free_gc(c_.get(), gc);
        Sync();
    }

    // Makes the server send the window's owner an expose of all of it, as an uncovering does.
    void Expose(xcb_window_t window)
    {
        xcb_clear_area(c_.get(), 1, window, 0, 0, 0, 0);
        Sync();
    }

private:
    // Waits until the server has handled every request sent so far.
    void Sync() { std::free(xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr)); }

    std::unique_ptr<xcb_connection_t, Disconnect> c_;
};

const QRgb kGrey = qRgb(0x80, 0x80, 0x80);
const QRgb kMark = qRgb(0xFF, 0, 0xFF);
const QRect kSpot(10, 10, 20, 10);

// The grey surface, as the X server knows it.
struct Window final : formtest::GreySurface {
    xcb_window_t Id() const { return xcb_window_t(surface.winId()); }
};

// Each test runs with the put straight to the window and with the toolkit's flush alone.
class OnTheWindow : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe.Connected());
        formkit::SetWindowPutEnabled(GetParam());
        ASSERT_TRUE(formtest::PumpUntil([&] { return Shown().pixel(30, 30) == kGrey; }));
    }
    void TearDown() override { formkit::SetWindowPutEnabled(true); }
    QImage Shown() const { return probe.Pixels(window.Id(), window.surface.size()); }
    bool ShowsTheBuffer() const { return Shown() == window.surface.BackBuffer(); }

    Probe probe;
    Window window;
};

// A changed spot reaches the window, and only it: the marked pixels around it stay as marked.
TEST_P(OnTheWindow, ChangedPixelsAloneReachIt)
{
    window.Fill(kSpot, 0x0000FF);
    ASSERT_TRUE(formtest::PumpUntil([&] { return ShowsTheBuffer(); }));
    probe.Mark(window.Id(), window.surface.size(), kMark);
    const QRect wider = kSpot.adjusted(0, 0, 10, 0);
    window.Fill(wider, 0x0000FF);
    window.Fill(kSpot.translated(0, 15), 0x808080); // the same grey: nothing to hand over
    const QRect added(kSpot.right() + 1, kSpot.top(), 10, kSpot.height());
    ASSERT_TRUE(formtest::PumpUntil([&] { return Shown().pixel(added.center()) == qRgb(0xFF, 0, 0); }));
    formtest::Pump(20);
    const QImage shown = Shown();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), added.contains(x, y) ? qRgb(0xFF, 0, 0) : kMark) << x << "," << y;
}

// The spot changed after the toolkit last painted the window. An uncovering shows it all the same.
TEST_P(OnTheWindow, ExposeShowsWhatWasPresentedLast)
{
    window.Fill(kSpot, 0x0000FF);
    ASSERT_TRUE(formtest::PumpUntil([&] { return ShowsTheBuffer(); }));
    window.Fill(kSpot, 0x00FF00);
    ASSERT_TRUE(formtest::PumpUntil([&] { return ShowsTheBuffer(); }));
    probe.Mark(window.Id(), window.surface.size(), kMark);
    probe.Expose(window.Id());
    EXPECT_TRUE(formtest::PumpUntil([&] { return ShowsTheBuffer(); }));
    EXPECT_EQ(Shown().pixel(kSpot.center()), qRgb(0, 0xFF, 0));
}

INSTANTIATE_TEST_SUITE_P(Ways, OnTheWindow, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& put) {
                             return std::string(put.param ? "PutStraight" : "ToolkitFlush");
                         });

std::vector<QString> g_heard;

// The face of a clock-like form: one text that the test changes.
TEST(ScreenReader, HearsANewFaceOnceAndARepaintOfTheSameNot)
{
    TForm form(Application);
    form.SetBorderStyle(TForm::bsNone);
    form.SetBounds(0, 0, 100, 42);
    QString minute = QStringLiteral("00");
    form.SetOnPaint(TNotifyEvent([&](TObject*) {
        TCanvas* canvas = form.Canvas();
        canvas->Font()->SetName(QStringLiteral("Times New Roman"));
        canvas->Font()->SetHeight(28);
        canvas->Brush()->SetStyle(TBrush::bsSolid);
        canvas->Rectangle(0, 0, 100, 42);
        canvas->TextOut(17, 7, QStringLiteral("10"));
        canvas->TextOut(59, 7, minute);
    }));
    g_heard.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::NameChanged && event->accessibleInterface())
            g_heard.push_back(event->accessibleInterface()->text(QAccessible::Name));
    });
    // The bridge turns on once the accessibility bus is up.
    ASSERT_TRUE(formtest::PumpUntil([] { return QAccessible::isActive(); }, 20000));
    form.Show();
    ASSERT_TRUE(formtest::PumpUntil([&] { return form.Widget()->isVisible(); }));
    formtest::Pump(50);
    // A screen reader reads the window's children once: the face is among them.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.Widget());
    ASSERT_NE(window, nullptr);
    QStringList names;
    for (int i = 0; i < window->childCount(); ++i)
        names << window->child(i)->text(QAccessible::Name);
    ASSERT_EQ(names, QStringList{QStringLiteral("1000")});
    const auto repaint = [&](const QRect& rect) {
        form.InvalidateRect(rect);
        formtest::Pump(50);
    };
    repaint(QRect(0, 0, 100, 42));
    repaint(QRect(48, 15, 4, 12));
    EXPECT_EQ(g_heard, std::vector<QString>{}) << "repaints of the same face";
    minute = QStringLiteral("01");
    repaint(QRect(0, 0, 100, 42));
    repaint(QRect(0, 0, 100, 42));
    EXPECT_EQ(g_heard, std::vector<QString>{QStringLiteral("1001")});
    QAccessible::installUpdateHandler(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const PrivateServer x(QStringLiteral("Xvfb"), formtest::XvfbArguments(QStringLiteral("200x100x24")));
    // A session bus with an accessibility bus on it, as a desktop has. The toolkit's bridge to it
    // is on without a screen reader asking (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
    const PrivateServer bus(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
    if (x.Address().isEmpty() || bus.Address().isEmpty()) {
        fprintf(stderr, "no Xvfb or no dbus-daemon\n");
        return 1;
    }
    g_display = ":" + x.Address();
    qputenv("DISPLAY", g_display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcess launcher;
    launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    const struct Stop {
        QProcess& process;
        // Asked to end, the launcher takes its accessibility bus with it; killed, it would leave it.
        ~Stop()
        {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    } stop{launcher};
    TApplication application;
    return RUN_ALL_TESTS();
}
