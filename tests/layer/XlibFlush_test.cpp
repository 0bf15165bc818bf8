// Tests of the answer to XFlush, on a private Xvfb: a display whose empty flushes are quiet leaves
// the socket with XCB, and every request queued on it, through Xlib or XCB, still reaches the server.
#include "XlibFlush.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace {

// An Xvfb of the test's own, on the first free display.
class PrivateServer {
public:
    PrivateServer()
    {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("64x64x24")});
        const QDeadlineTimer deadline(20000);
        while (!server_.canReadLine() && !deadline.hasExpired() && server_.state() != QProcess::NotRunning)
            server_.waitForReadyRead(100);
        if (server_.canReadLine())
            name_ = ":" + server_.readLine().trimmed();
    }
    ~PrivateServer()
    {
        server_.kill();
        server_.waitForFinished();
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const char* Name() const { return name_.constData(); }
    bool Running() const { return !name_.isEmpty(); }

private:
    QProcess server_;
    QByteArray name_;
};

PrivateServer* g_server = nullptr;

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// A display as the toolkit opens one: XCB reads its events.
DisplayPtr OpenDisplay()
{
    DisplayPtr display(XOpenDisplay(g_server->Name()));
    if (display)
        XSetEventQueueOwner(display.get(), XCBOwnsEventQueue);
    return display;
}

// Whether Xlib holds the connection's socket: it holds no room to buffer requests in when not.
bool XlibHoldsTheSocket(Display* display)
{
    return display->bufmax != display->buffer;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const std::string& name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The root window's 32-bit property `atom`, read on another connection of its own, waited for a
// while: a request of one client reaches the server's processing in its own time.
bool PropertyArrives(xcb_atom_t atom, uint32_t value)
{
    xcb_connection_t* c = xcb_connect(g_server->Name(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool arrived = false;
    const QDeadlineTimer deadline(5000);
    while (!arrived && !deadline.hasExpired()) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        arrived = reply && xcb_get_property_value_length(reply.get()) == 4
                  && *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == value;
        if (!arrived)
            QThread::msleep(20);
    }
    xcb_disconnect(c);
    return arrived;
}

class XlibFlushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_server->Running()) << "Xvfb did not start";
        quiet_ = OpenDisplay();
        plain_ = OpenDisplay();
        ASSERT_TRUE(quiet_ && plain_);
        formkit::QuietEmptyXlibFlushes(quiet_.get(), XGetXCBConnection(quiet_.get()));
    }
    void TearDown() override { formkit::QuietEmptyXlibFlushes(nullptr, nullptr); }

    DisplayPtr quiet_, plain_;
};

// After an XCB request has taken the socket back, a flush with nothing buffered leaves it with XCB
// on the quiet display, where Xlib itself takes it over.
TEST_F(XlibFlushTest, EmptyFlushLeavesTheSocketWithXcbOnTheQuietDisplayOnly)
{
    for (Display* display : {quiet_.get(), plain_.get()}) {
        const bool quiet = display == quiet_.get();
        xcb_connection_t* c = XGetXCBConnection(display);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        ASSERT_FALSE(XlibHoldsTheSocket(display));
        XFlush(display);
        EXPECT_EQ(XlibHoldsTheSocket(display), !quiet) << (quiet ? "quiet" : "plain");
    }
}

// A request queued through Xlib or through XCB, on either display, reaches the server at the flush.
TEST_F(XlibFlushTest, FlushSendsWhatXlibOrXcbHasQueued)
{
    uint32_t value = 1000;
    for (Display* display : {quiet_.get(), plain_.get()}) {
        for (const bool throughXlib : {true, false}) {
            const std::string what = std::string(display == quiet_.get() ? "quiet" : "plain") + " display, "
                                     + (throughXlib ? "Xlib" : "XCB") + " request";
            xcb_connection_t* c = XGetXCBConnection(display);
            const xcb_atom_t atom = InternAtom(c, "FLUSH_TEST_" + std::to_string(++value));
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            if (throughXlib) {
                const long data = long(value);
                XChangeProperty(display, root, atom, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&data), 1);
                ASSERT_NE(display->bufptr, display->buffer) << what << ": the request is buffered";
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
            }
            XFlush(display);
            EXPECT_TRUE(PropertyArrives(atom, value)) << what;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    PrivateServer server;
    g_server = &server;
    return RUN_ALL_TESTS();
}
