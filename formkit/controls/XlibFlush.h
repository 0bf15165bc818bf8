// XlibFlush.h — the toolkit's X11 platform flushes Xlib's requests at every pass of its event loop,
// though nothing here writes through Xlib: with nothing buffered, that flush of its display returns
// at once instead of locking the display and taking the connection's socket over from XCB.
#pragma once

struct _XDisplay;
struct xcb_connection_t;

namespace formkit {

// From now on, a flush of `display` with no Xlib request buffered sends only what XCB has queued
// on `connection` (the display's own) and leaves the socket with XCB; one with requests buffered
// flushes as always, and so are other displays. Null changes nothing. Set once, before the event
// loop runs: the flushes of one display at a time are so.
void QuietEmptyXlibFlushes(_XDisplay* display, xcb_connection_t* connection);

// The same for the toolkit's display, where it runs on X11.
void QuietEmptyToolkitXlibFlushes();

} // namespace formkit
